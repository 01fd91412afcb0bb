#pragma once
// The outbox: every change to the user's progress is queued here as a change record, kept in a
// durable queue file and posted to the service ("qmr_user_record/track") every 10 seconds while
// records wait, at once when 100 wait, and on flush().
//
// A record is applied to the signed-in user's snapshot once, when it is queued, so whatever reads
// the snapshot sees it at once; the post only sends it. After the sign-in's sync replaced or
// created the snapshot (or could not say what it holds), reapplyQueued() applies every record
// still queued again, in queue order.
//
// Delivery is at least once: a record leaves the queue only when the service accepted the post
// that carried it (the service's upserts are keyed, so a repeat is harmless). Each record keeps
// the user it was queued for; only the signed-in user's records are applied and sent.
#include "core/json.h"
#include "core/reply.h"
#include "progress/snapshot/snapshot_database_provider.h"
#include "progress/sync/outbox_store.h"
#include "progress/sync/record_data.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Preferences;

class LocalRecordManager : public QObject
{
    Q_OBJECT
public:
    static LocalRecordManager &instance();

    // The preference an earlier version kept its queue in; imported once at start-up.
    static inline const QString storageKey = QStringLiteral("local_question_records");
    static inline const QString trackPath = QStringLiteral("qmr_user_record/track");
    static inline const QString storeFileName = QStringLiteral("record_outbox.db");

    using Poster = std::function<QCoro::Task<Reply>(Json body)>;
    using Applier = std::function<void(const Json &records)>;
    using UserResolver = std::function<std::optional<qint64>()>;

    // Start-up: opens the queue file (default <data folder>/record_outbox.db), moves an old queue
    // found in the preference into it, loads the queue and starts the timer.
    QCoro::Task<void> initInstance(Preferences *prefs = nullptr, const QString &storePath = {});
    // (Re)starts the periodic send timer.
    void initTimer();

    // Applies one change record to the signed-in user's snapshot and queues it; it is in the
    // snapshot and on disk when this returns. Never waits for the network. False (nothing queued)
    // only when the snapshot refuses the record as malformed. Signed out, the record is queued
    // unapplied and applied by the next sign-in's reapplyQueued().
    bool addRecord(Json properties, const QString &type);

    // Applies change records ({"type", "properties"} maps) to the signed-in user's snapshot now,
    // through the applier when one is set. Never throws: a failure is logged and counted skipped.
    TrackSummary applyNow(const Json &records);

    // Applies every queued record of the signed-in user to the snapshot again, in queue order
    // (the sync at sign-in calls it once the snapshot is usable). Answers how many were applied.
    // The snapshot writes them on a thread of its own (through the applier, when one is set, at
    // once); a record queued meanwhile is applied after them.
    QCoro::Task<int> reapplyQueued();

    // Sends every record of the signed-in user queued so far (is_sync true) and completes when
    // its posts have answered. Completes at once when nothing is queued or nobody is signed in.
    QCoro::Task<void> flush();

    // Records the service refused too often (setMaxRefusals) are set aside: kept in the queue
    // file and applied like every record, but not posted again until the next sign-in calls
    // retrySetAside(). A record leaves the queue only when the service accepted it.
    int setAsideCount() const;
    // Puts the records set aside back in line for the next send (the sign-in's sync calls it).
    int retrySetAside();

    // Tuning (tests): the send interval (10 s), the threshold (100), records per post (500),
    // lone refusals after which a record the service keeps refusing is set aside (5).
    void setInterval(std::chrono::milliseconds interval);
    void setThreshold(int records);
    void setMaxBatch(int records);
    void setMaxRefusals(int refusals);
    // Where records go (defaults: the service client, the snapshot, the snapshot's user). An
    // applier stands in for the snapshot; one that throws counts as an application that failed.
    void setPoster(Poster poster);
    void setApplier(Applier applier);
    void setUserResolver(UserResolver resolver);
    // Fault tests: called at the named points "applied" (a record is queued and applied, before
    // any post), "replied" (the service accepted a post, before its records leave the file) and
    // "commit" (inside a change of the queue file, before it commits).
    using FaultHook = std::function<void(const char *point)>;
    void setFaultHook(FaultHook hook);

    int pendingCount() const;
    int pendingCountFor(std::optional<qint64> user) const;
    std::vector<RecordData> pendingRecords() const;
    bool isSending() const { return m_postsRunning > 0; }
    QString storePath() const { return m_store ? m_store->path() : QString(); }

    // Stops the timer, closes the queue file and forgets the in-memory queue (tests; the next
    // initInstance or addRecord reopens the file).
    void shutdown();

signals:
    // A post the service accepted.
    void recordsSent(int count, bool isSync);
    // A post that failed; the records stay queued.
    void sendFailed(int code, const QString &msg);

private:
    struct Entry
    {
        qint64 seq = 0;
        StoredRecord stored;
        bool inFlight = false;
        qint64 acceptMark = 0;   // accepted posts counted when it was queued or last refused
    };
    enum class Outcome { Accepted, Refused, Unauthorized, Failed };

    LocalRecordManager();
    void ensureStore();
    void persistUnsaved();
    std::optional<qint64> currentUser() const;
    bool belongsTo(const Entry &e, qint64 user) const;
    int sendableCount(qint64 user) const;
    Entry *find(qint64 seq);
    void removeEntries(const std::vector<qint64> &seqs);
    void startBackgroundSend();
    QCoro::Task<void> runBackground();
    QCoro::Task<bool> sendRecords(bool isSync);
    QCoro::Task<bool> postAll(std::vector<qint64> seqs, bool isSync);
    static Outcome classify(const Reply &reply);
    std::optional<TrackSummary> tryApply(const Json &records);

    std::unique_ptr<OutboxStore> m_store;
    QString m_storePath;
    std::deque<Entry> m_queue;
    qint64 m_nextSeq = 1;
    QTimer m_timer;
    std::chrono::milliseconds m_interval{10000};
    int m_threshold = 100;
    int m_maxBatch = 500;
    int m_maxRefusals = 5;
    Poster m_poster;
    Applier m_applier;
    UserResolver m_user;
    FaultHook m_faultHook;
    bool m_backgroundBusy = false;
    int m_postsRunning = 0;
    qint64 m_acceptedPosts = 0;
};
