#pragma once
// The snapshot's synchronisation with the service at sign-in (and after the service cleared the
// user's records). One of four roads:
//  - incremental: the file exists and a sync time is stored: post the time with Bloom filters of
//    the rows changed locally since then ("qmr_user_snapshot/check_update") and upsert the rows
//    the service sends back;
//  - full download: no file, and the service holds a snapshot ("qmr_user_record/check_is_online",
//    "qmr_user_snapshot/download");
//  - migration: no file, nothing on the service, but the legacy record database holds runs: upload
//    it ("qmr_user_record/upload"), then download what the service built from it;
//  - empty: a new snapshot with its schema.
// The sync time is stored only once a pull or a download succeeded. A download (or a migration)
// is remembered as owed from its start until it has finished, so a later sign-in still fetches
// the service's history, or migrates the legacy one again, instead of hiding it.
#include "core/util/clock.h"
#include "core/json.h"
#include "core/net/webapi.h"
#include "core/reply.h"
#include "core/sqlite.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class Preferences;

class SnapshotSync
{
public:
    enum class Road { None, SignedOut, Incremental, Stamped, Download, Migration, Empty, Failed };

    static inline const QString checkUpdatePath = QStringLiteral("qmr_user_snapshot/check_update");
    static inline const QString checkOnlinePath = QStringLiteral("qmr_user_record/check_is_online");
    static inline const QString uploadPath = QStringLiteral("qmr_user_record/upload");

    // Makes the signed-in user's snapshot usable and brings it up to date, then applies the
    // outbox's queued records to it again. True when it is usable (an incremental pull the
    // service refused included); false without a user or when a step failed ("Snapshot init
    // failed: ..." in the log).
    static QCoro::Task<bool> init();
    // Downloads the service's copy and installs it; the new handle, or nullptr on failure.
    static QCoro::Task<SqliteDatabase *> syncSnapshotFromOnline();
    static bool snapshotExists();

    // The stored sync time of the signed-in user (ms since the epoch).
    static std::optional<qint64> syncTime();
    // "user_<id>_snapshot_pending_download": a download failed and is still owed.
    static QString pendingDownloadKey();
    static Road lastRoad();

private:
    static QCoro::Task<bool> bringUpToDate();
    // False when the service refused the pull (nothing applied, the sync time kept). With
    // sparingLocalChanges the rows changed here since last are named in Bloom filters, so that
    // the service does not send its copies of them.
    static QCoro::Task<bool> incrementalPull(qint64 last, bool sparingLocalChanges = true);
    // The migration road: uploads the legacy database, then replaces the snapshot by the
    // service's copy (replace) or pulls that copy beside the rows written here. Throws on a
    // failure, the download left owed.
    static QCoro::Task<void> migrate(bool replace);
    static QCoro::Task<std::optional<bool>> serviceHoldsSnapshot();
    static bool snapshotHasRows();
};
