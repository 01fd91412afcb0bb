#include "progress/snapshot/snapshot_checkpointer.h"

#include <QDebug>
#include <sqlite3.h>

namespace {

int checkpointAfterCommit(void *, sqlite3 *db, const char *schema, int frames)
{
    if (frames >= SnapshotCheckpointer::kFrames)
        if (const char *file = sqlite3_db_filename(db, schema); file && *file)
            SnapshotCheckpointer::shared().request(QString::fromUtf8(file));
    return SQLITE_OK;
}

} // namespace

SnapshotCheckpointer &SnapshotCheckpointer::shared()
{
    static SnapshotCheckpointer instance;
    return instance;
}

SnapshotCheckpointer::~SnapshotCheckpointer()
{
    wait();
    if (m_thread.joinable())
        m_thread.join();
}

void SnapshotCheckpointer::install(SqliteDatabase &db)
{
    // Replaces SQLite's own checkpoint after a commit (the automatic one is a hook like this).
    sqlite3_wal_hook(db.handle(), checkpointAfterCommit, nullptr);
}

void SnapshotCheckpointer::checkpointNow(SqliteDatabase &db)
{
    int logFrames = 0, done = 0;
    const int rc = sqlite3_wal_checkpoint_v2(db.handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames, &done);
    if ((rc == SQLITE_OK || rc == SQLITE_BUSY) && done >= logFrames)
        return;
    if (const char *file = sqlite3_db_filename(db.handle(), "main"); file && *file)
        shared().request(QString::fromUtf8(file));
}

void SnapshotCheckpointer::request(const QString &path)
{
    std::lock_guard lock(m_mutex);
    m_pending = path;
    if (m_running)
        return; // the running thread takes it when it is done
    if (m_thread.joinable())
        m_thread.join(); // it has ended: m_running is only cleared at its end
    m_running = true;
    m_thread = std::thread([this] { run(); });
}

void SnapshotCheckpointer::wait()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return !m_running; });
}

int SnapshotCheckpointer::completed() const
{
    std::lock_guard lock(m_mutex);
    return m_completed;
}

void SnapshotCheckpointer::run()
{
    for (;;) {
        QString path;
        {
            std::lock_guard lock(m_mutex);
            if (!m_pending) {
                m_running = false;
                m_idle.notify_all();
                return;
            }
            path = std::move(*m_pending);
            m_pending.reset();
        }
        try {
            SqliteDatabase db(path, SqliteDatabase::Mode::ReadWrite);
            // A new connection opens the log with its first read; a checkpoint before that
            // finds no log and copies nothing.
            db.scalar(QStringLiteral("PRAGMA user_version"));
            int logFrames = 0, done = 0;
            const int rc = sqlite3_wal_checkpoint_v2(db.handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames, &done);
            if (rc != SQLITE_OK && rc != SQLITE_BUSY)
                qDebug().noquote() << QStringLiteral("Snapshot checkpoint failed: %1").arg(QString::fromUtf8(sqlite3_errstr(rc)));
        } catch (const std::exception &e) {
            // The file is gone or cannot be opened: nothing to copy back.
            qDebug().noquote() << QStringLiteral("Snapshot checkpoint skipped: %1").arg(QString::fromUtf8(e.what()));
        }
        std::lock_guard lock(m_mutex);
        ++m_completed;
    }
}
