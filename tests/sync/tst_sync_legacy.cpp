// The legacy record database: its old schema, the user it belongs to, the migration export.
#include "core/paths.h"
#include "progress/legacy/record_database_provider.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <zlib.h>

namespace {
// Inflates a gzip stream in 64 KB steps. Input that is cut short or damaged ends the loop with a
// code other than Z_STREAM_END and gives an empty array, so a partial result can't pass for the
// whole file.
QByteArray gunzip(const QByteArray &in)
{
    z_stream z{};
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of its own
    // wrapper.
    inflateInit2(&z, 16 + MAX_WBITS);
    QByteArray out;
    char buf[65536];
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
    z.avail_in = uInt(in.size());
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef *>(buf);
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        // avail_out is the room inflate left unused, so the difference is what this round
        // produced.
        out.append(buf, qsizetype(sizeof buf - z.avail_out));
    }
    inflateEnd(&z);
    return rc == Z_STREAM_END ? out : QByteArray();
}

// A query without a value gives -1, which can't be mistaken for a real count of 0.
qint64 count(SqliteDatabase &db, const QString &sql)
{
    return db.scalar(sql).value_or(QVariant(-1)).toLongLong();
}
} // namespace

class TestSyncLegacy : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // The resolver reads this at each call, so a test signs a user in, out or over just by
    // assigning it.
    std::optional<qint64> m_user;

private slots:
    void initTestCase()
    {
        AppPaths::setRoot(m_dir.path());
        RecordDatabaseProvider::db().setUserIdResolver([this] { return m_user; });
    }
    void cleanup()
    {
        // The provider is shared by all the tests, so its handle is closed here. The files stay in
        // m_dir for the tests that follow.
        RecordDatabaseProvider::db().close();
        m_user.reset();
    }

    void noUserOpensNothing()
    {
        QVERIFY_THROWS_EXCEPTION(RecordDatabaseError, RecordDatabaseProvider::db().database());
        QVERIFY(!RecordDatabaseProvider::db().hasLegacyData());
        // Being refused must not leave a file behind either. This test runs first, so the folder
        // has nothing from the others.
        QVERIFY(QDir(AppPaths::documentsDir()).entryList(QDir::Files).isEmpty());
    }

    void newUserGetsTheOldSchema()
    {
        m_user = 11;
        SqliteDatabase &db = RecordDatabaseProvider::db().database();
        QCOMPARE(QFileInfo(db.path()).fileName(), QString("user_data_11_v20.db"));
        QCOMPARE(count(db, "PRAGMA user_version"), 1);
        // The name filter leaves out SQLite's internal tables, such as the sqlite_sequence that
        // AUTOINCREMENT brings.
        QCOMPARE(count(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"), 8);
        // Indexes SQLite makes itself for UNIQUE or PRIMARY KEY have a null sql, so this counts
        // the ones created by statement.
        QCOMPARE(count(db, "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"), 15);
        // The defaults of the old tables: history stamps in UTC, paper stamps in local time.
        QVERIFY(db.columns("paper").contains("complete_at"));
        QVERIFY(!db.columns("collect").contains("question_id"));
        // The tables exist but hold no rows: a fresh schema is not legacy data.
        QVERIFY(!RecordDatabaseProvider::db().hasLegacyData());
        // The same user gets the same handle.
        QCOMPARE(&RecordDatabaseProvider::db().database(), &db);
    }

    void oldFileWithoutAiAskGainsIt()
    {
        const QString path = AppPaths::documentFile("user_data_12_v20.db");
        {
            // The inner scope closes this handle before the provider opens the same file.
            SqliteDatabase db(path);
            db.exec("CREATE TABLE paper (id integer primary key AUTOINCREMENT,uuid varchar(100) not null,name varchar(100))");
            db.exec("INSERT INTO paper (uuid, name) VALUES ('u1', 'run')");
            db.exec("PRAGMA user_version = 1");
        }
        m_user = 12;
        SqliteDatabase &db = RecordDatabaseProvider::db().database();
        // Version 1: no create step; only ai_ask and its index are added.
        QVERIFY(db.hasTable("ai_ask"));
        QVERIFY(!db.hasTable("history"));
        QCOMPARE(count(db, "SELECT count(*) FROM sqlite_master WHERE name = 'ai_ask_question_id_index'"), 1);
        QVERIFY(RecordDatabaseProvider::db().hasLegacyData());
    }

    void anotherUserGetsTheirOwnFile()
    {
        // User 12's file, with its one paper row, comes from oldFileWithoutAiAskGainsIt, so this
        // test has to run after it.
        m_user = 12;
        QVERIFY(RecordDatabaseProvider::db().hasLegacyData());
        // There is no close() in between: the provider has to notice the new user itself and
        // change files.
        m_user = 13;
        SqliteDatabase &db = RecordDatabaseProvider::db().database();
        QCOMPARE(QFileInfo(db.path()).fileName(), QString("user_data_13_v20.db"));
        QCOMPARE(RecordDatabaseProvider::db().openedUserId(), std::optional<qint64>(13));
        QVERIFY(!RecordDatabaseProvider::db().hasLegacyData());
    }

    void brokenPaperTableCountsAsNoData()
    {
        const QString path = AppPaths::documentFile("user_data_14_v20.db");
        {
            SqliteDatabase db(path);
            db.exec("CREATE TABLE other (x)");
            // Version 1 keeps the create step from running, so paper stays missing and
            // hasLegacyData() must answer false rather than throw.
            db.exec("PRAGMA user_version = 1");
        }
        m_user = 14;
        QVERIFY(!RecordDatabaseProvider::db().hasLegacyData());
    }

    void exportIsTheWholeFileGzipped()
    {
        m_user = 15;
        // The export does not open the database itself: before database() is called for user 15,
        // it throws.
        QVERIFY_THROWS_EXCEPTION(RecordDatabaseError, RecordDatabaseProvider::db().getEncodeDatabase());
        SqliteDatabase &db = RecordDatabaseProvider::db().database();
        db.exec("INSERT INTO paper (uuid, name, type) VALUES ('p-1', '第一章', 2)");
        db.exec("INSERT INTO history (uuid, topic_id, data_id, result) VALUES ('p-1', 5, 50, 1)");
        auto bytes = RecordDatabaseProvider::db().getEncodeDatabase();
        QVERIFY(bytes.has_value());
        // 0x1f 0x8b are the two bytes that open a gzip stream.
        QCOMPARE(quint8((*bytes)[0]), quint8(0x1f));
        QCOMPARE(quint8((*bytes)[1]), quint8(0x8b));
        QFile f(db.path());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray plain = gunzip(*bytes);
        // The file is read while the connection is still open, so the two inserts must already be
        // in it for the copy below to show them.
        QCOMPARE(plain, f.readAll());
        // The copy is a database holding the rows.
        const QString copy = m_dir.filePath("copy.db");
        QFile out(copy);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(plain);
        // Closing writes out what QFile still buffers before SQLite opens the copy.
        out.close();
        SqliteDatabase c(copy, SqliteDatabase::Mode::ReadOnly);
        QCOMPARE(count(c, "SELECT count(*) FROM paper WHERE id = 1 AND name = '第一章'"), 1);
        QCOMPARE(count(c, "SELECT count(*) FROM history"), 1);
    }
};

QTEST_GUILESS_MAIN(TestSyncLegacy)
#include "tst_sync_legacy.moc"
