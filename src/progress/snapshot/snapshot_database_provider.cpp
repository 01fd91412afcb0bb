#include "progress/snapshot/snapshot_database_provider.h"

#include "core/net/analysis_provider.h"
#include "core/paths.h"
#include "progress/snapshot/gunzip_file.h"
#include "progress/snapshot/snapshot_checkpointer.h"
#include "progress/snapshot/snapshot_database_service.h"
#include "progress/snapshot/snapshot_sql.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <filesystem>
#include <mutex>
#include <sqlite3.h>
#include <system_error>

namespace {

void removeSideFiles(const QString &path)
{
    for (const char *suffix : {"-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

// Runs fn inside BEGIN EXCLUSIVE ... COMMIT; rolls back and rethrows on failure.
template <typename Fn>
void exclusively(SqliteDatabase &db, Fn fn)
{
    db.exec(QStringLiteral("BEGIN EXCLUSIVE"));
    try {
        fn();
        db.exec(QStringLiteral("COMMIT"));
    } catch (...) {
        try {
            db.exec(QStringLiteral("ROLLBACK"));
        } catch (...) {
        }
        throw;
    }
}

// A downloaded file must be a sound SQLite database holding the three tables with our columns.
void checkDownloadedFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw SnapshotError("downloaded snapshot cannot be read");
    QByteArray header = f.read(16);
    f.close();
    if (header != QByteArray("SQLite format 3\0", 16))
        throw SnapshotError("downloaded snapshot is not an SQLite file");

    SqliteDatabase db(path, SqliteDatabase::Mode::ReadWrite);
    auto check = db.prepare(QStringLiteral("PRAGMA quick_check"));
    if (!check.step() || check.text(0) != QLatin1String("ok"))
        throw SnapshotError("downloaded snapshot failed its integrity check");
    for (const auto &[table, key] : SnapshotSchema::keyMap()) {
        Q_UNUSED(key);
        const QStringList have = db.columns(table);
        for (const QString &column : SnapshotSchema::columns(table))
            if (!have.contains(column))
                throw SnapshotError(QStringLiteral("downloaded snapshot lacks %1.%2").arg(table, column).toStdString());
    }
}

} // namespace

SnapshotDatabaseProvider &SnapshotDatabaseProvider::db()
{
    static SnapshotDatabaseProvider instance;
    return instance;
}

void SnapshotDatabaseProvider::setUserIdResolver(std::function<std::optional<qint64>()> resolver)
{
    m_userId = std::move(resolver);
}

void SnapshotDatabaseProvider::setBundleIdResolver(std::function<QString()> resolver)
{
    m_bundleId = std::move(resolver);
}

std::optional<qint64> SnapshotDatabaseProvider::currentUserId() const
{
    return m_userId ? m_userId() : std::nullopt;
}

QString SnapshotDatabaseProvider::currentBundleId() const
{
    // A sign-in may give no bundle id; the service then files the user's records under the
    // application's own, and a local row under any other key would come back as a second row.
    const QString signedIn = m_bundleId ? m_bundleId() : QString();
    return signedIn.isEmpty() ? AnalysisProvider::currBundleId() : signedIn;
}

qint64 SnapshotDatabaseProvider::requireUser() const
{
    auto user = currentUserId();
    if (!user)
        throw SnapshotError("no user is signed in");
    return *user;
}

QString SnapshotDatabaseProvider::dataName() const
{
    return QStringLiteral("user_snapshot_%1.db").arg(requireUser());
}

QString SnapshotDatabaseProvider::syncTimePrefsKey() const
{
    return QStringLiteral("user_%1_snapshot_last_sync_time").arg(requireUser());
}

QString SnapshotDatabaseProvider::filePath() const { return AppPaths::documentFile(dataName()); }

bool SnapshotDatabaseProvider::snapshotExists() const { return QFileInfo::exists(filePath()); }

const QStringList &SnapshotDatabaseProvider::connectionSettings()
{
    // No commit copies the log back into the file itself: the kept connection hands that to the
    // checkpointer's thread, a pull's writer does it on its own once it has committed.
    // A row that INSERT OR REPLACE removes runs the delete triggers only with recursive triggers
    // on: with them, the answer counts the triggers keep stay right whatever statement writes.
    static const QStringList settings = QStringList{QStringLiteral("PRAGMA journal_mode=WAL"),
                                                    QStringLiteral("PRAGMA synchronous=NORMAL"),
                                                    QStringLiteral("PRAGMA recursive_triggers=ON")} +
                                        tuningStatements() + QStringList{QStringLiteral("PRAGMA wal_autocheckpoint=0")};
    return settings;
}

QStringList SnapshotDatabaseProvider::tuningStatements()
{
    // Temporary b-trees (sorts, statement journals) stay in memory, and large upserts of pulled
    // rows find their index pages in a 16 MB cache instead of re-reading them. Reads take the
    // file's pages from a memory map: a heavy user's file outgrows the cache, and a read that
    // visits rows all over the table would otherwise copy each page in again and again.
    return {QStringLiteral("PRAGMA temp_store=MEMORY"), QStringLiteral("PRAGMA cache_size=-16384"),
            QStringLiteral("PRAGMA mmap_size=268435456")};
}

const QStringList &SnapshotDatabaseProvider::pullConnectionSettings()
{
    // A large pull touches every page of the answer table and its indexes: they stay in memory
    // until the commit instead of being spilled and read back.
    static const QStringList settings = connectionSettings() + QStringList{QStringLiteral("PRAGMA cache_size=-65536")};
    return settings;
}

void SnapshotDatabaseProvider::configure(SqliteDatabase &db, const QStringList &settings)
{
    for (const QString &sql : settings)
        db.exec(sql);
}

void SnapshotDatabaseProvider::createSchema(SqliteDatabase &db, bool isReload)
{
    // A file of version 0 that already holds a table keeps it: the service's copy holds all
    // three, and so does a downloaded file put in place by an older build that stopped before it
    // wrote the version. Only the tables it lacks are made.
    if (!isReload)
        for (const QString &sql : SnapshotSchema::createTableStatements())
            if (!db.hasTable(sql.section(QLatin1Char(' '), 2, 2)))
                db.exec(sql);
    for (const QString &sql : SnapshotSchema::createIndexStatements())
        db.exec(sql);
}

void SnapshotDatabaseProvider::setSchemaVersion(SqliteDatabase &db, bool isReload)
{
    const qint64 version = db.scalar(QStringLiteral("PRAGMA user_version")).value_or(0).toLongLong();
    if (version == SnapshotSchema::kSchemaVersion)
        return;
    exclusively(db, [&] {
        if (version == 0)
            createSchema(db, isReload);
        db.exec(QStringLiteral("PRAGMA user_version = %1").arg(SnapshotSchema::kSchemaVersion));
    });
}

std::unique_ptr<SqliteDatabase> SnapshotDatabaseProvider::getDatabaseInstance(bool isReload)
{
    const QString path = filePath();
    auto db = std::make_unique<SqliteDatabase>(path, SqliteDatabase::Mode::ReadWriteCreate);
    configure(*db, connectionSettings());
    SnapshotCheckpointer::install(*db);
    setSchemaVersion(*db, isReload);
    upgradeIndexes(*db);
    m_answerCountsKept = keepAnswerCounts(*db);
    return db;
}

bool SnapshotDatabaseProvider::keepAnswerCounts(SqliteDatabase &db)
{
    // The table and its triggers are found as they are made, or made again: a file without them
    // (one the service sent, one made before they were kept) or with other statements for them.
    const QStringList &names = SnapshotSchema::answerCountNames();
    const QStringList &statements = SnapshotSchema::answerCountStatements();
    int same = 0;
    {
        auto st = db.prepare(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE name IN (?, ?, ?, ?)"));
        for (int i = 0; i < names.size(); ++i)
            st.bind(i + 1, names[i]);
        while (st.step())
            if (const qsizetype at = names.indexOf(st.text(0)); at >= 0 && st.text(1) == statements[at])
                ++same;
    }
    if (same == names.size())
        return true;
    // Filled and armed in one transaction: a failure (or a crash) leaves the file as it was.
    try {
        exclusively(db, [&] {
            for (qsizetype i = names.size() - 1; i > 0; --i)
                db.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(names[i]));
            db.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(names[0]));
            db.exec(statements[0]);
            db.exec(SnapshotSchema::answerCountFill());
            for (qsizetype i = 1; i < statements.size(); ++i)
                db.exec(statements[i]);
        });
        return true;
    } catch (const SqliteError &e) {
        // The counts are then read from the answers themselves; the next opening tries again.
        qDebug().noquote() << "Snapshot answer counts not set up: " << e.what();
        return false;
    }
}

void SnapshotDatabaseProvider::upgradeIndexes(SqliteDatabase &db)
{
    // A file made before an index took more columns holds it with its old ones: it is made
    // again under its name, so an old file and a new one end with the same schema. A file made
    // before an index was added holds the others but not that one: it is made. A file that holds
    // none of the indexes is left without them, as it was.
    std::vector<const SnapshotSchema::Index *> stale, missing;
    bool holdsAny = false;
    for (const SnapshotSchema::Index &index : SnapshotSchema::indexes()) {
        auto st = db.prepare(QStringLiteral("SELECT name FROM pragma_index_info(?) ORDER BY seqno"));
        st.bind(1, index.name);
        QStringList have;
        while (st.step())
            have << st.text(0);
        holdsAny = holdsAny || !have.isEmpty();
        if (have.isEmpty())
            missing.push_back(&index);
        else if (have != index.columns)
            stale.push_back(&index);
    }
    if (!holdsAny)
        missing.clear();
    if (stale.empty() && missing.empty())
        return;
    try {
        exclusively(db, [&] {
            for (const SnapshotSchema::Index *index : stale) {
                db.exec(QStringLiteral("DROP INDEX %1").arg(index->name));
                db.exec(index->createStatement());
            }
            for (const SnapshotSchema::Index *index : missing)
                db.exec(index->createStatement());
        });
    } catch (const SqliteError &e) {
        // The old indexes stay (the transaction is rolled back): reads are slower, not wrong,
        // and the next opening tries again.
        qDebug().noquote() << "Snapshot index upgrade failed: " << e.what();
    }
}

struct SnapshotDatabaseProvider::BackgroundReader
{
    std::mutex mutex;
    std::unique_ptr<SqliteDatabase> db;
    QString path;
};

SnapshotDatabaseProvider::SnapshotDatabaseProvider() = default;
SnapshotDatabaseProvider::~SnapshotDatabaseProvider()
{
    waitForBackgroundRecords();
    waitForBackgroundReads();
}

void SnapshotDatabaseProvider::waitForBackgroundReads()
{
    const bool running = std::any_of(m_backgroundReads.cbegin(), m_backgroundReads.cend(),
                                     [](const QFuture<void> &f) { return !f.isFinished(); });
    if (m_backgroundHook && running)
        m_backgroundHook("waiting");
    for (QFuture<void> &read : m_backgroundReads)
        read.waitForFinished();
    m_backgroundReads.clear();
    if (m_reader) {
        std::lock_guard lock(m_reader->mutex);
        m_reader->db.reset();
    }
}

void SnapshotDatabaseProvider::waitForBackgroundRecords()
{
    if (m_backgroundHook && !m_backgroundRecords.isFinished())
        m_backgroundHook("waiting");
    m_backgroundRecords.waitForFinished();
}

SnapshotSql::StatementCache &SnapshotDatabaseProvider::keptStatements()
{
    SqliteDatabase &db = database();
    if (!m_statements)
        m_statements = std::make_unique<SnapshotSql::StatementCache>(db);
    return *m_statements;
}

SqliteDatabase &SnapshotDatabaseProvider::database()
{
    const qint64 user = requireUser();
    if (m_db && m_dbUser == user)
        return *m_db;
    // A handle kept for another user is never handed to this one.
    quitDatabaseInstance();
    m_db = getDatabaseInstance(false);
    m_dbUser = user;
    return *m_db;
}

bool SnapshotDatabaseProvider::quitDatabaseInstance()
{
    waitForBackgroundRecords();
    waitForBackgroundReads();
    m_statements.reset(); // finalised first: the handle closes at once, not when they go
    if (m_db) {
        m_db->close();
        m_db.reset();
    }
    m_answerCountsKept = false;
    // No connection of ours stays on the file once this returns: it may be removed or replaced.
    SnapshotCheckpointer::shared().wait();
    return true;
}

void SnapshotDatabaseProvider::reBuildDatabaseInstance(const QByteArray &gzipBytes)
{
    const qint64 user = requireUser();
    const QString path = filePath();
    const QString temp = path + QStringLiteral(".download");
    auto discardTemp = [&] {
        QFile::remove(temp);
        removeSideFiles(temp);
    };

    discardTemp();
    QString error;
    if (!SnapshotGunzip::toFile(gzipBytes, temp, &error)) {
        discardTemp();
        throw SnapshotError(("downloaded snapshot cannot be unpacked: " + error).toStdString());
    }
    try {
        checkDownloadedFile(temp);
        // The copy gets its indexes and its version before it takes the file's name: a file in
        // place is always one that opens as it is, whenever the process stops.
        SqliteDatabase copy(temp, SqliteDatabase::Mode::ReadWrite);
        setSchemaVersion(copy, true);
    } catch (const SqliteError &e) {
        discardTemp();
        throw SnapshotError(std::string("downloaded snapshot is damaged: ") + e.what());
    } catch (...) {
        discardTemp();
        throw;
    }
    removeSideFiles(temp);

    // The checked copy goes into place only once the old file is closed with its side files (and
    // no records are being written into it).
    quitDatabaseInstance();
    removeSideFiles(path);
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(temp.toStdU16String()),
                            std::filesystem::path(path.toStdU16String()), ec);
    if (ec) {
        discardTemp();
        throw SnapshotError("downloaded snapshot cannot replace the old one: " + ec.message());
    }
    if (m_backgroundHook)
        m_backgroundHook("replaced");
    m_db = getDatabaseInstance(true);
    m_dbUser = user;
}

TrackSummary SnapshotDatabaseProvider::track(const Json &records)
{
    waitForBackgroundRecords();
    return SnapshotDatabaseService::trackRecords(records);
}

QCoro::Task<TrackSummary> SnapshotDatabaseProvider::trackInBackground(Json records)
{
    waitForBackgroundRecords();
    const auto user = currentUserId();
    if (!user || !records.is_array() || records.empty())
        co_return track(records); // signed out, or nothing to write: answered at once
    database(); // the file exists with its schema and answer counts before the other connection opens it
    struct Outcome
    {
        TrackSummary summary;
        std::optional<std::string> error;
    };
    QFuture<Outcome> done = QtConcurrent::run([records = std::move(records), path = filePath(),
                                               bundleId = currentBundleId(), now = SnapshotDatabaseService::now(),
                                               userId = *user, hook = m_backgroundHook] {
        Outcome outcome;
        try {
            if (hook)
                hook("writing");
            SqliteDatabase db(path, SqliteDatabase::Mode::ReadWrite);
            configure(db, connectionSettings());
            {
                SnapshotSql::StatementCache statements(db);
                outcome.summary =
                    SnapshotDatabaseService::trackRecordsOn(db, statements, userId, bundleId, now, records);
            }
            if (hook)
                hook("written");
            // What the commit left in the log is copied back here, not by the next commit of the
            // interface thread's connection.
            SnapshotCheckpointer::checkpointNow(db);
        } catch (const std::exception &e) {
            outcome.error = e.what();
        }
        return outcome;
    });
    m_backgroundRecords = done;
    const Outcome outcome = co_await done;
    if (outcome.error)
        throw SnapshotError(*outcome.error);
    co_return outcome.summary;
}

QCoro::Task<Json> SnapshotDatabaseProvider::readInBackground(std::function<Json(SqliteDatabase &)> read)
{
    database(); // the file exists with its schema before the other connection opens it
    if (!m_reader)
        m_reader = std::make_shared<BackgroundReader>();
    struct Outcome
    {
        Json value;
        std::optional<std::string> error;
    };
    QFuture<Outcome> done = QtConcurrent::run([read = std::move(read), path = filePath(), hook = m_backgroundHook,
                                               reader = m_reader] {
        Outcome outcome;
        try {
            if (hook)
                hook("reading");
            std::lock_guard lock(reader->mutex);
            if (!reader->db || reader->path != path) {
                reader->db.reset();
                auto db = std::make_unique<SqliteDatabase>(path, SqliteDatabase::Mode::ReadWrite);
                configure(*db, connectionSettings());
                reader->db = std::move(db);
                reader->path = path;
            }
            try {
                outcome.value = read(*reader->db);
            } catch (...) {
                reader->db.reset(); // the next read starts on a new connection
                throw;
            }
        } catch (const std::exception &e) {
            outcome.error = e.what();
        }
        return outcome;
    });
    m_backgroundReads.removeIf([](const QFuture<void> &f) { return f.isFinished(); });
    m_backgroundReads.append(QFuture<void>(done));
    Outcome outcome = co_await done;
    if (outcome.error)
        throw SqliteError(SQLITE_ERROR, *outcome.error);
    co_return std::move(outcome.value);
}

void SnapshotDatabaseProvider::incrementalSync(const Json &update)
{
    waitForBackgroundRecords();
    SnapshotDatabaseService::incrementalSync(update, keyMap());
}

std::unique_ptr<SnapshotPullWriter> SnapshotDatabaseProvider::pullWriter()
{
    waitForBackgroundRecords();
    database(); // the file exists and has its schema before the writer opens it
    const QString path = filePath();
    auto open = [path] {
        auto db = std::make_unique<SqliteDatabase>(path, SqliteDatabase::Mode::ReadWrite);
        configure(*db, pullConnectionSettings());
        return db;
    };
    return std::make_unique<SnapshotPullWriter>(std::move(open), keyMap());
}
