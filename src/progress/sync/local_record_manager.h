#pragma once
// The outbox: every change to the user's progress is queued here as a change record, kept in a
// durable queue file, applied to the snapshot and posted to the service ("qmr_user_record/track")
// every 10 seconds while records wait, at once when 100 wait, and on flush().
//
// Delivery is at least once: a record leaves the queue only when the service accepted the post
// that carried it (the service's upserts are keyed, so a repeat is harmless). Each record keeps
// the user it was queued for; only the signed-in user's records are applied and sent.
#include "core/json.h"
#include "core/reply.h"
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
    void stopTimer();

    // Queues one change record; it is on disk when this returns. Never waits for the network.
    void addRecord(Json properties, const QString &type);

    // Sends every record of the signed-in user queued so far (is_sync true) and completes when
    // its posts have answered and no application to the snapshot is running any more.
    // Completes at once when nothing is queued or nobody is signed in.
    QCoro::Task<void> flush();

    // Tuning (tests): the send interval (10 s), the threshold (100), records per post (500),
    // lone refusals after which a record the service keeps refusing is dropped (5).
    void setInterval(std::chrono::milliseconds interval);
    void setThreshold(int records);
    void setMaxBatch(int records);
    void setMaxRefusals(int refusals);
    // Where records go (defaults: the service client, the snapshot, the snapshot's user).
    void setPoster(Poster poster);
    void setApplier(Applier applier);
    void setUserResolver(UserResolver resolver);

    int pendingCount() const;
    int pendingCountFor(std::optional<qint64> user) const;
    std::vector<RecordData> pendingRecords() const;
    bool isSending() const { return m_postsRunning > 0 || m_applying; }
    QString storePath() const { return m_store ? m_store->path() : QString(); }

    // Stops the timer, closes the queue file and forgets the in-memory queue (tests; the next
    // initInstance or addRecord reopens the file).
    void shutdown();

signals:
    // A post the service accepted.
    void recordsSent(int count, bool isSync);
    // A post that failed; the records stay queued.
    void sendFailed(int code, const QString &msg);
    void applyIdle();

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
    QCoro::Task<void> waitApplyIdle();
    static Outcome classify(const Reply &reply);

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
    bool m_applying = false;
    bool m_backgroundBusy = false;
    int m_postsRunning = 0;
    qint64 m_acceptedPosts = 0;
};
