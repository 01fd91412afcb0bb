#pragma once
#include <QCoro/QCoroTask>
// The signed-in user's snapshot database: "user_snapshot_<user id>.db" in the documents folder.
// One connection, opened on first use after sign-in and closed at sign-out, on the interface thread.
#include "core/json.h"
#include "core/sqlite.h"
#include "progress/snapshot/snapshot_pull_writer.h"
#include "progress/snapshot/snapshot_schema.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

// Raised when an operation needs a signed-in user and there is none, or when a downloaded
// snapshot cannot be installed.
namespace SnapshotSql {
class StatementCache;
}

class SnapshotError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// What applying a list of change records did.
struct TrackSummary
{
    int applied = 0;   // records written
    int skipped = 0;   // malformed or failing records, each logged and left out
    int ignored = 0;   // records of a type that writes nothing
};

class SnapshotDatabaseProvider
{
public:
    static SnapshotDatabaseProvider &db();

    // Set by the app layer: the signed-in user's id (none while signed out) and the bundle id
    // records are written under (the sign-in's bundle id, else the application's own).
    void setUserIdResolver(std::function<std::optional<qint64>()> resolver);
    void setBundleIdResolver(std::function<QString()> resolver);
    std::optional<qint64> currentUserId() const;
    QString currentBundleId() const;

    // The open handle; opens (and, for a new file, creates) the signed-in user's file when none
    // is kept. Throws SnapshotError without a user, SqliteError when the file cannot be opened.
    SqliteDatabase &database();
    // The kept handle, or nullptr when none is open.
    SqliteDatabase *openedDatabase() const { return m_db.get(); }
    // Statements prepared once on the kept handle (opened as database() opens it) and used again
    // by the reads and writes that repeat them; they go with the handle.
    SnapshotSql::StatementCache &keptStatements();
    // The user the kept handle belongs to.
    std::optional<qint64> openedUserId() const { return m_db ? std::optional<qint64>(m_dbUser) : std::nullopt; }

    // Opens the signed-in user's file without keeping the handle. With isReload the file came
    // from the service and already holds its tables: only the indexes are added (a file of
    // version 0 is given only the tables it lacks either way). Either way the
    // answer counts are set up where the file lacks them, and whether they are kept is noted for
    // keepsAnswerCounts() (database() and reBuildDatabaseInstance() keep the handle it gives).
    std::unique_ptr<SqliteDatabase> getDatabaseInstance(bool isReload = false);

    // "user_snapshot_<id>.db"; throws SnapshotError without a user.
    QString dataName() const;
    // "user_<id>_snapshot_last_sync_time"; throws SnapshotError without a user.
    QString syncTimePrefsKey() const;
    // Full path of the signed-in user's file; throws SnapshotError without a user.
    QString filePath() const;
    bool snapshotExists() const;

    // Closes and forgets the kept handle, and lets a checkpoint of the file end. Always true.
    bool quitDatabaseInstance();

    // Installs a downloaded snapshot (gzip of an SQLite file) in place of the user's file and keeps
    // the newly opened handle. The bytes are unpacked into a temporary file and checked first
    // (SQLite header, quick_check, the three tables with their columns), and given its indexes
    // and version before it is renamed into place; a bad download throws SnapshotError and
    // leaves the old file and the open handle as they were.
    void reBuildDatabaseInstance(const QByteArray &gzipBytes);

    // Applies change records (a JSON list of {"type", "properties"}) to the snapshot, in order.
    // Signed out: nothing is written. Bad records are skipped with a log line.
    TrackSummary track(const Json &records);
    // Applies change records as track() does, on a thread and a connection of its own, so that
    // the interface thread's event loop goes on meanwhile (the records still queued at a sign-in
    // can be thousands). Every later write through this provider (track(), incrementalSync(), a
    // pull's writer) and closing or replacing the file wait for it first, so records keep their
    // order and none is left on a file that goes. Throws once awaited as track() does.
    QCoro::Task<TrackSummary> trackInBackground(Json records);
    // Runs read on a connection of its own on a worker thread, so that the interface thread's
    // event loop goes on while a large read steps (the home page's counts, the keys a pull must
    // not overwrite). The file is opened first as database() opens it (made, for a new user);
    // the read sees what was committed when it starts. Closing or replacing the file waits for
    // the reads still running. Throws, once awaited, what database() throws, and a failure of
    // read as SqliteError.
    QCoro::Task<Json> readInBackground(std::function<Json(SqliteDatabase &)> read);
    // Fault tests: called on the worker at "writing" (nothing opened or written yet) and
    // "written" (the records committed), and on the thread that waits for the worker at
    // "waiting" (records still being written, or a read still running, the wait about to block);
    // for a read, on its worker at "reading" (nothing opened yet); and on the interface thread at
    // "replaced" (a download renamed into place, not opened yet).
    using BackgroundHook = std::function<void(const char *stage)>;
    void setBackgroundHook(BackgroundHook hook) { m_backgroundHook = std::move(hook); }

    // Upserts the rows the service sent ({table: [row, ...]}) by the tables' unique keys.
    void incrementalSync(const Json &update);

    // A writer of one pull's rows into the signed-in user's file, with a connection of its own on
    // a thread of its own (the file is in WAL mode, so the interface thread keeps reading). Throws
    // as database() does.
    std::unique_ptr<SnapshotPullWriter> pullWriter();

    const SnapshotSchema::KeyMap &keyMap() const { return SnapshotSchema::keyMap(); }

    // Whether the kept handle's file keeps its answer counts per question (SnapshotSchema::
    // kAnswerCountTable) up to date; false when none is open or the counts could not be set up.
    bool keepsAnswerCounts() const { return m_db && m_answerCountsKept; }

    // The pragmas that size a connection's page cache, memory map and temporary store, run on
    // every connection to the file after its journal mode is set.
    static QStringList tuningStatements();
    // The statements every connection to the snapshot starts with (journal mode, then the
    // tuning), and those of a pull's writer.
    static const QStringList &connectionSettings();
    static const QStringList &pullConnectionSettings();

private:
    SnapshotDatabaseProvider();
    ~SnapshotDatabaseProvider();
    qint64 requireUser() const;
    static void createSchema(SqliteDatabase &db, bool isReload);
    // Brings a file whose version is not ours to it in one exclusive transaction; a file of
    // version 0 gets the schema first (only the indexes with isReload).
    static void setSchemaVersion(SqliteDatabase &db, bool isReload);
    static void configure(SqliteDatabase &db, const QStringList &settings);
    static void upgradeIndexes(SqliteDatabase &db);
    // Makes the answer counts' table and triggers where the file lacks them; false on failure.
    static bool keepAnswerCounts(SqliteDatabase &db);
    // Returns once no change records are being applied in the background.
    void waitForBackgroundRecords();
    // Returns once no background read runs, and closes their connection.
    void waitForBackgroundReads();

    std::function<std::optional<qint64>()> m_userId;
    std::function<QString()> m_bundleId;
    std::unique_ptr<SqliteDatabase> m_db;
    std::unique_ptr<SnapshotSql::StatementCache> m_statements; // on m_db; dropped before it closes
    qint64 m_dbUser = 0;
    bool m_answerCountsKept = false;
    QFuture<void> m_backgroundRecords; // trackInBackground()'s latest
    QList<QFuture<void>> m_backgroundReads; // readInBackground()'s, finished ones dropped as new ones start
    // The connection of the background reads, kept between them so that its page cache stays
    // warm; one read at a time. Closed with the kept handle.
    struct BackgroundReader;
    std::shared_ptr<BackgroundReader> m_reader;
    BackgroundHook m_backgroundHook;
};
