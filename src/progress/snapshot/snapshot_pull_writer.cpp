#include "progress/snapshot/snapshot_pull_writer.h"

#include "progress/snapshot/flat_rows.h"
#include "progress/snapshot/snapshot_checkpointer.h"
#include "progress/snapshot/snapshot_database_provider.h"
#include "progress/snapshot/pulled_rows.h"

#include <QCoro/QCoroFuture>
#include <QPromise>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

namespace {

struct PulledRow
{
    std::string table;
    Json row;
};

// Rows go to the writer in chunks, so the two threads meet once per chunk, not once per row.
constexpr std::size_t kChunkRows = 256;
// At most this many chunks wait: a writer that falls behind holds the decoding back instead of
// letting the pull pile up in memory.
constexpr std::size_t kMaxChunks = 32;

// Rows in the order they came: runs of them laid out flat, and the rows that do not take that
// form as they are.
struct Chunk
{
    std::vector<std::variant<FlatRows, PulledRow>> pieces;
    std::size_t rows = 0;

    void add(const std::string &table, Json row)
    {
        ++rows;
        FlatRows *run = pieces.empty() ? nullptr : std::get_if<FlatRows>(&pieces.back());
        if (run && run->add(table, row))
            return; // the map is freed here, on the decoding thread, while it is fresh
        FlatRows next(run ? run->keys() : nullptr);
        if (next.add(table, row)) {
            next.reserve(kChunkRows - rows + 1); // the run most often fills the chunk
            pieces.emplace_back(std::move(next));
        } else {
            pieces.emplace_back(PulledRow{table, std::move(row)});
        }
    }
    bool empty() const { return pieces.empty(); }
};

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
    bool restarting = false; // the rows so far are to be rolled back before the next are written
    bool stopped = false;    // the writer's thread ended (committed, failed or abandoned)
    Json rest;

    // The chunk being filled, by the sink's thread only (until finish() takes it).
    Chunk filling;

    QPromise<std::optional<std::string>> done;
    std::thread thread;
};

namespace {

void writeRows(SnapshotPullWriter::State &s)
{
    std::optional<std::string> result;
    {
        std::unique_ptr<SqliteDatabase> db; // outlives the tables: they roll back on it
        const auto connection = [&]() -> SqliteDatabase & {
            if (!db)
                db = s.open();
            return *db;
        };
        std::optional<SnapshotSql::PulledTables> tables;
        tables.emplace(connection, s.keys);
        SnapshotSql::PulledTables *session = &*tables;
        try {
            for (;;) {
                Chunk chunk;
                bool last = false;
                bool restart = false;
                Json rest;
                {
                    std::unique_lock lock(s.mutex);
                    s.canTake.wait(lock,
                                   [&] { return s.abandoned || s.finishing || s.restarting || !s.queue.empty(); });
                    if (s.abandoned) {
                        result = std::string("the pull was abandoned");
                        break;
                    }
                    restart = std::exchange(s.restarting, false);
                    if (!s.queue.empty()) {
                        chunk = std::move(s.queue.front());
                        s.queue.pop_front();
                    } else if (s.finishing) {
                        last = true;
                        rest = std::move(s.rest);
                    } // else woken for the restart alone
                }
                s.canPush.notify_one();
                if (restart) {
                    tables.reset(); // rolled back
                    tables.emplace(connection, s.keys);
                    session = &*tables;
                }
                for (auto &piece : chunk.pieces) {
                    if (auto *flat = std::get_if<FlatRows>(&piece))
                        session->rows(std::move(*flat));
                    else if (auto *r = std::get_if<PulledRow>(&piece))
                        session->row(r->table, std::move(r->row));
                }
                if (last) {
                    session->rows(std::move(rest));
                    result = session->commit();
                    if (db)
                        SnapshotCheckpointer::checkpointNow(*db);
                    break;
                }
            }
        } catch (const std::exception &e) {
            result = std::string(e.what());
        }
    } // rolled back unless committed, the connection closed
    {
        // Whatever ended the writing, the sink waits for it no more: rows still coming are dropped.
        std::lock_guard lock(s.mutex);
        s.stopped = true;
        s.queue.clear();
    }
    s.canPush.notify_all();
    s.done.addResult(result);
    s.done.finish();
}

} // namespace

SnapshotPullWriter::SnapshotPullWriter(Opener open, SnapshotSchema::KeyMap keys) : m_state(std::make_shared<State>())
{
    m_state->open = std::move(open);
    m_state->keys = std::move(keys);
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
        s->filling.add(table, std::move(row));
        if (s->filling.rows < kChunkRows)
            return;
        Chunk full = std::exchange(s->filling, Chunk());
        {
            std::unique_lock lock(s->mutex);
            s->canPush.wait(lock, [&] { return s->abandoned || s->stopped || s->queue.size() < kMaxChunks; });
            if (s->abandoned || s->stopped)
                return; // the rows go with `full`, outside the lock
            s->queue.push_back(std::move(full));
        }
        s->canTake.notify_one();
    };
}

std::function<void()> SnapshotPullWriter::sinkRestart()
{
    return [s = m_state] {
        std::deque<Chunk> doomed;
        {
            std::lock_guard lock(s->mutex);
            if (s->abandoned || s->finishing)
                return;
            doomed.swap(s->queue);
            s->filling = Chunk();
            s->restarting = true;
        }
        s->canTake.notify_one();
        s->canPush.notify_all();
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
