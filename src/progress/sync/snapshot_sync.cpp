#include "progress/sync/snapshot_sync.h"

#include "core/preferences.h"
#include "progress/legacy/record_database_provider.h"
#include "progress/snapshot/snapshot_database_provider.h"
#include "progress/snapshot/snapshot_database_service.h"
#include "progress/snapshot/snapshot_schema.h"
#include "progress/sync/bloom_filter.h"
#include "progress/sync/local_record_manager.h"
#include "progress/wiring/progress_context.h"

#include <QDateTime>
#include <QDebug>
#include <QtConcurrent/QtConcurrentRun>
#include <functional>
#include <stdexcept>

namespace {

SnapshotSync::Road &road()
{
    static SnapshotSync::Road r = SnapshotSync::Road::None;
    return r;
}

Preferences &prefs() { return ProgressContext::current().preferenceStore(); }

qint64 nowMs() { return ProgressContext::current().clockOrSystem().nowMs(); }

// The time stored for a sync: taken before its request, so a row the service changes while the
// request runs is pulled next time.
qint64 syncStamp() { return nowMs(); }

void storeSyncTime(qint64 ms) { prefs().setInt(SnapshotDatabaseProvider::db().syncTimePrefsKey(), ms); }

void setPending(bool pending)
{
    if (pending)
        prefs().setBool(SnapshotSync::pendingDownloadKey(), true);
    else if (prefs().contains(SnapshotSync::pendingDownloadKey()))
        prefs().remove(SnapshotSync::pendingDownloadKey());
}

QCoro::Task<Reply> get(QString path, Json query)
{
    co_return co_await ProgressContext::current().snapshotTransport().get(path, std::move(query));
}

QCoro::Task<Reply> post(QString path, Json body, QList<WebFilePart> files = {})
{
    co_return co_await ProgressContext::current().snapshotTransport().post(path, std::move(body), std::move(files));
}

QCoro::Task<QByteArray> download() { co_return co_await ProgressContext::current().snapshotTransport().download(); }

// The service's "last_sync_time" written as text and read as a decimal integer.
std::optional<qint64> serviceTime(const Json &data)
{
    const Json *t = json::find(data, "last_sync_time");
    if (!t || t->is_null())
        return std::nullopt;
    bool ok = false;
    const qint64 v = json::text(*t).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

void log(const QString &line) { qDebug().noquote() << line; }

} // namespace

SnapshotSync::Road SnapshotSync::lastRoad() { return road(); }

QString SnapshotSync::pendingDownloadKey()
{
    return SnapshotDatabaseProvider::db().syncTimePrefsKey().replace(QStringLiteral("_last_sync_time"),
                                                                     QStringLiteral("_pending_download"));
}

std::optional<qint64> SnapshotSync::syncTime()
{
    return prefs().getInt(SnapshotDatabaseProvider::db().syncTimePrefsKey());
}

bool SnapshotSync::snapshotExists() { return SnapshotDatabaseProvider::db().snapshotExists(); }

bool SnapshotSync::snapshotHasRows()
{
    SqliteDatabase &db = SnapshotDatabaseProvider::db().database();
    const auto v = db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM app_user_collect) OR EXISTS (SELECT 1 FROM "
                                            "app_user_paper) OR EXISTS (SELECT 1 FROM app_user_result)"));
    return v && v->toLongLong() != 0;
}

QCoro::Task<std::optional<bool>> SnapshotSync::serviceHoldsSnapshot()
{
    const Reply r = co_await get(checkOnlinePath, Json::object());
    // A refusal, a transport fault or a reply whose answer is not a boolean ("yes", 1, a map, no
    // data at all) is no answer: nothing is known, and nothing may be taken as "holds nothing".
    if (r.code != 0 || !r.data.is_boolean())
        co_return std::nullopt;
    co_return r.data.get<bool>();
}

QCoro::Task<bool> SnapshotSync::init()
{
    // A sign-in: what the service refused too often in earlier sessions is tried once more.
    if (SnapshotDatabaseProvider::db().currentUserId())
        LocalRecordManager::instance().retrySetAside();
    const bool usable = co_await bringUpToDate();
    // A replaced or new snapshot lacks what is still queued; after a pull the records go again
    // too, so one queued before the process stopped but not yet applied is readable as well.
    if (usable && SnapshotDatabaseProvider::db().currentUserId())
        co_await LocalRecordManager::instance().reapplyQueued();
    co_return usable;
}

QCoro::Task<bool> SnapshotSync::bringUpToDate()
{
    road() = Road::None;
    auto &provider = SnapshotDatabaseProvider::db();
    if (!provider.currentUserId()) {
        road() = Road::SignedOut;
        co_return false;
    }
    try {
        if (snapshotExists()) {
            const auto last = syncTime();
            const bool owed = prefs().getBool(pendingDownloadKey()).value_or(false);
            if (last && !owed) {
                road() = Road::Incremental;
                co_await incrementalPull(*last);
                co_return true;
            }
            const bool hasRows = snapshotHasRows();
            if (hasRows && !owed) {
                // A snapshot made here, with the service holding nothing of it yet.
                road() = Road::Stamped;
                storeSyncTime(syncStamp());
                co_return true;
            }
            // An empty file, or a download still owed: ask the service before pulling nothing.
            const auto holds = co_await serviceHoldsSnapshot();
            if (!holds) {
                road() = Road::Stamped; // no answer: ask again at the next sign-in
                co_return true;
            }
            if (!*holds && RecordDatabaseProvider::db().hasLegacyData()) {
                // A migration that did not finish (its upload or its download failed, or the
                // process stopped): the legacy history is still only here.
                road() = Road::Migration;
                co_await migrate(!hasRows);
                co_return true;
            }
            if (!*holds) {
                road() = Road::Stamped;
                setPending(false);
                storeSyncTime(syncStamp());
                co_return true;
            }
            if (!hasRows) {
                road() = Road::Download;
                co_await syncSnapshotFromOnline();
                co_return true;
            }
            // Local rows and the service's history: pull every row the service has that was
            // not changed here. Refused, the download stays owed.
            road() = Road::Incremental;
            if (co_await incrementalPull(0))
                setPending(false);
            co_return true;
        }

        const auto holds = co_await serviceHoldsSnapshot();
        if (holds && *holds) {
            SqliteDatabase *downloaded = co_await syncSnapshotFromOnline();
            if (downloaded) {
                road() = Road::Download;
                co_return true;
            }
            // The service holds the user's history: never replace it by a migration; an empty
            // snapshot stands in until a later sign-in downloads it.
            road() = Road::Empty;
            provider.database();
            co_return true;
        }
        if (!RecordDatabaseProvider::db().hasLegacyData()) {
            road() = Road::Empty;
            provider.database();
            // The service said it holds nothing: from now on incremental pulls bring what other
            // devices change. Without an answer, the next sign-in asks again.
            if (holds)
                storeSyncTime(syncStamp());
            else
                setPending(true);
            co_return true;
        }

        road() = Road::Migration;
        co_await migrate(true);
        co_return true;
    } catch (const std::exception &e) {
        road() = Road::Failed;
        log(QStringLiteral("Snapshot init failed: ") + QString::fromUtf8(e.what()));
        co_return false;
    }
}

QCoro::Task<void> SnapshotSync::migrate(bool replace)
{
    // Owed until the service's copy is here: a failure (or a stop) anywhere on the way leaves
    // the next sign-in to ask the service again and, while it holds nothing, to migrate again.
    setPending(true);
    auto bytes = RecordDatabaseProvider::db().getEncodeDatabase();
    if (!bytes)
        throw std::runtime_error("Local database encode failed");
    WebFilePart part;
    part.field = QStringLiteral("file");
    part.fileName = RecordDatabaseProvider::db().dataName() + QStringLiteral(".gz");
    part.contentType = QStringLiteral("application/octet-stream");
    part.bytes = *bytes;
    QList<WebFilePart> files;
    files.append(part);
    const Reply up = co_await post(uploadPath, Json::object(), std::move(files));
    if (up.code != 0)
        throw std::runtime_error("Snapshot upload failed");
    if (replace) {
        SqliteDatabase *downloaded = co_await syncSnapshotFromOnline();
        if (!downloaded)
            throw std::runtime_error("Snapshot download failed");
        co_return;
    }
    // Rows were written here meanwhile: the service's copy is pulled beside them, not over them.
    // Every row it holds is asked for: it was built from the legacy file alone, so no row written
    // here needs sparing, and a filter of the rows here would hold some of its rows back (a Bloom
    // filter names rows it was not given now and then).
    if (!co_await incrementalPull(0, false))
        throw std::runtime_error("Snapshot download failed");
    setPending(false);
}

QCoro::Task<bool> SnapshotSync::incrementalPull(qint64 last, bool sparingLocalChanges)
{
    const QString since =
        last > 0 ? QDateTime::fromMSecsSinceEpoch(last).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
    // Every row of a heavy user's file is looked at for its stamp, and a first pull over local
    // rows filters them all: read and written out off the interface thread. A pull that spares no
    // local change names none.
    // (The read and its task are named: a temporary with a text in it would be destroyed twice
    // in the co_await's full expression.)
    Json blacklistText = Json(Json::object().dump());
    if (sparingLocalChanges) {
        std::function<Json(SqliteDatabase &)> changedKeys = [since](SqliteDatabase &db) {
            const Json rows = SnapshotDatabaseService::getUpdatedRowsSinceOn(db, since);
            return Json(snapshot_sync::buildBlacklist(rows, SnapshotSchema::keyMap()).dump());
        };
        auto reading = SnapshotDatabaseProvider::db().readInBackground(std::move(changedKeys));
        blacklistText = co_await std::move(reading);
    }
    const qint64 stamp = syncStamp();

    // The rows of "update_data" are written while the reply is still being decoded, into a
    // transaction that commits only once the reply is answered with code 0 and a table map; any
    // other end rolls it back with the writer, so nothing is applied and the sync time stays.
    std::unique_ptr<SnapshotPullWriter> writer = SnapshotDatabaseProvider::db().pullWriter();
    Json body = Json::object();
    body["last_sync_time"] = last;
    body["blacklist_filters"] = blacklistText;
    ReplyStream stream;
    stream.path = {"data", "update_data"};
    stream.element = writer->sink();
    stream.restart = writer->sinkRestart();
    auto posting = ProgressContext::current().snapshotTransport().postStreamed(checkUpdatePath, std::move(body),
                                                                               std::move(stream));
    Reply r = co_await std::move(posting);
    if (r.code != 0)
        co_return false; // nothing applied, the sync time stays
    if (!r.data.is_object())
        throw std::runtime_error("the service's update is not a map");
    const qint64 syncedAt = serviceTime(r.data).value_or(stamp);
    // What is left of the table map (the rows that did not stream) is handed over, not copied.
    Json update;
    if (auto inner = r.data.find("update_data"); inner != r.data.end() && !inner->is_null())
        update = std::move(*inner);
    else
        update = std::move(r.data);
    // What is left of the reply can still be large (a map without "update_data" keeps its other
    // keys): it is freed on a worker, not on the interface thread.
    (void)QtConcurrent::run([doomed = std::move(r)]() mutable { doomed = Reply(); });
    if (!update.is_object())
        throw std::runtime_error("the service's table map is not a map");
    auto finishing = writer->finish(std::move(update));
    co_await std::move(finishing);
    storeSyncTime(syncedAt);
    co_return true;
}

QCoro::Task<SqliteDatabase *> SnapshotSync::syncSnapshotFromOnline()
{
    try {
        const qint64 stamp = syncStamp();
        // Owed until the copy is installed: a process that stops on the way (the copy in place,
        // the sync time not stored) asks the service again at the next sign-in.
        setPending(true);
        const QByteArray bytes = co_await download();
        if (bytes.isEmpty())
            throw std::runtime_error("the service sent an empty snapshot");
        SnapshotDatabaseProvider::db().reBuildDatabaseInstance(bytes);
        storeSyncTime(stamp);
        setPending(false);
        co_return SnapshotDatabaseProvider::db().openedDatabase();
    } catch (const std::exception &e) {
        log(QStringLiteral("Snapshot download failed: ") + QString::fromUtf8(e.what()));
        co_return nullptr;
    }
}
