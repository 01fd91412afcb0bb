/*
 * Keeps change records in an in-memory queue mirrored in an OutboxStore file and posts them in
 * batches. addRecord() writes a record to the file, applies it to the snapshot and queues it; the
 * timer, the threshold and flush() all lead to sendRecords(), which marks the entries it takes as
 * in flight and hands their sequence numbers to postAll(). The reply then decides whether entries
 * leave the queue, are split into smaller posts or stay for a later send. A store failure is
 * logged and the in-memory queue carries on. Coroutines may interleave at each co_await, so
 * entries are looked up again by sequence number afterwards.
 */
#include "progress/sync/local_record_manager.h"

#include "core/net/webapi.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "progress/snapshot/snapshot_database_provider.h"
#include "progress/wiring/progress_context.h"
#include "core/util/unawaited.h"

#include <QDebug>
#include <algorithm>

namespace {
// Refused posts in a row after which a send gives up until the next one (a service that
// refuses everything should not be asked hundreds of times while the queue is split up).
constexpr int kMaxRefusedInRow = 12;

void logLine(const QString &line)
{
    qDebug().noquote() << line;
}
} // namespace

LocalRecordManager &LocalRecordManager::instance()
{
    // Created on the first call and never deleted, so no destructor closes the queue file;
    // shutdown() does that.
    static LocalRecordManager *manager = new LocalRecordManager();
    return *manager;
}

LocalRecordManager::LocalRecordManager()
{
    m_timer.setSingleShot(false);
    // The timer sends even a single waiting record, while addRecord() starts a send only at the
    // threshold. m_backgroundBusy keeps the two from running background sends side by side;
    // flush() does not look at it and may overlap with one.
    connect(&m_timer, &QTimer::timeout, this, [this] {
        auto user = currentUser();
        if (user && !m_backgroundBusy && sendableCount(*user) > 0)
            startBackgroundSend();
    });
}

// A running timer is restarted with the new value; a stopped one picks it up at the next
// initTimer().
void LocalRecordManager::setInterval(std::chrono::milliseconds interval)
{
    m_interval = interval;
    if (m_timer.isActive())
        initTimer();
}
// Must stay at least 1: with 0, the test sendableCount() < m_threshold in runBackground() could
// never be true, and its loop would go on over an empty queue.
void LocalRecordManager::setThreshold(int records) { m_threshold = std::max(1, records); }
void LocalRecordManager::setMaxBatch(int records) { m_maxBatch = std::max(1, records); }
void LocalRecordManager::setMaxRefusals(int refusals) { m_maxRefusals = std::max(1, refusals); }
void LocalRecordManager::setPoster(Poster poster) { m_poster = std::move(poster); }
void LocalRecordManager::setApplier(Applier applier) { m_applier = std::move(applier); }
void LocalRecordManager::setUserResolver(UserResolver resolver) { m_user = std::move(resolver); }
void LocalRecordManager::setFaultHook(FaultHook hook)
{
    // Kept here as well as passed on, because ensureStore() hands it to a store opened later.
    m_faultHook = std::move(hook);
    if (m_store)
        m_store->setFaultHook(m_faultHook);
}

std::optional<qint64> LocalRecordManager::currentUser() const
{
    // A resolver that is set has the last word: when it answers no user, the snapshot is not
    // asked.
    if (m_user)
        return m_user();
    return SnapshotDatabaseProvider::db().currentUserId();
}

bool LocalRecordManager::belongsTo(const Entry &e, qint64 user) const
{
    // Records of an old queue carry no user: the next signed-in user's send claims them.
    return !e.stored.userId || *e.stored.userId == user;
}

// Entries in flight are left out, so records that a running flush() already carries do not count
// towards the threshold.
int LocalRecordManager::sendableCount(qint64 user) const
{
    int n = 0;
    for (const auto &e : m_queue)
        if (!e.inFlight && !e.stored.setAside && belongsTo(e, user))
            ++n;
    return n;
}

// Counts the records of every user, not only those of the signed-in one.
int LocalRecordManager::setAsideCount() const
{
    return int(std::count_if(m_queue.begin(), m_queue.end(), [](const Entry &e) { return e.stored.setAside; }));
}

int LocalRecordManager::retrySetAside()
{
    int n = 0;
    for (auto &e : m_queue) {
        if (e.stored.setAside) {
            e.stored.setAside = false;
            // The refusal count is kept, so the record still goes in a post of its own. Moving the
            // mark means another post must be accepted before a further refusal can set it aside
            // again.
            e.acceptMark = m_acceptedPosts;
            ++n;
        }
    }
    if (m_store) {
        try {
            m_store->releaseSetAside();
        } catch (const std::exception &ex) {
            logLine(QStringLiteral("Record queue write failed: ") + QString::fromUtf8(ex.what()));
        }
    }
    if (n > 0)
        logLine(QStringLiteral("Records set aside go again: %1").arg(n));
    return n;
}

int LocalRecordManager::pendingCount() const { return int(m_queue.size()); }

// Compares the optionals themselves: without a user it counts the records that carry none, not all
// records.
int LocalRecordManager::pendingCountFor(std::optional<qint64> user) const
{
    int n = 0;
    for (const auto &e : m_queue)
        if (e.stored.userId == user)
            ++n;
    return n;
}

std::vector<RecordData> LocalRecordManager::pendingRecords() const
{
    std::vector<RecordData> out;
    for (const auto &e : m_queue)
        out.push_back(e.stored.record);
    return out;
}

// On failure m_store stays null and the next call tries again, so callers must test m_store before
// using it.
void LocalRecordManager::ensureStore()
{
    if (m_store)
        return;
    const QString path = m_storePath.isEmpty() ? AppPaths::dataDir() + QLatin1Char('/') + storeFileName : m_storePath;
    try {
        m_store = std::make_unique<OutboxStore>(path);
        m_store->setFaultHook(m_faultHook);
    } catch (const std::exception &e) {
        logLine(QStringLiteral("Record queue file cannot be opened: ") + QString::fromUtf8(e.what()));
    }
}

// Gives a row to records that so far exist only in memory (rowId 0), which happens when the file
// could not be opened or written as they were queued. After the first failed write the rest keep
// rowId 0 and wait for the next send.
void LocalRecordManager::persistUnsaved()
{
    ensureStore();
    if (!m_store)
        return;
    for (auto &e : m_queue) {
        if (e.stored.rowId > 0)
            continue;
        try {
            e.stored.rowId = m_store->append(e.stored.userId, e.stored.record);
        } catch (const std::exception &ex) {
            logLine(QStringLiteral("Record queue write failed: ") + QString::fromUtf8(ex.what()));
            return;
        }
    }
}

QCoro::Task<void> LocalRecordManager::initInstance(Preferences *prefs, const QString &storePath)
{
    if (!storePath.isEmpty() && storePath != m_storePath) {
        // A different path closes the open store, so that ensureStore() opens the new file instead
        // of returning early.
        m_store.reset();
        m_storePath = storePath;
    }
    ensureStore();
    if (!prefs)
        prefs = &Preferences::shared();

    // An older version kept the queue as JSON texts in a preference: move it into the file.
    if (auto old = prefs->getStringList(storageKey)) {
        std::vector<StoredRecord> imported;
        for (const QString &text : *old) {
            try {
                auto map = json::parse(text);
                if (!map)
                    throw std::invalid_argument("not JSON");
                StoredRecord s;
                s.record = RecordData::fromMap(*map);
                imported.push_back(std::move(s));
            } catch (const std::exception &e) {
                logLine(QStringLiteral("Dropped an unreadable queued record: ") + QString::fromUtf8(e.what()));
            }
        }
        // True from the start when there is nothing to import, so a preference that is empty or
        // holds only unreadable texts is removed too. With records to import, it becomes true only
        // after appendAll() has returned; without an open store the preference is kept for the
        // next start.
        bool moved = imported.empty();
        if (!imported.empty() && m_store) {
            try {
                m_store->appendAll(imported);
                moved = true;
            } catch (const std::exception &e) {
                logLine(QStringLiteral("Record queue import failed: ") + QString::fromUtf8(e.what()));
            }
        }
        if (moved)
            prefs->remove(storageKey);
    }

    // Entries that have a row are read back from the file just below; keeping them here would
    // queue them twice. Those without a row exist nowhere else and must survive.
    m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(), [](const Entry &e) { return e.stored.rowId > 0; }),
                  m_queue.end());
    if (m_store) {
        try {
            std::deque<Entry> loaded;
            for (auto &s : m_store->load()) {
                Entry e;
                // Loaded entries get fresh numbers, which can be higher than those of the unsaved
                // entries placed behind them. The number identifies an entry; the order of sending
                // is the position in the queue.
                e.seq = m_nextSeq++;
                e.stored = std::move(s);
                e.acceptMark = m_acceptedPosts;
                loaded.push_back(std::move(e));
            }
            // Records queued before the file could be read stay behind the stored ones.
            for (auto &e : m_queue)
                loaded.push_back(std::move(e));
            m_queue = std::move(loaded);
        } catch (const std::exception &e) {
            logLine(QStringLiteral("Record queue cannot be read: ") + QString::fromUtf8(e.what()));
        }
    }
    initTimer();
    co_return;
}

void LocalRecordManager::initTimer()
{
    m_timer.stop();
    m_timer.setInterval(m_interval);
    m_timer.start();
}

// Records that never got a row are lost here; the others come back with the next initInstance().
// m_storePath and m_nextSeq are kept, so the same file is reopened, and a post that answers late
// cannot match a reloaded entry, because that one has a new number.
void LocalRecordManager::shutdown()
{
    m_timer.stop();
    m_queue.clear();
    m_store.reset();
}

// An empty result means the records could not be applied at all, whereas a summary with skipped
// records is the snapshot's verdict on them. addRecord() depends on this difference: it rejects a
// record only on a verdict.
std::optional<TrackSummary> LocalRecordManager::tryApply(const Json &records)
{
    try {
        if (!m_applier)
            return SnapshotDatabaseProvider::db().track(records);
        m_applier(records);
        TrackSummary sum;
        // An applier returns no counts, so when it does not throw, all records count as applied.
        sum.applied = int(records.size());
        return sum;
    } catch (const std::exception &ex) {
        logLine(QStringLiteral("Error applying records: ") + QString::fromUtf8(ex.what()));
        return std::nullopt;
    }
}

TrackSummary LocalRecordManager::applyNow(const Json &records)
{
    if (auto sum = tryApply(records))
        return *sum;
    TrackSummary failed;
    failed.skipped = int(records.size());
    return failed;
}

bool LocalRecordManager::addRecord(Json properties, const QString &type)
{
    Entry e;
    e.seq = m_nextSeq++;
    e.acceptMark = m_acceptedPosts;
    e.stored.userId = currentUser();
    e.stored.record.type = type;
    // Properties that are not a JSON object are replaced by an empty object, so the queue holds
    // only objects.
    e.stored.record.properties = properties.is_object() ? std::move(properties) : Json::object();
    e.stored.record.createdAt = ProgressContext::current().clockOrSystem().now();

    // On disk first: a record in the snapshot but not in the queue would never reach the service.
    ensureStore();
    if (m_store) {
        try {
            // If this throws, rowId stays 0 and the record is still queued in memory;
            // persistUnsaved() tries the file again before the next send.
            e.stored.rowId = m_store->append(e.stored.userId, e.stored.record);
        } catch (const std::exception &ex) {
            logLine(QStringLiteral("Record queue write failed: ") + QString::fromUtf8(ex.what()));
        }
    }
    if (e.stored.userId) {
        // The snapshot's verdict: a record it cannot take is malformed and is not sent either. When
        // the snapshot cannot be written at all, the record stays queued and is applied after the
        // next sign-in's sync.
        const auto sum = tryApply(Json::array({e.stored.record.toMap()}));
        const bool refused = sum && sum->skipped > 0;
        if (refused) {
            // The record was stored before the snapshot judged it, so its row has to go again, or
            // the next start would load and send it.
            if (m_store && e.stored.rowId > 0) {
                try {
                    m_store->remove({e.stored.rowId});
                } catch (const std::exception &ex) {
                    logLine(QStringLiteral("Record queue write failed: ") + QString::fromUtf8(ex.what()));
                }
            }
            return false;
        }
    }
    m_queue.push_back(std::move(e));
    if (m_faultHook)
        m_faultHook("applied");

    auto user = currentUser();
    // The record just queued is counted here: with a threshold of 100, the hundredth sendable
    // record starts the send. While a background send runs none is started, as runBackground()
    // checks the threshold again after each round.
    if (user && !m_backgroundBusy && sendableCount(*user) >= m_threshold)
        startBackgroundSend();
    return true;
}

// Takes in-flight and set-aside records too, since the snapshot needs them whatever the state of
// their delivery. The maps are copied before the first co_await, so changes to the queue during
// the write do not affect them.
QCoro::Task<int> LocalRecordManager::reapplyQueued()
{
    const auto user = currentUser();
    if (!user)
        co_return 0;
    Json maps = Json::array();
    for (const auto &e : m_queue)
        if (belongsTo(e, *user))
            maps.push_back(e.stored.record.toMap());
    if (maps.empty())
        co_return 0;
    if (m_applier)
        co_return applyNow(maps).applied;
    try {
        const TrackSummary sum = co_await SnapshotDatabaseProvider::db().trackInBackground(std::move(maps));
        co_return sum.applied;
    } catch (const std::exception &ex) {
        logLine(QStringLiteral("Error applying records: ") + QString::fromUtf8(ex.what()));
    }
    co_return 0;
}

// Answers null for an entry that has left the queue. The pointer must not be kept across a
// co_await, where other code may erase entries or replace the queue.
LocalRecordManager::Entry *LocalRecordManager::find(qint64 seq)
{
    for (auto &e : m_queue)
        if (e.seq == seq)
            return &e;
    return nullptr;
}

void LocalRecordManager::removeEntries(const std::vector<qint64> &seqs)
{
    // The row ids are collected first because they are stored in the entries that are erased at
    // the end.
    std::vector<qint64> rows;
    for (qint64 s : seqs)
        if (auto *e = find(s); e && e->stored.rowId > 0)
            rows.push_back(e->stored.rowId);
    if (m_store && !rows.empty()) {
        try {
            m_store->remove(rows);
        } catch (const std::exception &ex) {
            // Left in the file, the records go again after a restart: harmless, the service upserts.
            logLine(QStringLiteral("Record queue write failed: ") + QString::fromUtf8(ex.what()));
        }
    }
    m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(),
                                 [&](const Entry &e) { return std::find(seqs.begin(), seqs.end(), e.seq) != seqs.end(); }),
                  m_queue.end());
}

void LocalRecordManager::startBackgroundSend()
{
    // Nobody waits for it; every failure is handled inside.
    Unawaited::start(runBackground(), QStringLiteral("Record send"));
}

QCoro::Task<void> LocalRecordManager::runBackground()
{
    // A QCoro task runs at once up to its first suspension, so the flag is already set when
    // startBackgroundSend() returns and a second caller sees it.
    m_backgroundBusy = true;
    for (;;) {
        const bool ok = co_await sendRecords(false);
        // Records may have been queued during the posts, and the user may have changed, so both
        // are read again. A failed round ends the loop and leaves the retry to the timer or a
        // later call, instead of posting again without a pause.
        auto user = currentUser();
        if (!ok || !user || sendableCount(*user) < m_threshold)
            break;
    }
    m_backgroundBusy = false;
}

QCoro::Task<void> LocalRecordManager::flush() { co_await sendRecords(true); }

// Answers true when every post was accepted or there was nothing to send, and false as soon as one
// post was not accepted. Records carried by another send are left to that send and not waited for.
QCoro::Task<bool> LocalRecordManager::sendRecords(bool isSync)
{
    const auto user = currentUser();
    if (!user)
        co_return true;
    persistUnsaved();

    // Take every record of this user that no other send carries, stamped with this attempt.
    const QDateTime now = ProgressContext::current().clockOrSystem().now();
    std::vector<qint64> seqs;
    std::vector<qint64> rows;
    std::vector<qint64> claimed;
    for (auto &e : m_queue) {
        if (e.inFlight || e.stored.setAside || !belongsTo(e, *user))
            continue;
        // Marked before any co_await, so a send that starts while this one waits for its reply
        // passes over the entry. postAll() clears the mark.
        e.inFlight = true;
        e.stored.record.flushAt = now;
        if (!e.stored.userId) {
            e.stored.userId = *user;
            claimed.push_back(e.stored.rowId);
        }
        seqs.push_back(e.seq);
        // Both lists may hold 0 for a record that could not be stored; the store skips such ids.
        rows.push_back(e.stored.rowId);
    }
    if (seqs.empty())
        co_return true;
    if (m_store) {
        try {
            m_store->setFlushAt(rows, now);
            m_store->setUser(claimed, *user);
        } catch (const std::exception &ex) {
            logLine(QStringLiteral("Record queue write failed: ") + QString::fromUtf8(ex.what()));
        }
    }

    co_return co_await postAll(std::move(seqs), isSync);
}

// Only Refused makes postAll() split a post or count a refusal. Failed and Unauthorized say
// nothing about the records, so they end the send and leave the refusal counts alone.
LocalRecordManager::Outcome LocalRecordManager::classify(const Reply &reply)
{
    switch (reply.code) {
    case 0:
        return Outcome::Accepted;
    case -3:
        // The exchange completed with a 2xx status but the body is no reply map (empty, a page,
        // a list): the service always answers with a reply map, so something else answered (a
        // proxy, a captive portal) and the service never saw the records. Sent again, they
        // write the same rows, each record carrying its row's key.
    case -1:
    case -2:
    case WebApi::clientFailureCode:
        // No answer of the service: the request failed here or on the way.
        return Outcome::Failed;
    case 401:
        return Outcome::Unauthorized;
    default:
        return Outcome::Refused;
    }
}

QCoro::Task<bool> LocalRecordManager::postAll(std::vector<qint64> seqs, bool isSync)
{
    // A counter, not a flag, because a flush() and a background send can be in here together;
    // isSending() holds until both are done.
    ++m_postsRunning;
    // Posts of at most m_maxBatch records; a record that was refused before goes alone.
    std::deque<std::vector<qint64>> work;
    std::vector<qint64> chunk;
    for (qint64 s : seqs) {
        Entry *e = find(s);
        if (!e)
            continue;
        // The chunk collected so far is closed first, which keeps the queue order. With records 1
        // to 5, of which 3 was refused before, the posts are [1, 2], [3] and [4, 5].
        if (e->stored.refusals > 0) {
            if (!chunk.empty())
                work.push_back(std::exchange(chunk, {}));
            work.push_back({s});
            continue;
        }
        chunk.push_back(s);
        if (int(chunk.size()) >= m_maxBatch)
            work.push_back(std::exchange(chunk, {}));
    }
    if (!chunk.empty())
        work.push_back(std::move(chunk));

    bool allSent = true;
    int refusedInRow = 0;
    while (!work.empty()) {
        std::vector<qint64> batch = std::move(work.front());
        work.pop_front();
        Json records = Json::array();
        std::vector<qint64> present;
        // The queue may have changed while an earlier post was waiting, for example through
        // shutdown(), so the body is built only from entries that still exist.
        for (qint64 s : batch) {
            if (Entry *e = find(s)) {
                records.push_back(e->stored.record.toMap());
                present.push_back(s);
            }
        }
        if (present.empty())
            continue;
        Json body = Json::object();
        body["records"] = std::move(records);
        body["is_sync"] = isSync;

        Reply reply;
        try {
            if (m_poster)
                reply = co_await m_poster(std::move(body));
            else
                reply = co_await ProgressContext::current().snapshotTransport().post(trackPath, std::move(body), {});
        } catch (const std::exception &ex) {
            reply = Reply::failure(-3, QString::fromUtf8(ex.what()));
            logLine(QStringLiteral("Error sending records: ") + reply.msg);
            // An exception is no answer of the service: keep the records.
            reply.code = -2;
        }

        const Outcome outcome = classify(reply);
        if (outcome == Outcome::Accepted) {
            if (m_faultHook)
                m_faultHook("replied");
            // Removed before the signal is emitted, so a directly connected slot that asks
            // pendingCount() no longer sees these records.
            removeEntries(present);
            ++m_acceptedPosts;
            refusedInRow = 0;
            emit recordsSent(int(present.size()), isSync);
            continue;
        }
        allSent = false;
        emit sendFailed(reply.code, reply.msg);
        // Further posts are not tried in this send; the remaining records stay queued with their
        // refusal counts unchanged.
        if (outcome != Outcome::Refused) {
            logLine(QStringLiteral("Error sending records: code %1 %2").arg(reply.code).arg(reply.msg));
            break;
        }
        // Logged only for the first refusal in a row, while sendFailed is emitted for each one.
        if (refusedInRow++ == 0)
            logLine(QStringLiteral("Records refused by the service: code %1 %2").arg(reply.code).arg(reply.msg));
        // A refused group counts against none of its records; only the refusal of a record sent
        // alone raises its count.
        if (present.size() > 1) {
            // Find the record the service refuses: send the halves on their own.
            const auto half = present.begin() + qsizetype(present.size() / 2);
            // The second half is pushed first so that the first half ends up in front and is sent
            // next. Five records split into the first two and the last three.
            work.push_front(std::vector<qint64>(half, present.end()));
            work.push_front(std::vector<qint64>(present.begin(), half));
        } else if (Entry *e = find(present.front())) {
            ++e->stored.refusals;
            // Set aside only when the service accepted other posts since its last refusal, so a
            // service that refuses everything for a while does not put the whole queue aside.
            const bool aside = e->stored.refusals >= m_maxRefusals && m_acceptedPosts > e->acceptMark;
            // Moved only after the test above has used the old mark. With a limit of 5, a fifth
            // refusal with no accepted post since the fourth leaves the record in line; if a post
            // is then accepted, the sixth refusal sets it aside.
            e->acceptMark = m_acceptedPosts;
            if (aside) {
                e->stored.setAside = true;
                logLine(QStringLiteral("Set aside a record the service keeps refusing (%1, code %2 %3); %4 set aside "
                                       "until the next sign-in")
                            .arg(e->stored.record.type)
                            .arg(reply.code)
                            .arg(reply.msg)
                            .arg(setAsideCount()));
            }
            // The count survives a restart this way, but acceptMark does not: a loaded entry
            // starts from the current m_acceptedPosts.
            if (m_store && e->stored.rowId > 0) {
                try {
                    m_store->setRefusals(e->stored.rowId, e->stored.refusals);
                    if (aside)
                        m_store->setAside(e->stored.rowId, true);
                } catch (const std::exception &ex) {
                    logLine(QStringLiteral("Record queue write failed: ") + QString::fromUtf8(ex.what()));
                }
            }
        }
        // Leaves room to isolate one bad record in a full post: if it is the first of 500, the
        // refused posts hold 500, 250, 125, 62, 31, 15, 7, 3 and 1 records, nine in a row and
        // below the limit of 12. Any accepted post sets the count back to 0.
        if (refusedInRow >= kMaxRefusedInRow)
            break;
    }
    // Whatever was not accepted is queued again, where it was.
    for (qint64 s : seqs)
        if (Entry *e = find(s))
            e->inFlight = false;
    --m_postsRunning;
    co_return allSent;
}
