// The snapshot file: schema, unique keys, opening, replacement by a download, closing.
#include "snapshot_fixture.h"

#include "progress/snapshot/snapshot_schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace testsupport;

namespace {
// Lists schema objects of one type in rowid order of sqlite_master, which for the freshly made
// files here is the order of creation, so a test can check the first and last index by position.
// The name filter drops SQLite's own objects, such as the automatic indexes behind unique
// constraints, which would otherwise upset the counts.
QStringList names(SqliteDatabase &db, const char *type)
{
    QStringList out;
    auto st = db.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%' ORDER BY rowid"));
    st.bind(1, QString::fromLatin1(type));
    while (st.step())
        out << st.text(0);
    return out;
}

// An SQLite file image made by the given statements.
QByteArray sqliteImage(const QString &dir, const QStringList &statements)
{
    const QString path = dir + "/image.db";
    // The path is the same on each call, so a test that builds two images in one directory must
    // start from no file; otherwise the second run of CREATE TABLE would meet the tables of the
    // first.
    QFile::remove(path);
    {
        // The inner block ends the connection before the bytes are read, so the image is that of a
        // closed database. No version is set here: user_version stays 0 unless one of the
        // statements sets it.
        SqliteDatabase db(path);
        for (const QString &sql : statements)
            db.exec(sql);
    }
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}
} // namespace

// Each test builds its own SignedIn, which starts as user 7 and gives a directory of its own,
// while the provider is reached through one shared accessor. Tests change the user through s.user,
// and the next s.db() or service call then works on that user's file.
class TestSnapshotSchema : public QObject
{
    Q_OBJECT
private slots:
    void newUserGetsFullSchema()
    {
        SignedIn s;
        QCOMPARE(SnapshotDatabaseProvider::db().dataName(), QString("user_snapshot_7.db"));
        QCOMPARE(SnapshotDatabaseProvider::db().syncTimePrefsKey(), QString("user_7_snapshot_last_sync_time"));
        // Must come before the first s.db(): asking for the file name or the preference key
        // creates nothing, but opening the database makes the file.
        QVERIFY(!SnapshotDatabaseProvider::db().snapshotExists());
        auto &db = s.db();
        QVERIFY(SnapshotDatabaseProvider::db().snapshotExists());
        QCOMPARE(db.path(), s.dir.path() + "/documents/user_snapshot_7.db");
        QCOMPARE(names(db, "table"), QStringList({"app_user_collect", "app_user_paper", "app_user_result", "local_answer_counts"}));
        QCOMPARE(names(db, "trigger"), QStringList({"local_answer_counts_insert", "local_answer_counts_delete",
                                                    "local_answer_counts_update"}));
        const QStringList indexes = names(db, "index");
        QCOMPARE(indexes.size(), 24);
        QCOMPARE(indexes.first(), QString("idx_app_user_collect_user_bundle"));
        QCOMPARE(indexes.last(), QString("idx_app_user_result_history_day"));
        QCOMPARE(scalar(db, "PRAGMA user_version").toInt(), 1);
        QCOMPARE(scalar(db, "PRAGMA journal_mode").toString(), QString("wal"));
        // Compares the columns really present in the file with the list the schema code declares,
        // for the tables in the key map, so the CREATE statements and the declared lists can't
        // drift apart.
        for (const auto &[table, key] : SnapshotSchema::keyMap())
            QCOMPARE(db.columns(table), SnapshotSchema::columns(table));
        // The same handle is handed out until it is closed.
        QCOMPARE(&s.db(), &db);
    }

    void defaultsAndAffinity()
    {
        SignedIn s;
        auto &db = s.db();
        db.exec("INSERT INTO app_user_result (uuid, user_id, topic_id, data_id, bundle_id) VALUES ('u', 7, 1, 1, 'b')");
        // The insert above names only five columns, so these values come from the column defaults:
        // parent_id 0, is_history 1, is_error 0. A created_at of the form 2024-01-31 12:00:00 has
        // 19 characters, and deleted_at has no default and stays null.
        auto st = db.prepare("SELECT parent_id, is_history, is_error, length(created_at), deleted_at FROM app_user_result");
        QVERIFY(st.step());
        QCOMPARE(st.int64(0), 0);
        QCOMPARE(st.int64(1), 1);
        QCOMPARE(st.int64(2), 0);
        QCOMPARE(st.int64(3), 19);
        QVERIFY(st.isNull(4));
        // A fractional score stays fractional.
        db.exec("INSERT INTO app_user_paper (uuid, user_id, bundle_id, score, last_score) VALUES ('p', 7, 'b', 80, 72.5)");
        QCOMPARE(scalar(db, "SELECT last_score FROM app_user_paper").toDouble(), 72.5);
        QVERIFY(scalar(db, "SELECT complete_at FROM app_user_paper").isNull());
    }

    // Each row gives two inserts and whether the second must be refused. The pairs differ in one
    // column at a time, which shows whether that column is part of the unique key.
    void uniqueKeys_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("conflicts");
        QTest::newRow("favourite twice") << "INSERT INTO app_user_collect (question_id, user_id, bundle_id) VALUES (1, 7, 'b')"
                                          << "INSERT INTO app_user_collect (question_id, user_id, bundle_id) VALUES (1, 7, 'b')" << true;
        QTest::newRow("favourite of another bundle") << "INSERT INTO app_user_collect (question_id, user_id, bundle_id) VALUES (1, 7, 'b')"
                                                      << "INSERT INTO app_user_collect (question_id, user_id, bundle_id) VALUES (1, 7, 'c')" << false;
        // SQLite treats nulls as distinct from one another in a unique index, so two rows that
        // agree in all else but have a null bundle are both accepted. Code that relies on the key
        // to stop duplicates gets no help for such rows.
        QTest::newRow("favourite, null bundle") << "INSERT INTO app_user_collect (question_id, user_id, bundle_id) VALUES (1, 7, NULL)"
                                                 << "INSERT INTO app_user_collect (question_id, user_id, bundle_id) VALUES (1, 7, NULL)" << false;
        QTest::newRow("paper twice") << "INSERT INTO app_user_paper (uuid, user_id, bundle_id) VALUES ('p', 7, 'b')"
                                      << "INSERT INTO app_user_paper (uuid, user_id, bundle_id) VALUES ('p', 7, 'b')" << true;
        // The topic differs (1 and 2) but the insert still conflicts, so topic_id is not part of
        // the key. The next row keeps the topic and changes data_id from 9 to 8, and is accepted.
        QTest::newRow("answer twice") << "INSERT INTO app_user_result (uuid, user_id, topic_id, data_id, bundle_id) VALUES ('u', 7, 1, 9, 'b')"
                                       << "INSERT INTO app_user_result (uuid, user_id, topic_id, data_id, bundle_id) VALUES ('u', 7, 2, 9, 'b')" << true;
        QTest::newRow("answer, other data id") << "INSERT INTO app_user_result (uuid, user_id, topic_id, data_id, bundle_id) VALUES ('u', 7, 1, 9, 'b')"
                                                << "INSERT INTO app_user_result (uuid, user_id, topic_id, data_id, bundle_id) VALUES ('u', 7, 1, 8, 'b')" << false;
        QTest::newRow("answer, null data id") << "INSERT INTO app_user_result (uuid, user_id, topic_id, data_id, bundle_id) VALUES ('u', 7, 1, NULL, 'b')"
                                               << "INSERT INTO app_user_result (uuid, user_id, topic_id, data_id, bundle_id) VALUES ('u', 7, 1, NULL, 'b')" << false;
    }
    void uniqueKeys()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, conflicts);
        // Made anew for each data row, so the inserts of one row can't cause a conflict in the
        // next.
        SignedIn s;
        auto &db = s.db();
        db.exec(first);
        bool failed = false;
        try {
            db.exec(second);
        } catch (const SqliteError &e) {
            // SQLite may report an extended code whose low byte is the primary one: a unique
            // violation is 2067, and 2067 & 0xff is 19, SQLITE_CONSTRAINT. Another kind of error
            // leaves failed at false, so it can't pass for the expected conflict.
            failed = (e.code() & 0xff) == SQLITE_CONSTRAINT;
        }
        QCOMPARE(failed, conflicts);
    }

    void closingAndUsers()
    {
        SignedIn s;
        auto &p = SnapshotDatabaseProvider::db();
        QVERIFY(p.quitDatabaseInstance());
        // Closing a second time, with nothing open, must also report success, so callers need not
        // check first. The s.db() that follows opens the file again.
        QVERIFY(p.quitDatabaseInstance());
        s.db().exec("INSERT INTO app_user_paper (uuid, user_id, bundle_id) VALUES ('mine', 7, 'b')");
        QCOMPARE(p.openedUserId(), std::optional<qint64>(7));
        // Another user never gets the first user's handle.
        s.user = 8;
        auto &other = s.db();
        QVERIFY(other.path().endsWith("user_snapshot_8.db"));
        QCOMPARE(scalar(other, "SELECT count(*) FROM app_user_paper").toInt(), 0);
        // Nobody signed in: no file name, no database.
        p.setUserIdResolver([] { return std::optional<qint64>(); });
        // With no user there is no per-user name to build, so both calls throw instead of falling
        // back to a shared file or to the one last opened.
        QVERIFY_THROWS_EXCEPTION(SnapshotError, p.dataName());
        QVERIFY_THROWS_EXCEPTION(SnapshotError, p.database());
    }

    // The statements the paper reads and the change records keep prepared belong to the handle
    // they were made on: after a change of user, a closing or a downloaded file, reads and
    // writes reach the file now open; and once a call returns none of them holds a read of the
    // file open, so another connection can copy the whole log back.
    void keptStatementsGoWithTheirFile()
    {
        SignedIn s;
        auto &p = SnapshotDatabaseProvider::db();
        // Writes through track(), the path that uses kept statements, and not by plain SQL. The
        // category 5 and type 2 given here are what the papersOfType(5, 2) reads below look for.
        auto addPaper = [&](const char *uuid) {
            const Json props{{"uuid", uuid}, {"type", 2}, {"category_id", 5}, {"success", 0}, {"error", 0}};
            QCOMPARE(p.track(Json::array({Json{{"type", "add_paper"}, {"properties", props}}})).applied, 1);
        };
        auto uuids = [](const Reply &r) {
            QStringList out;
            for (const auto &row : r.data)
                out << QString::fromStdString(row.at("uuid").get<std::string>());
            return out.join(',');
        };
        addPaper("seven");
        QCOMPARE(uuids(SnapshotDatabaseService::papersOfType(5, 2)), QString("seven"));
        s.user = 8;
        // A read statement still bound to user 7's file would return "seven" here. The empty
        // answer shows that it was prepared again on the file of user 8.
        QCOMPARE(uuids(SnapshotDatabaseService::papersOfType(5, 2)), QString());
        addPaper("eight");
        QCOMPARE(uuids(SnapshotDatabaseService::paperWithUuid(5, "eight")), QString("eight"));
        s.user = 7;
        QCOMPARE(uuids(SnapshotDatabaseService::papersOfType(5, 2)), QString("seven"));
        // Paper "eight" was written while user 8 was signed in, so finding it now would mean that
        // the write or this read went to the wrong file.
        QCOMPARE(uuids(SnapshotDatabaseService::paperWithUuid(5, "eight")), QString());
        p.quitDatabaseInstance();
        // After the closing, a write comes first, so it is the change record's own statement that
        // has to be made again on the reopened file. The read then lists the later paper first:
        // "again" before "seven".
        addPaper("again");
        QCOMPARE(uuids(SnapshotDatabaseService::papersOfType(5, 2)), QString("again,seven"));

        QStringList statements = SnapshotSchema::createTableStatements();
        // Category and type are set to match the reads, so the row shows up in papersOfType(5, 2)
        // once the file is replaced.
        statements << "INSERT INTO app_user_paper (uuid, user_id, bundle_id, category_id, type, success, error)"
                      " VALUES ('from-service', 7, 'b', 5, 2, 0, 0)";
        p.reBuildDatabaseInstance(gzip(sqliteImage(s.dir.path(), statements)));
        // The download replaces the file whole, so "seven" must be gone; a statement kept from the
        // old handle could still see it.
        QCOMPARE(uuids(SnapshotDatabaseService::paperWithUuid(5, "seven")), QString());
        addPaper("after");
        QCOMPARE(uuids(SnapshotDatabaseService::papersOfType(5, 2)), QString("after,from-service"));

        // A second connection is needed because the check is about locks held by the provider's
        // own one. A TRUNCATE checkpoint must wait for readers, so a kept statement that was
        // stepped but not reset would make the first result column, busy, 1. On success the log is
        // cut to nothing and the second column, its frame count, is 0.
        SqliteDatabase other(p.filePath(), SqliteDatabase::Mode::ReadWrite);
        auto checkpoint = other.prepare("PRAGMA wal_checkpoint(TRUNCATE)");
        QVERIFY(checkpoint.step());
        QCOMPARE(checkpoint.int64(0), std::int64_t(0)); // not busy
        QCOMPARE(checkpoint.int64(1), std::int64_t(0)); // the log is empty
    }

    void reopenedFileIsNotRecreated()
    {
        SignedIn s;
        s.db().exec("INSERT INTO app_user_paper (uuid, user_id, bundle_id) VALUES ('kept', 7, 'b')");
        // Closing forces the next s.db() to open the file from disk. If opening ran the creation
        // steps without regard to what is there, the row would be lost or the statements would
        // fail.
        SnapshotDatabaseProvider::db().quitDatabaseInstance();
        QCOMPARE(scalar(s.db(), "SELECT uuid FROM app_user_paper").toString(), QString("kept"));
    }

    void downloadedVersionZeroGetsIndexesOnly()
    {
        SignedIn s;
        QStringList statements = SnapshotSchema::createTableStatements();
        statements << "INSERT INTO app_user_paper (uuid, user_id, bundle_id) VALUES ('from-service', 7, 'b')";
        // The image has the tables and a row but no index and version 0. Installing it must add
        // the 24 indexes and set version 1 without touching the row.
        SnapshotDatabaseProvider::db().reBuildDatabaseInstance(gzip(sqliteImage(s.dir.path(), statements)));
        // Asks for the handle already open instead of calling s.db(), which would open one itself.
        // This shows that the replacement leaves the new file open.
        auto *db = SnapshotDatabaseProvider::db().openedDatabase();
        QVERIFY(db);
        QCOMPARE(names(*db, "index").size(), 24);
        QCOMPARE(scalar(*db, "PRAGMA user_version").toInt(), 1);
        QCOMPARE(scalar(*db, "SELECT uuid FROM app_user_paper").toString(), QString("from-service"));
        QVERIFY(!QFile::exists(db->path() + ".download"));
    }

    // A file in place whose version is still 0 (a download renamed into place by a process that
    // stopped before it wrote the version) opens with its rows, every time.
    void aFileOfVersionZeroOpensWithItsRows_data()
    {
        QTest::addColumn<bool>("complete");
        QTest::newRow("the service's copy: tables only") << false;
        QTest::newRow("a complete snapshot set back to version 0") << true;
    }
    void aFileOfVersionZeroOpensWithItsRows()
    {
        QFETCH(bool, complete);
        SignedIn s;
        auto &p = SnapshotDatabaseProvider::db();
        const QString row = "INSERT INTO app_user_result (uuid, user_id, topic_id, data_id, bundle_id, category_id, result)"
                            " VALUES ('kept', 7, 50, 5, 'b', 3, 0)";
        if (complete) {
            s.db().exec(row);
            p.quitDatabaseInstance();
            // The file keeps its indexes, triggers and counts, and only the version goes back to
            // 0. Opening must therefore cope with objects that already exist, not just add missing
            // ones. The provider's handle is closed first, and this temporary connection ends with
            // the statement.
            SqliteDatabase(p.filePath(), SqliteDatabase::Mode::ReadWrite).exec("PRAGMA user_version = 0");
        } else {
            // Nothing has opened the database yet in this case, so the directory may not exist.
            // The QFile is closed at the end of this block, which writes out its buffer before
            // s.db() reads the file.
            QDir().mkpath(QFileInfo(p.filePath()).absolutePath());
            QFile f(p.filePath());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(sqliteImage(s.dir.path(), QStringList(SnapshotSchema::createTableStatements()) << row));
        }
        // The first opening brings the file up to version 1; the second shows that the result was
        // stored and that opening it again changes nothing.
        for (int opening = 0; opening < 2; ++opening) {
            auto &db = s.db();
            QCOMPARE(scalar(db, "SELECT uuid FROM app_user_result").toString(), QString("kept"));
            QCOMPARE(scalar(db, "PRAGMA user_version").toInt(), 1);
            QCOMPARE(names(db, "index").size(), qsizetype(SnapshotSchema::indexes().size()));
            QVERIFY(p.keepsAnswerCounts());
            // The one answer for topic 50 must count once. In the complete case the count was
            // already there before the version was set back, so a rebuild that added to it would
            // give 2.
            QCOMPARE(scalar(db, "SELECT com FROM local_answer_counts WHERE topic_id = 50").toInt(), 1);
            p.quitDatabaseInstance();
        }
    }

    // The downloaded copy takes the file's name only with its indexes and version written.
    void aDownloadIsPutInPlaceWithItsVersion()
    {
        SignedIn s;
        auto &p = SnapshotDatabaseProvider::db();
        QString inPlace;
        // The hook is called with the name of the stage reached. At "replaced" the file is read
        // through a separate read-only connection, so the text records what is on disk at that
        // moment and not what later steps add.
        p.setBackgroundHook([&](const char *stage) {
            if (QByteArray(stage) != "replaced")
                return;
            SqliteDatabase onDisk(p.filePath(), SqliteDatabase::Mode::ReadOnly);
            inPlace = QString("version %1, %2 indexes, %3")
                          .arg(scalar(onDisk, "PRAGMA user_version").toInt())
                          .arg(names(onDisk, "index").size())
                          .arg(scalar(onDisk, "SELECT uuid FROM app_user_paper").toString());
        });
        QStringList statements = SnapshotSchema::createTableStatements();
        statements << "INSERT INTO app_user_paper (uuid, user_id, bundle_id) VALUES ('from-service', 7, 'b')";
        p.reBuildDatabaseInstance(gzip(sqliteImage(s.dir.path(), statements)));
        // The hook holds references to locals of this test, while the provider lives on, so it
        // must be removed before the test returns.
        p.setBackgroundHook({});
        // If the stage was never reported, inPlace is still empty and this comparison fails, so
        // the test can't pass without the hook having run.
        QCOMPARE(inPlace, QString("version 1, %1 indexes, from-service").arg(SnapshotSchema::indexes().size()));
    }

    void downloadedVersionOneOpensUnchanged()
    {
        SignedIn s;
        QStringList statements = SnapshotSchema::createTableStatements();
        statements << "PRAGMA user_version = 1";
        SnapshotDatabaseProvider::db().reBuildDatabaseInstance(gzip(sqliteImage(s.dir.path(), statements)));
        // Version 1 means the file is taken as already set up: with no indexes in it, none are
        // added. Compare the version 0 download above, which ends with all 24.
        QCOMPARE(names(s.db(), "index").size(), 0);
    }

    // Files made while three answer indexes had one column each, and before the history counts'
    // index was added: opening one (or installing one downloaded) makes those three again with
    // their columns now and the missing one, keeps every row, and leaves the file with the schema
    // a new file gets.
    void oldIndexesAreMadeAgain_data()
    {
        QTest::addColumn<bool>("downloaded");
        QTest::newRow("own file, version 1") << false;
        QTest::newRow("downloaded file, version 0") << true;
    }
    void oldIndexesAreMadeAgain()
    {
        QFETCH(bool, downloaded);
        SignedIn s;
        QStringList statements = SnapshotSchema::createTableStatements();
        statements << SnapshotSchema::createIndexStatements();
        // Starts from the full current schema and turns it back: four indexes become single-column
        // ones under the same names, and the history day index is dropped. As the names don't
        // change, checking only that an index exists would not find the old ones.
        statements << "DROP INDEX idx_app_user_result_paper" << "CREATE INDEX idx_app_user_result_paper ON app_user_result(paper_id)"
                   << "DROP INDEX idx_app_user_result_chapter"
                   << "CREATE INDEX idx_app_user_result_chapter ON app_user_result(chapter_id)"
                   << "DROP INDEX idx_app_user_result_category"
                   << "CREATE INDEX idx_app_user_result_category ON app_user_result(category_id)"
                   << "DROP INDEX idx_app_user_result_topic" << "CREATE INDEX idx_app_user_result_topic ON app_user_result(topic_id)"
                   << "DROP INDEX idx_app_user_result_history_day"
                   << "INSERT INTO app_user_result (uuid, user_id, topic_id, data_id, bundle_id, chapter_id, category_id,"
                      " paper_type, result) VALUES ('r1', 7, 50, 10, 'b', 900, 9001, 2, 1), ('r1', 7, 51, 11, 'b', 900, 9001, 2, 0),"
                      " ('r2', 7, 50, 10, 'b', 900, 9001, 2, 0)";
        // Without this line the image keeps version 0, which is the downloaded case. The two cases
        // thus reach the index repair by different ways: one by opening a file in place, the other
        // by installing a download.
        if (!downloaded)
            statements << "PRAGMA user_version = 1";
        const QByteArray image = sqliteImage(s.dir.path(), statements);
        if (downloaded) {
            SnapshotDatabaseProvider::db().reBuildDatabaseInstance(gzip(image));
        } else {
            QFile f(SnapshotDatabaseProvider::db().filePath());
            QDir().mkpath(QFileInfo(f).absolutePath());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(image);
        }
        auto &db = s.db();
        QCOMPARE(scalar(db, "SELECT group_concat(name, ',') FROM pragma_index_info('idx_app_user_result_chapter')").toString(),
                 QString("chapter_id,id,paper_type,is_history,deleted_at,parent_id,type,result"));
        QCOMPARE(scalar(db, "SELECT group_concat(name, ',') FROM pragma_index_info('idx_app_user_result_topic')").toString(),
                 QString("topic_id,id,category_id,deleted_at,is_history,paper_type,parent_id,result"));
        QCOMPARE(scalar(db, "SELECT group_concat(name, ',') FROM pragma_index_info('idx_app_user_result_history_day')").toString(),
                 QString("category_id,paper_type,is_history,parent_id,deleted_at,result,created_at"));
        // The three rows of the old file, as uuid, topic and result. Two of them share the uuid
        // r1, which the unique key allows because their data ids are 10 and 11.
        QCOMPARE(scalar(db, "SELECT group_concat(uuid || ':' || topic_id || ':' || result, ',') FROM app_user_result").toString(),
                 QString("r1:50:1,r1:51:0,r2:50:0"));
        // Sorted by type and name, not by rowid as names() does, because indexes that were made
        // again come later in the table than in a new file. The SQL text is included, so a
        // difference in columns shows as well.
        auto schema = [](SqliteDatabase &file) {
            QStringList out;
            auto st = file.prepare("SELECT type || ' ' || name || ' ' || ifnull(sql, '') FROM sqlite_master"
                                   " WHERE name NOT LIKE 'sqlite_%' ORDER BY type, name");
            while (st.step())
                out << st.text(0);
            return out;
        };
        // Taken before the user changes, since db refers to the handle of user 7, which must not
        // be used once another user's file is opened.
        const QStringList upgraded = schema(db);
        s.user = 8; // a new user's new file
        QCOMPARE(upgraded, schema(s.db()));
        // 4 tables, 3 triggers and 24 indexes make 31, so the equality above can't hold merely
        // because both lists are short.
        QCOMPARE(upgraded.size(), 31);
    }

    void badDownloadKeepsOldSnapshot_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("not gzip") << 0;
        QTest::newRow("truncated gzip") << 1;
        QTest::newRow("gzip of an error page") << 2;
        QTest::newRow("snapshot without a column") << 3;
        QTest::newRow("damaged database") << 4;
        QTest::newRow("empty body") << 5;
    }
    // Each kind must be refused at a different depth: unpacking, recognising a database, comparing
    // columns, reading damaged pages. In all cases the old snapshot has to stay open and
    // unchanged.
    void badDownloadKeepsOldSnapshot()
    {
        QFETCH(int, kind);
        SignedIn s;
        auto &p = SnapshotDatabaseProvider::db();
        s.db().exec("INSERT INTO app_user_paper (uuid, user_id, bundle_id) VALUES ('old', 7, 'b')");
        // Keeps the address of the open handle. Finding the same one after the failure shows that
        // the download was refused without the old database being swapped out.
        auto *before = p.openedDatabase();

        QByteArray good = sqliteImage(s.dir.path(), SnapshotSchema::createTableStatements());
        QByteArray bytes;
        switch (kind) {
        case 0: bytes = "<html>502 Bad Gateway</html>"; break;
        // Cutting the stream at 200 bytes loses its end, with the checksum and length, so the
        // unpacker must notice that the data is incomplete.
        case 1: bytes = gzip(good).left(200); break;
        case 2: bytes = gzip("<html>502 Bad Gateway</html>"); break;
        case 3: {
            QStringList st = SnapshotSchema::createTableStatements();
            // The result is valid gzip and a valid database, so only a check of the columns can
            // refuse it. The text must match the CREATE statement exactly: if it is reworded
            // there, nothing is removed here and the expected exception no longer comes.
            st[2].replace("rand_map TEXT, ", "");
            bytes = gzip(sqliteImage(s.dir.path(), st));
            break;
        }
        case 4: {
            QByteArray broken = good;
            // The SQLite header is the first 100 bytes and stays whole, so the file still passes
            // for a database. From there on bytes 100, 107, 114 and so forth are overwritten,
            // which damages the pages behind it.
            for (qsizetype i = 100; i < broken.size(); i += 7)
                broken[i] = char(0x5a);
            bytes = gzip(broken);
            break;
        }
        default: break;
        }
        QVERIFY_THROWS_EXCEPTION(SnapshotError, p.reBuildDatabaseInstance(bytes));
        QCOMPARE(p.openedDatabase(), before);
        QCOMPARE(scalar(s.db(), "SELECT uuid FROM app_user_paper").toString(), QString("old"));
        QVERIFY(!QFile::exists(s.db().path() + ".download"));
        // Closing and opening again reads the file at its path, which shows that the file on disk
        // was kept too, and not just the handle in memory.
        p.quitDatabaseInstance();
        QCOMPARE(scalar(s.db(), "SELECT count(*) FROM app_user_paper").toInt(), 1);
    }

    void downloadReplacesUnsyncedFileWhole()
    {
        SignedIn s;
        auto &p = SnapshotDatabaseProvider::db();
        s.db().exec("INSERT INTO app_user_paper (uuid, user_id, bundle_id) VALUES ('old', 7, 'b')");
        QStringList statements = SnapshotSchema::createTableStatements();
        statements << "INSERT INTO app_user_paper (uuid, user_id, bundle_id) VALUES ('new', 7, 'b')";
        const QByteArray image = sqliteImage(s.dir.path(), statements);
        // Two gzip members, as a service may stream them.
        const qsizetype half = image.size() / 2;
        // Gzip allows members to be joined end to end, and the output is their contents in order.
        // An unpacker that stops after the first member would yield half a database.
        p.reBuildDatabaseInstance(gzip(image.left(half)) + gzip(image.mid(half)));
        // Only "new" remains: the local row "old" is neither merged in nor carried over, even
        // though nothing has sent it anywhere.
        QCOMPARE(scalar(s.db(), "SELECT group_concat(uuid) FROM app_user_paper").toString(), QString("new"));
        QVERIFY(!QFile::exists(s.db().path() + "-journal"));
    }
};

// Provides main() with a QCoreApplication and no GUI, so the tests run without a display. The moc
// file included after it is needed because the Q_OBJECT class is declared in a source file and not
// in a header.
QTEST_GUILESS_MAIN(TestSnapshotSchema)
#include "tst_snapshot_schema.moc"
