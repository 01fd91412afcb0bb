#pragma once
// Writes the rows of one pull into the snapshot on a thread and a connection of its own, while
// the reply that brings them is still being decoded.
//
// Rows come in through sink() from any thread, in order, and wait in a bounded queue, laid out
// flat on the sink's thread where they can be (FlatRows) and their maps freed there. They go
// into one transaction, begun with the first row (so nothing holds the file while the request is
// on its way); each table in a savepoint of its own, so a table with a bad row (not a map, an
// unknown column, a failing statement) is left out, logged, while the others are written. Rows
// of a table that is not in the snapshot are passed over. Nothing is kept unless finish()
// commits: a writer dropped or abandoned without it rolls everything back.
#include "core/json.h"
#include "core/sqlite.h"
#include "progress/snapshot/snapshot_schema.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <string>

class SnapshotPullWriter
{
public:
    using Opener = std::function<std::unique_ptr<SqliteDatabase>()>;

    // open makes the writer's connection, on the writer's thread.
    SnapshotPullWriter(Opener open, SnapshotSchema::KeyMap keys);
    ~SnapshotPullWriter();
    SnapshotPullWriter(const SnapshotPullWriter &) = delete;
    SnapshotPullWriter &operator=(const SnapshotPullWriter &) = delete;

    // Takes a row of a table. Called from one thread at a time; waits while the queue is full.
    // The receiver stays usable after the writer is gone (rows are then dropped).
    std::function<void(const std::string &table, Json row)> sink();

    // What drops every row the sink took so far (the reply is sent again and its rows come anew).
    // Called while no row is handed to the sink; usable after the writer is gone, as the sink is.
    std::function<void()> sinkRestart();

    // Once every row went to the sink: writes them, then the rows of rest ({table: [row, ...]},
    // the tables that did not come through the sink), and commits. Throws SnapshotError with the
    // first table's error once the others are committed, or when nothing could be committed.
    QCoro::Task<void> finish(Json rest);

    // Drops whatever was written: nothing of this pull is kept.
    void abandon();

    struct State;

private:
    std::shared_ptr<State> m_state;
};
