#include "progress/snapshot/snapshot_pull_writer.h"

#include "progress/snapshot/snapshot_database_provider.h"
#include "progress/snapshot/snapshot_sql.h"

#include <QCoro/QCoroFuture>
#include <QDebug>
#include <QPromise>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

struct PulledRow
{
    std::string table;
    Json row;
};
using Chunk = std::vector<PulledRow>;

// Rows go to the writer in chunks, so the two threads meet once per chunk, not once per row.
constexpr std::size_t kChunkRows = 256;
// At most this many chunks wait: a writer that falls behind holds the decoding back instead of
// letting the pull pile up in memory.
constexpr std::size_t kMaxChunks = 32;

const QString kSavepoint = QStringLiteral("pulled_table");

} // namespace

struct SnapshotPullWriter::State
{
    Opener open;
    SnapshotSchema::KeyMap keys;

    std::mutex mutex;
    std::condition_variable canPush;
    std::condition_variable canTake;
    std::deque<Chunk> queue;
    bool finishing = false;
    bool abandoned = false;
    Json rest;

    // The chunk being filled, by the sink's thread only (until finish() takes it).
    Chunk filling;

    QPromise<std::optional<std::string>> done;
    std::thread thread;
};

namespace {

// The writer thread's side: the connection, the transaction and the table being written.
class Session
{
public:
    explicit Session(SnapshotPullWriter::State &s) : m_s(s) {}

    void row(const std::string &table, Json row)
    {
        if (table != m_tableKey)
            switchTo(table);
        if (!m_writer)
            return; // a table the snapshot does not have, or one already failed
        try {
            m_writer->write(std::move(row));
        } catch (const std::exception &e) {
            fail(e);
        }
    }

    void rest(Json rest)
    {
        if (!rest.is_object())
            throw SnapshotError("the pulled rows are not a map of tables");
        for (auto entry = rest.begin(); entry != rest.end(); ++entry) {
            Json &rows = entry.value();
            if (!rows.is_array())
                continue;
            for (Json &r : rows)
                row(entry.key(), std::move(r));
        }
        closeTable();
        m_doomed = std::move(rest);
    }

    // Commits what was written; the first table's error, if any.
    std::optional<std::string> commit()
    {
        closeTable();
        if (m_db) {
            m_db->exec(QStringLiteral("COMMIT"));
            m_begun = false;
        }
        return m_firstError;
    }

    ~Session()
    {
        m_writer.reset();
        if (m_db && m_begun) {
            try {
                m_db->exec(QStringLiteral("ROLLBACK"));
            } catch (...) {
            }
        }
        m_db.reset();
        // Hundreds of thousands of small allocations: freed on a worker, off the sync's path.
        if (!m_written.empty() || !m_doomed.is_null())
            (void)QtConcurrent::run([written = std::move(m_written), doomed = std::move(m_doomed)]() mutable {
                written.clear();
                doomed = Json();
            });
    }

private:
    bool known(const QString &table) const
    {
        if (!SnapshotSchema::isTable(table))
            return false;
        for (const auto &[name, key] : m_s.keys)
            if (name == table)
                return !key.isEmpty();
        return false;
    }

    void switchTo(const std::string &key)
    {
        closeTable();
        m_tableKey = key;
        m_table = json::q(key);
        if (!known(m_table) || m_failed.contains(m_table))
            return;
        if (!m_db) {
            m_db = m_s.open();
            m_db->exec(QStringLiteral("BEGIN IMMEDIATE"));
            m_begun = true;
        }
        m_db->exec(QStringLiteral("SAVEPOINT ") + kSavepoint);
        m_writer = std::make_unique<SnapshotSql::PulledRowWriter>(*m_db, m_table);
    }

    void closeTable()
    {
        if (!m_writer)
            return;
        try {
            m_writer->flush();
            m_db->exec(QStringLiteral("RELEASE ") + kSavepoint);
            m_written.push_back(m_writer->takeWritten());
            m_writer.reset();
        } catch (const std::exception &e) {
            fail(e);
        }
    }

    // The table's rows are left out; the others go on.
    void fail(const std::exception &e)
    {
        qDebug().noquote() << QStringLiteral("Pulled rows of %1 not written: %2").arg(m_table, QString::fromUtf8(e.what()));
        if (!m_firstError)
            m_firstError = std::string(e.what());
        m_failed.insert(m_table);
        if (m_writer) {
            m_written.push_back(m_writer->takeWritten());
            m_writer.reset();
            m_db->exec(QStringLiteral("ROLLBACK TO ") + kSavepoint);
            m_db->exec(QStringLiteral("RELEASE ") + kSavepoint);
        }
    }

    SnapshotPullWriter::State &m_s;
    std::unique_ptr<SqliteDatabase> m_db;
    bool m_begun = false;
    std::string m_tableKey;
    QString m_table;
    std::unique_ptr<SnapshotSql::PulledRowWriter> m_writer;
    QSet<QString> m_failed;
    std::optional<std::string> m_firstError;
    std::vector<std::vector<Json>> m_written;
    Json m_doomed;
};

void writeRows(SnapshotPullWriter::State &s)
{
    std::optional<std::string> result;
    {
        Session session(s);
        try {
            for (;;) {
                Chunk chunk;
                bool last = false;
                Json rest;
                {
                    std::unique_lock lock(s.mutex);
                    s.canTake.wait(lock, [&] { return s.abandoned || s.finishing || !s.queue.empty(); });
                    if (s.abandoned) {
                        result = std::string("the pull was abandoned");
                        break;
                    }
                    if (!s.queue.empty()) {
                        chunk = std::move(s.queue.front());
                        s.queue.pop_front();
                    } else {
                        last = true;
                        rest = std::move(s.rest);
                    }
                }
                s.canPush.notify_one();
                for (PulledRow &r : chunk)
                    session.row(r.table, std::move(r.row));
                if (last) {
                    session.rest(std::move(rest));
                    result = session.commit();
                    break;
                }
            }
        } catch (const std::exception &e) {
            result = std::string(e.what());
        }
    } // rolled back unless committed, the connection closed
    s.done.addResult(result);
    s.done.finish();
}

} // namespace

SnapshotPullWriter::SnapshotPullWriter(Opener open, SnapshotSchema::KeyMap keys) : m_state(std::make_shared<State>())
{
    m_state->open = std::move(open);
    m_state->keys = std::move(keys);
    m_state->filling.reserve(kChunkRows);
    m_state->done.start();
    m_state->thread = std::thread([s = m_state] { writeRows(*s); });
}

SnapshotPullWriter::~SnapshotPullWriter()
{
    abandon();
    if (m_state->thread.joinable())
        m_state->thread.join();
}

void SnapshotPullWriter::abandon()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->abandoned = true;
    }
    m_state->canTake.notify_all();
    m_state->canPush.notify_all();
}

std::function<void(const std::string &, Json)> SnapshotPullWriter::sink()
{
    return [s = m_state](const std::string &table, Json row) {
        s->filling.push_back(PulledRow{table, std::move(row)});
        if (s->filling.size() < kChunkRows)
            return;
        Chunk full = std::move(s->filling);
        s->filling = Chunk();
        s->filling.reserve(kChunkRows);
        {
            std::unique_lock lock(s->mutex);
            s->canPush.wait(lock, [&] { return s->abandoned || s->queue.size() < kMaxChunks; });
            if (s->abandoned)
                return; // the rows go with `full`, outside the lock
            s->queue.push_back(std::move(full));
        }
        s->canTake.notify_one();
    };
}

QCoro::Task<void> SnapshotPullWriter::finish(Json rest)
{
    const std::shared_ptr<State> s = m_state;
    QFuture<std::optional<std::string>> done = s->done.future();
    {
        std::lock_guard lock(s->mutex);
        if (!s->filling.empty())
            s->queue.push_back(std::move(s->filling));
        s->filling = Chunk();
        s->rest = std::move(rest);
        s->finishing = true;
    }
    s->canTake.notify_all();
    const std::optional<std::string> error = co_await done;
    if (error)
        throw SnapshotError(*error);
}
