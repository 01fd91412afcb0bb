/*
 * Opens, creates and packs up the per-user SQLite file of legacy records. database() keeps one
 * handle and replaces it when the signed-in user changes, while getDatabaseInstance() does the
 * actual opening and sees to the schema. The user id comes from an injected resolver or else from
 * the snapshot provider, and is asked for again at each call. getEncodeDatabase() needs a handle
 * that is already kept, so database() or hasLegacyData() has to run before it.
 */
#include "progress/legacy/record_database_provider.h"

#include "core/paths.h"
#include "progress/snapshot/snapshot_database_provider.h"

#include <QDebug>
#include <sqlite3.h>
#include <QFile>
#include <zlib.h>

namespace {

// created_at defaults to local time here, while history and error_result use plain
// datetime('now'), which SQLite gives in UTC. In a UTC+8 zone, rows made at 20:00 local time read
// 20:00 in paper and 12:00 in history.
const QString kCreatePaper = QStringLiteral(
    "CREATE TABLE paper (id integer primary key AUTOINCREMENT,uuid varchar(100) not null,name varchar(100),"
    "question_ids text,type integer,score integer,total integer,level integer,success integer,error integer,"
    "used_sec integer,last_index integer,last_score integer,paper_id integer,paper_name varchar(200),"
    "category_id integer,category_name varchar(200),project_id integer,project_name varchar(200),"
    "complete integer DEFAULT 0,chapter_id integer,chapter_name varchar(200),"
    "created_at DATE DEFAULT (datetime('now','localtime')),complete_at DATE DEFAULT (datetime('now','localtime')))");

// Used by both statement lists, so a new file and an older one that gains the table end up with
// the same definition.
const QString kAiAsk = QStringLiteral(
    "CREATE TABLE ai_ask (id integer primary key AUTOINCREMENT,question_id integer not null,"
    "category_id integer not null,chapter_name varchar(200) not null,summary varchar(200) not null,"
    "content text,created_at DATE DEFAULT (datetime('now','localtime')),role varchar(100) not null)");
const QString kAiAskIndex = QStringLiteral("CREATE INDEX ai_ask_question_id_index ON ai_ask(question_id);");

} // namespace

// Run in list order, so an index has to stay below the table it names. The statements have no IF
// NOT EXISTS and fail on a file that already holds the tables.
const QStringList &RecordDatabaseProvider::createStatements()
{
    static const QStringList list = {
        kCreatePaper,
        QStringLiteral("CREATE TABLE collect (id integer primary key AUTOINCREMENT,question_type integer,"
                       "paper_type integer,category_id integer,group_name varchar(200),"
                       "created_at DATE DEFAULT (datetime('now','localtime')))"),
        QStringLiteral("CREATE TABLE result (uuid varchar(100),paper_id integer,paper_name varchar(200),"
                       "chapter_id integer,rand_map varchar(200),chapter_name varchar(200),topic_id integer,"
                       "data_id integer,soft_delete integer default 0,history_delete integer default 0,"
                       "parent_id integer default 0,result integer,type integer,checked varchar(100),answer text)"),
        QStringLiteral("CREATE INDEX result_paper_id_index ON result(paper_id);"),
        QStringLiteral("CREATE INDEX result_uuid_index ON result(uuid);"),
        QStringLiteral("CREATE INDEX result_chapter_id_index ON result(chapter_id);"),
        QStringLiteral("CREATE INDEX result_topic_id_index ON result(topic_id);"),
        QStringLiteral("CREATE INDEX result_topic_data_id_index ON result(data_id);"),
        QStringLiteral("CREATE TABLE export (id integer primary key AUTOINCREMENT,name varchar(100) not null,"
                       "created_at DATE DEFAULT (datetime('now','localtime')),paper_id integer default 0 not null,"
                       "file_name varchar(100) not null,size bigint default 0 not null,category_id integer not null)"),
        QStringLiteral("CREATE TABLE downloader (id integer primary key AUTOINCREMENT,name varchar(100) not null,"
                       "created_at DATE DEFAULT (datetime('now','localtime')),file_name varchar(200) not null,"
                       "url varchar(200) not null,size bigint default 0 not null)"),
        QStringLiteral("CREATE TABLE history (uuid varchar(100),paper_id integer,paper_name varchar(200),"
                       "chapter_id integer,rand_map varchar(200),chapter_name varchar(200),topic_id integer,"
                       "data_id integer,parent_id integer default 0,result integer,type integer,paper_type integer,"
                       "category_id integer,created_at DATE DEFAULT (datetime('now')),checked varchar(100),answer text)"),
        QStringLiteral("CREATE INDEX history_paper_id_index ON history(paper_id);"),
        QStringLiteral("CREATE INDEX history_chapter_id_index ON history(chapter_id);"),
        QStringLiteral("CREATE INDEX history_topic_id_index ON history(topic_id);"),
        QStringLiteral("CREATE INDEX history_category_id_index ON history(category_id);"),
        QStringLiteral("CREATE INDEX history_paper_type_index ON history(paper_type);"),
        QStringLiteral("CREATE TABLE error_result (paper_id integer,paper_name varchar(200),chapter_id integer,"
                       "chapter_name varchar(200),topic_id integer,data_id integer,parent_id integer default 0,"
                       "category_id integer,created_at DATE DEFAULT (datetime('now')))"),
        kAiAsk,
        kAiAskIndex,
        QStringLiteral("CREATE INDEX error_result_paper_id_index ON error_result(paper_id);"),
        QStringLiteral("CREATE INDEX error_result_chapter_id_index ON error_result(chapter_id);"),
        QStringLiteral("CREATE INDEX error_result_topic_id_index ON error_result(topic_id);"),
        QStringLiteral("CREATE INDEX error_result_category_id_index ON error_result(category_id);"),
    };
    return list;
}

// These also fail when ai_ask exists, so the caller checks sqlite_master first.
const QStringList &RecordDatabaseProvider::aiAskStatements()
{
    static const QStringList list = {kAiAsk, kAiAskIndex};
    return list;
}

RecordDatabaseProvider &RecordDatabaseProvider::db()
{
    static RecordDatabaseProvider instance;
    return instance;
}

// Leaves the kept handle open: the next database() call compares ids and switches files if the new
// resolver answers another user. An empty function brings back the snapshot provider's answer.
void RecordDatabaseProvider::setUserIdResolver(std::function<std::optional<qint64>()> resolver)
{
    m_userId = std::move(resolver);
}

std::optional<qint64> RecordDatabaseProvider::currentUserId() const
{
    if (m_userId)
        return m_userId();
    return SnapshotDatabaseProvider::db().currentUserId();
}

// Turns a missing user into an exception, so that no file name is ever built without an id.
qint64 RecordDatabaseProvider::requireUser() const
{
    auto user = currentUserId();
    if (!user)
        throw RecordDatabaseError("no signed-in user");
    return *user;
}

// For user 42 this gives "user_data_42_v20.db", so each user has a separate file.
QString RecordDatabaseProvider::dataName() const
{
    return QStringLiteral("user_data_%1_v20.db").arg(requireUser());
}

// Uses user_version as the mark that the schema is in place: 0, SQLite's value for a new file,
// leads to the tables being created, and 1 skips that step.
std::unique_ptr<SqliteDatabase> RecordDatabaseProvider::getDatabaseInstance()
{
    const QString path = AppPaths::documentFile(dataName());
    auto db = std::make_unique<SqliteDatabase>(path, SqliteDatabase::Mode::ReadWriteCreate);
    // Set before the first read, so that a lock held by another connection is waited for up to
    // five seconds instead of failing at once.
    db->exec(QStringLiteral("PRAGMA busy_timeout = 5000"));
    const qint64 version = db->scalar(QStringLiteral("PRAGMA user_version")).value_or(QVariant(0)).toLongLong();
    if (version != 1) {
        // The tables and the version mark are committed together. A half-made schema still at
        // version 0 would make the next opening repeat the CREATE statements and fail on the
        // tables already there.
        db->exec(QStringLiteral("BEGIN EXCLUSIVE"));
        try {
            // A file at some other version, say 3, gets no tables here and is only marked as 1.
            if (version == 0) {
                for (const QString &sql : createStatements())
                    db->exec(sql);
            }
            db->exec(QStringLiteral("PRAGMA user_version = 1"));
            db->exec(QStringLiteral("COMMIT"));
        } catch (...) {
            // A failing ROLLBACK is swallowed so that the error which caused it is the one
            // rethrown.
            try {
                db->exec(QStringLiteral("ROLLBACK"));
            } catch (...) {
            }
            throw;
        }
    }
    // A file made before ai_ask existed gains it here.
    auto st = db->prepare(QStringLiteral("select sql from sqlite_master where type = 'table' and name = ?"));
    st.bind(1, QStringLiteral("ai_ask"));
    // A file just created above already has the table from createStatements(), so a row is found
    // and nothing runs.
    if (!st.step()) {
        for (const QString &sql : aiAskStatements())
            db->exec(sql);
    }
    return db;
}

SqliteDatabase &RecordDatabaseProvider::database()
{
    const qint64 user = requireUser();
    if (m_db && m_dbUser == user)
        return *m_db;
    // The old handle goes first. If opening then throws, m_db stays null and the next call tries
    // again, rather than serving the previous user's file.
    m_db.reset();
    m_db = getDatabaseInstance();
    m_dbUser = user;
    return *m_db;
}

// m_dbUser keeps its old value, which has no effect because it is only consulted while m_db is
// set.
void RecordDatabaseProvider::close()
{
    m_db.reset();
}

// Opening happens outside the try, so a failure there reaches the caller, whereas a failing count
// is logged and answered as false. Without a user no file is opened or created.
bool RecordDatabaseProvider::hasLegacyData()
{
    if (!currentUserId())
        return false;
    SqliteDatabase &db = database();
    qint64 count = 0;
    try {
        auto st = db.prepare(QStringLiteral("SELECT count(1) as c FROM paper"));
        if (st.step() && st.columnType(0) == SQLITE_INTEGER)
            count = st.int64(0);
    } catch (const std::exception &e) {
        qDebug().noquote() << "Query legacy data failed: " + QString::fromUtf8(e.what());
        count = 0;
    }
    return count > 0;
}

std::optional<QByteArray> RecordDatabaseProvider::getEncodeDatabase()
{
    if (!m_db)
        throw RecordDatabaseError("the legacy record database is not open");
    const QString path = m_db->path();
    try {
        SqliteDatabase &db = database();
        // A no-op write: makes sure every earlier write is in the main file.
        auto st = db.prepare(QStringLiteral("UPDATE OR REPLACE paper SET id = ? WHERE id = ?"));
        // The text "1" is converted to the integer 1 by the column's type, so a row with id 1
        // keeps its id; without such a row nothing changes.
        st.bind(1, QStringLiteral("1"));
        st.bind(2, std::int64_t(1));
        st.run();
        // Only the main file is read below. In WAL mode, rows still in the log would be missing
        // from the upload, so the log is first copied into it and emptied.
        db.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(("cannot read " + path + ": " + file.errorString()).toStdString());
        const QByteArray bytes = file.readAll();
        return legacy_codec::gzip(bytes, 6);
    } catch (const std::exception &e) {
        qDebug().noquote() << "nothing to run" + QString::fromUtf8(e.what());
        return std::nullopt;
    }
}

namespace legacy_codec {

QByteArray gzip(const QByteArray &bytes, int level)
{
    z_stream z{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
    // format.
    if (deflateInit2(&z, level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    QByteArray out;
    // deflateBound is zlib's upper limit for compressing in a single call, so no output loop is
    // needed.
    out.resize(qsizetype(deflateBound(&z, uLong(bytes.size()))) + 32);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    z.avail_in = uInt(bytes.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    const int rc = deflate(&z, Z_FINISH);
    // The length is read before deflateEnd releases the stream, and deflateEnd runs before the
    // result is checked so that the failure path frees it too.
    const auto written = qsizetype(z.total_out);
    deflateEnd(&z);
    // With Z_FINISH, any result but Z_STREAM_END means that the output is incomplete.
    if (rc != Z_STREAM_END)
        throw std::runtime_error("gzip compression failed");
    out.resize(written);
    return out;
}

} // namespace legacy_codec
