#pragma once
// Copies what commits left in the snapshot's write-ahead log back into the file, on a thread and
// a connection of its own. SQLite would do it inside the commit that crossed the log's limit, on
// whichever thread made it: when a reader kept a pull from copying its tens of megabytes back,
// or a large write of the interface thread's own, the interface thread paid for it. The kept
// connection hands that work here instead (install()); a pull's writer copies back on its own
// thread (checkpointNow()) and leaves here only what a reader held back.
//
// The checkpoint is SQLite's passive one: it never waits for, nor holds up, a reader or a writer
// on another connection, and it changes nothing any connection reads. Before a snapshot file is
// closed for good, removed or replaced, wait() lets a running checkpoint end, so no connection
// of ours is left on a file whose log was taken away.
#include "core/sqlite.h"

#include <QString>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

class SnapshotCheckpointer
{
public:
    // Frames left in the log after a commit from which a checkpoint is asked for (SQLite's own
    // default limit).
    static constexpr int kFrames = 1000;

    static SnapshotCheckpointer &shared();
    ~SnapshotCheckpointer();

    // Makes the connection leave checkpoints to this checkpointer (SQLite's own after a commit
    // are turned off).
    static void install(SqliteDatabase &db);

    // A checkpoint on the caller's connection and thread (a pull's writer, after its commit, so
    // that the pull ends with the file up to date); what it could not copy because a reader
    // still needs it is asked for from the checkpointer.
    static void checkpointNow(SqliteDatabase &db);

    // Asks for a checkpoint of the file at path; returns at once. Asked while one runs, one more
    // follows it.
    void request(const QString &path);
    // Returns once no checkpoint runs or is asked for.
    void wait();
    // Checkpoints run so far (tests).
    int completed() const;

private:
    SnapshotCheckpointer() = default;
    void run();

    mutable std::mutex m_mutex;
    std::condition_variable m_idle;
    std::optional<QString> m_pending;
    bool m_running = false;
    int m_completed = 0;
    std::thread m_thread;
};
