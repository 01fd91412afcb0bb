#pragma once
// The floor reads the snapshot as a copy made once it is seeded, which our runs' writes never
// touch: a write by another connection would empty the floor's page cache before each of its
// repetitions. The log is copied back first: the snapshot's checkpointer (a thread of its own)
// may hold it at that moment, and a copy of the file without its log can lack even the tables.
#include "core/sqlite.h"

#include <QFile>
#include <QString>
#include <QThread>
#include <cstdio>

namespace benchfloor {

inline bool copySnapshotForFloor(SqliteDatabase &snapshot, const QString &from, const QString &to)
{
    for (int attempt = 0;; ++attempt) {
        auto st = snapshot.prepare(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        if (!st.step() || st.int64(0) == 0)
            break;
        if (attempt == 2000) {
            std::fprintf(stderr, "the snapshot's log could not be copied back for the floor's copy\n");
            return false;
        }
        QThread::msleep(5);
    }
    QFile::remove(to);
    if (!QFile::copy(from, to)) {
        std::fprintf(stderr, "the snapshot could not be copied for the floor\n");
        return false;
    }
    return true;
}

} // namespace benchfloor
