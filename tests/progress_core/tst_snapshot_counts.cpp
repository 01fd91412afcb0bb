// The answer counts per question that the snapshot keeps beside its answers: after every kind of
// write they equal the answer table's GROUP BY, and a file without them gets them at opening.
#include "snapshot_fixture.h"
#include "await_task.h"

#include "progress/snapshot/snapshot_schema.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace testsupport;

namespace {

// Four answers: question 100 twice in category 5 (one wrong), 101 once there (wrong), 100 once
// in category 6 (right).
const char kAnswers[] =
    "INSERT INTO app_user_result (uuid, user_id, topic_id, data_id, bundle_id, category_id, result) VALUES"
    " ('a', 7, 100, 1000, 'b', 5, 1), ('b', 7, 100, 1001, 'b', 5, 0), ('c', 7, 101, 1002, 'b', 5, 0),"
    " ('d', 7, 100, 1003, 'b', 6, 1)";

// category|question (its type)|answers|wrong, a key a line, as the statement returns them.
QString countLines(SqliteStatement &st)
{
    // Runs the statement to its end and expects five columns in this order: category, question,
    // the question's type, answers, wrong. The type is printed because a byte string X'3130' and
    // the integer 10 would otherwise give the same text.
    QStringList out;
    while (st.step())
        out << QStringLiteral("%1|%2 (%3)|%4|%5")
                   .arg(st.value(0).toString(), st.value(1).toString(), st.text(2))
                   .arg(st.int64(3))
                   .arg(st.int64(4));
    return out.join('\n');
}

// The kept counts, in the table's order.
QString keptCounts(SqliteDatabase &db)
{
    // There is no ORDER BY on purpose of the comparison: the lines are matched as they come, so
    // the order of the keys is checked together with the numbers.
    auto st = db.prepare("SELECT category_id, topic_id, typeof(topic_id), com, wrong FROM local_answer_counts");
    return countLines(st);
}

// The same lines counted from the answers, by the grouping the counts stand for.
QString groupedCounts(SqliteDatabase &db)
{
    // Soft-deleted answers and answers without a category are left out. A NULL result falls into
    // the ELSE branch, so such an answer is counted but not as wrong.
    auto st = db.prepare("SELECT category_id, topic_id, typeof(topic_id), count(1),"
                         " SUM(CASE WHEN result = 0 THEN 1 ELSE 0 END) FROM app_user_result"
                         " WHERE deleted_at IS NULL AND category_id IS NOT NULL GROUP BY category_id, topic_id");
    return countLines(st);
}

// Builds one answer row as the sync receives it. The data argument fills both id and data_id, the
// category is fixed at 5, and the default deletedAt becomes a JSON null, meaning a live row.
Json pulled(const char *uuid, qint64 topic, qint64 data, int result, const Json &deletedAt = nullptr)
{
    return Json{{"id", data},         {"uuid", uuid},        {"user_id", 7},     {"topic_id", topic},
                {"data_id", data},    {"bundle_id", "b"},    {"category_id", 5}, {"result", result},
                {"is_history", 1},    {"paper_type", 2},     {"deleted_at", deletedAt}};
}

// Wraps the rows under their table's name, the shape handed to incrementalSync.
Json pull(Json rows) { return Json{{"app_user_result", std::move(rows)}}; }

// Builds a change record for track. Unlike a pulled row it carries no user and no bundle, which is
// why the change record case sets the bundle on the fixture first.
Json addResult(const char *uuid, qint64 topic, qint64 data, int result)
{
    return Json{{"type", "add_result"},
                {"properties", Json{{"uuid", uuid}, {"topic_id", topic}, {"data_id", data}, {"category_id", 5},
                                    {"result", result}, {"is_history", 1}, {"paper_type", 2}}}};
}

// An SQLite file made by the given statements, at path.
void writeFile(const QString &path, const QStringList &statements)
{
    // SQLite creates a missing file but not a missing directory, so the directory is made first.
    // An earlier file is removed so that the statements start from an empty database.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);
    SqliteDatabase db(path);
    for (const QString &sql : statements)
        db.exec(sql);
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

} // namespace

// Checks the kept counts in two ways after each write: against literal lines, and against the
// GROUP BY of the answers. The literal lines catch a mistake that both queries would share, and
// the grouping catches counts that drift from the answers. Each test function builds its own
// SignedIn fixture, so the rows of a table do not build on one another.
class TestSnapshotCounts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { useShanghaiTime(); }

    // Statements run on the four answers; the counts after them, literally, and equal to the
    // GROUP BY of the answers.
    void statementsKeepTheCounts_data()
    {
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<QString>("expected");
        // Question 100 in category 5 has 'a' (right) and 'b' (wrong), so 2|1; question 101 has
        // only 'c' (wrong), so 1|1; question 100 in category 6 has only 'd' (right), so 1|0.
        const QString four = "5|100 (integer)|2|1\n5|101 (integer)|1|1\n6|100 (integer)|1|0";
        QTest::newRow("inserts") << QStringList() << four;
        // The deleted 'b' was wrong, so both numbers drop: 2|1 becomes 1|0.
        QTest::newRow("one of two answers deleted") << QStringList{"DELETE FROM app_user_result WHERE uuid = 'b'"}
                                                   << "5|100 (integer)|1|0\n5|101 (integer)|1|1\n6|100 (integer)|1|0";
        // A key whose last answer goes has to vanish, because the grouping has no line with zero
        // answers.
        QTest::newRow("a question's last answer deleted") << QStringList{"DELETE FROM app_user_result WHERE uuid = 'c'"}
                                                         << "5|100 (integer)|2|1\n6|100 (integer)|1|0";
        QTest::newRow("everything deleted") << QStringList{"DELETE FROM app_user_result"} << "";
        // 'a' was right and 'c' wrong: 5|100 goes from 2|1 to 1|1, and 5|101 disappears with its
        // only live answer.
        QTest::newRow("soft-deleted")
            << QStringList{"UPDATE app_user_result SET deleted_at = '2024-03-08 09:00:00' WHERE uuid IN ('a', 'c')"}
            << "5|100 (integer)|1|1\n6|100 (integer)|1|0";
        // Clearing the stamp of 'c' has to bring back the key 5|101, which had disappeared when
        // its only answer was soft-deleted.
        QTest::newRow("soft delete cleared")
            << QStringList{"UPDATE app_user_result SET deleted_at = '2024-03-08 09:00:00' WHERE uuid IN ('a', 'c')",
                           "UPDATE app_user_result SET deleted_at = NULL WHERE uuid = 'c'"}
            << "5|100 (integer)|1|1\n5|101 (integer)|1|1\n6|100 (integer)|1|0";
        // The second update changes deleted_at from one stamp to another. The answer already left
        // the counts with the first, so 5|100 must stay at 1|0 and not be lowered again.
        QTest::newRow("soft deleted again, another stamp")
            << QStringList{"UPDATE app_user_result SET deleted_at = '2024-03-08 09:00:00' WHERE uuid = 'b'",
                           "UPDATE app_user_result SET deleted_at = '2024-03-09 09:00:00' WHERE uuid = 'b'"}
            << "5|100 (integer)|1|0\n5|101 (integer)|1|1\n6|100 (integer)|1|0";
        // Deleting a row that is already soft-deleted must change nothing, since it was taken out
        // of the counts when it was stamped.
        QTest::newRow("soft-deleted row deleted")
            << QStringList{"UPDATE app_user_result SET deleted_at = '2024-03-08 09:00:00' WHERE uuid = 'b'",
                           "DELETE FROM app_user_result WHERE uuid = 'b'"}
            << "5|100 (integer)|1|0\n5|101 (integer)|1|1\n6|100 (integer)|1|0";
        // An answer that arrives soft-deleted never counts, so no line for question 102 may
        // appear.
        QTest::newRow("inserted soft-deleted")
            << QStringList{"INSERT INTO app_user_result (uuid, user_id, topic_id, data_id, bundle_id, category_id, result,"
                           " deleted_at) VALUES ('e', 7, 102, 1004, 'b', 5, 0, '2024-03-08 09:00:00')"}
            << four;
        // 'a' turning wrong lifts 5|100 from one wrong to two, and 'c' turning right lowers 5|101
        // to none. 'd' with a NULL result still counts as an answer but not as a wrong one, so
        // 6|100 stays 1|0.
        QTest::newRow("results changed")
            << QStringList{"UPDATE app_user_result SET result = 0 WHERE uuid = 'a'",
                           "UPDATE app_user_result SET result = 1 WHERE uuid = 'c'",
                           "UPDATE app_user_result SET result = NULL WHERE uuid = 'd'"}
            << "5|100 (integer)|2|2\n5|101 (integer)|1|0\n6|100 (integer)|1|0";
        // One statement touches three rows, but 'b' and 'c' were wrong already; only 'a' adds a
        // wrong answer, giving 2|2 for question 100.
        QTest::newRow("every result of a category at once")
            << QStringList{"UPDATE app_user_result SET result = 0 WHERE category_id = 5"}
            << "5|100 (integer)|2|2\n5|101 (integer)|1|1\n6|100 (integer)|1|0";
        // 'b' takes its wrong answer along to question 101, making it 2|2. Then 'a' leaves
        // question 100 empty, so that key goes and 99 appears in its place in the order.
        QTest::newRow("question changed")
            << QStringList{"UPDATE app_user_result SET topic_id = 101 WHERE uuid = 'b'",
                           "UPDATE app_user_result SET topic_id = 99 WHERE uuid = 'a'"}
            << "5|99 (integer)|1|0\n5|101 (integer)|2|2\n6|100 (integer)|1|0";
        // 'b' moves to category 6 and makes 6|100 2|1. 'c' without a category leaves the counts
        // altogether, and no key with a null category is kept.
        QTest::newRow("category changed, and made null")
            << QStringList{"UPDATE app_user_result SET category_id = 6 WHERE uuid = 'b'",
                           "UPDATE app_user_result SET category_id = NULL WHERE uuid = 'c'"}
            << "5|100 (integer)|1|0\n6|100 (integer)|2|1";
        // The old key has to be lowered by the old result and the new key raised by the new one:
        // 'c' leaves 5|101 as wrong and arrives at 6|101 as right.
        QTest::newRow("key and result changed together")
            << QStringList{"UPDATE app_user_result SET category_id = 6, topic_id = 101, result = 1 WHERE uuid = 'c'"}
            << "5|100 (integer)|2|1\n6|100 (integer)|1|0\n6|101 (integer)|1|0";
        // None of these columns is part of a key, of the result or of the soft delete, so the
        // lines stay as they were.
        QTest::newRow("other columns changed")
            << QStringList{"UPDATE app_user_result SET is_history = 0, is_error = 1, uuid = 'z' WHERE uuid = 'a'"} << four;
        // The new row collides with the stored 'b' and takes its place. SQLite fires delete
        // triggers for rows removed by REPLACE only when recursive triggers are on, so the old
        // row's share does not leave the counts by itself. Here it must: 5|100 drops from 2|1 to
        // 1|0 while 5|102 appears.
        QTest::newRow("answer replaced")
            << QStringList{"INSERT OR REPLACE INTO app_user_result (uuid, user_id, topic_id, data_id, bundle_id, category_id,"
                           " result) VALUES ('b', 7, 102, 1001, 'b', 5, 1)"}
            << "5|100 (integer)|1|0\n5|101 (integer)|1|1\n5|102 (integer)|1|0\n6|100 (integer)|1|0";
        // Question ids the column's affinity cannot make integers keep their kind, and sort as the
        // grouping does: numbers by value, then texts, then byte strings.
        QTest::newRow("text, real and byte-string question ids")
            << QStringList{"INSERT INTO app_user_result (uuid, user_id, topic_id, data_id, bundle_id, category_id, result)"
                           " VALUES ('e', 7, 'x9', 1, 'b', 5, 0), ('f', 7, '12', 2, 'b', 5, 1), ('g', 7, 100.5, 3, 'b', 5, 0),"
                           " ('h', 7, X'3130', 4, 'b', 5, 1), ('i', 7, 'X9', 5, 'b', 5, 1), ('j', 7, 'x9', 6, 'b', 5, 1)",
                           "UPDATE app_user_result SET topic_id = 'x9' WHERE uuid = 'c'"}
            << "5|12 (integer)|1|0\n5|100 (integer)|2|1\n5|100.5 (real)|1|1\n5|X9 (text)|1|0\n5|x9 (text)|3|2\n"
               "5|10 (blob)|1|0\n6|100 (integer)|1|0";
    }
    // Inserts the four answers, runs the row's statements in order and compares only at the end,
    // so a row with two statements also checks that the second starts from correct counts.
    void statementsKeepTheCounts()
    {
        QFETCH(QStringList, statements);
        QFETCH(QString, expected);
        SignedIn s;
        auto &db = s.db();
        // Asserted first, so that a setup that failed is reported as such and not as a wrong count
        // further down.
        QVERIFY(SnapshotDatabaseProvider::db().keepsAnswerCounts());
        db.exec(kAnswers);
        for (const QString &sql : statements)
            db.exec(sql);
        QCOMPARE(keptCounts(db), expected);
        QCOMPARE(keptCounts(db), groupedCounts(db));
    }

    // The application's writers: the sync's upsert of pulled rows, change records meeting stored
    // answers, clearing the history.
    void writersKeepTheCounts_data()
    {
        // The number picks a case of the switch in writersKeepTheCounts, and each case starts
        // again from the four answers.
        QTest::addColumn<int>("writer");
        QTest::addColumn<QString>("expected");
        QTest::newRow("pulled rows, new") << 0 << "5|100 (integer)|2|1\n5|101 (integer)|1|1\n5|102 (integer)|1|0\n"
                                                  "6|100 (integer)|1|0";
        // 'a' leaves question 100 with only the wrong 'b', so 1|1, and joins 'c' at question 101,
        // so 2|2. 'c' is pulled unchanged and must not be counted a second time.
        QTest::newRow("pulled rows meeting stored ones") << 1 << "5|100 (integer)|1|1\n5|101 (integer)|2|2\n"
                                                                 "6|100 (integer)|1|0";
        // Only 'b' is left of category 5: question 100 has one wrong answer, and question 101 has
        // no live answer and so no line.
        QTest::newRow("pulled rows soft-deleting stored ones") << 2 << "5|100 (integer)|1|1\n6|100 (integer)|1|0";
        QTest::newRow("change records") << 3 << "5|100 (integer)|2|2\n5|101 (integer)|1|1\n5|103 (integer)|1|0\n"
                                                "6|100 (integer)|1|0";
        // Clearing changes is_history, which the counts do not look at, so the expected lines are
        // those of the untouched answers.
        QTest::newRow("history cleared") << 4 << "5|100 (integer)|2|1\n5|101 (integer)|1|1\n6|100 (integer)|1|0";
    }
    void writersKeepTheCounts()
    {
        QFETCH(int, writer);
        QFETCH(QString, expected);
        SignedIn s;
        auto &p = SnapshotDatabaseProvider::db();
        auto &db = s.db();
        db.exec(kAnswers);
        switch (writer) {
        case 0:
            p.incrementalSync(pull(Json::array({pulled("e", 102, 1004, 1)})));
            break;
        case 1: // 'a' moves to question 101 and turns wrong; 'c' is pulled as it is stored
            p.incrementalSync(pull(Json::array({pulled("a", 101, 1000, 0), pulled("c", 101, 1002, 0)})));
            break;
        case 2:
            p.incrementalSync(pull(Json::array({pulled("a", 100, 1000, 1, "2024-03-08 09:00:00"),
                                                pulled("c", 101, 1002, 0, "2024-03-08 09:00:00")})));
            break;
        case 3: // 'a' answered again, wrong this time, and a new answer of 103
            s.bundle = "b"; // the bundle the four answers were written under
            // Both records have to be applied: the one that meets the stored 'a' and the one that
            // adds 'e'.
            QCOMPARE(p.track(Json::array({addResult("a", 100, 1000, 0), addResult("e", 103, 1005, 1)})).applied, 2);
            break;
        case 4:
            QVERIFY(testsupport::awaitTask(SnapshotDatabaseService::hisResultWithCategoryId(Json{{"category_id", 5}})).ok());
            // The counts are expected to stay the same here, so this check is what proves that the
            // clearing wrote something: the three answers of category 5 are out of the history.
            QCOMPARE(scalar(db, "SELECT count(*) FROM app_user_result WHERE is_history = 0").toInt(), 3);
            break;
        }
        // Splitting into lines lets a failure point to the first line that differs instead of
        // printing two long texts.
        QCOMPARE(keptCounts(db).split('\n'), expected.split('\n'));
        QCOMPARE(keptCounts(db), groupedCounts(db));
    }

    // A file without the counts (or with a part of them gone) gets them at opening, filled from
    // its answers, whether it is the user's own or one the service sent.
    void fileWithoutCountsGetsThem_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("own file made before the counts") << 0;
        QTest::newRow("downloaded file") << 1;
        QTest::newRow("own file that lost a trigger") << 2;
        QTest::newRow("own file with another table of the name") << 3;
    }
    // Prepares a file in one of four states, lets the provider open it, and checks the counts
    // right after opening, after one more write, and against the schema of a new file.
    void fileWithoutCountsGetsThem()
    {
        QFETCH(int, kind);
        SignedIn s;
        auto &p = SnapshotDatabaseProvider::db();
        // Tables, indexes and answers, but nothing that keeps counts. Kinds 0 and 1 use this list
        // without adding count objects.
        QStringList statements = SnapshotSchema::createTableStatements();
        statements << SnapshotSchema::createIndexStatements() << kAnswers;
        if (kind == 2) {
            // With the update trigger dropped, the change to 'a' goes unnoticed, so the stored
            // counts cannot match the answers. Putting the trigger back is not enough to pass; the
            // counts have to be filled again.
            statements << SnapshotSchema::answerCountStatements()
                       << "DROP TRIGGER local_answer_counts_update"
                       << "UPDATE app_user_result SET result = 0, topic_id = 102 WHERE uuid = 'a'";
        } else if (kind == 3) {
            // The name is taken by a table of another shape, holding a made-up line of 9 answers.
            // Neither its columns nor its content may survive the opening.
            statements << "CREATE TABLE local_answer_counts (category_id INTEGER, topic_id TEXT, com, wrong)"
                       << "INSERT INTO local_answer_counts VALUES (5, '100', 9, 9)";
        }
        // The downloaded file stays at SQLite's default user_version of 0, so the counts have to
        // be added to a file with that value as well as to one with 1.
        if (kind != 1)
            statements << "PRAGMA user_version = 1";
        // The downloaded kind is built at a path of its own and handed over as compressed bytes.
        // The other kinds are written straight to the place the provider opens.
        if (kind == 1) {
            const QString made = s.dir.filePath("made.db");
            writeFile(made, statements);
            p.reBuildDatabaseInstance(gzip(fileBytes(made)));
        } else {
            // The file has to be in place before s.db() is called below, since it is the opening
            // that adds the counts.
            writeFile(p.filePath(), statements);
        }
        auto &db = s.db();
        QVERIFY(p.keepsAnswerCounts());
        // For kind 2, 'a' was moved to question 102 and made wrong, so question 100 keeps only 'b'
        // and 102 gets a line of its own.
        const QString expected = kind == 2 ? "5|100 (integer)|1|1\n5|101 (integer)|1|1\n5|102 (integer)|1|1\n6|100 (integer)|1|0"
                                           : "5|100 (integer)|2|1\n5|101 (integer)|1|1\n6|100 (integer)|1|0";
        QCOMPARE(keptCounts(db), expected);
        // Kept from now on, and the file's counts are those a new file has.
        db.exec("DELETE FROM app_user_result WHERE uuid = 'd'");
        QCOMPARE(keptCounts(db), groupedCounts(db));
        // Lists the type, name and SQL text of each object whose name starts with
        // local_answer_counts. Comparing the text as well catches a table or trigger that has the
        // right name but another definition.
        auto schema = [](SqliteDatabase &file) {
            QStringList out;
            auto st = file.prepare("SELECT type, name, sql FROM sqlite_master WHERE name LIKE 'local_answer_counts%'"
                                   " ORDER BY name");
            while (st.step())
                out << st.text(0) + ' ' + st.text(1) + ' ' + st.text(2);
            return out;
        };
        // Taken before the user changes, because s.db() then gives the database of user 8, whose
        // new file serves as the model.
        const QStringList opened = schema(db);
        QCOMPARE(opened.size(), 4);
        s.user = 8;
        QCOMPARE(opened, schema(s.db()));
    }

    // Counts that cannot be set up (here a view holds the name) leave the file usable and say so.
    void countsThatCannotBeSetUp()
    {
        SignedIn s;
        auto &p = SnapshotDatabaseProvider::db();
        // A view and a table cannot share a name in SQLite, so the counts table cannot be created
        // while this view exists.
        writeFile(p.filePath(), SnapshotSchema::createTableStatements() + QStringList{
                                    kAnswers, "CREATE VIEW local_answer_counts AS SELECT 1 AS category_id",
                                    "PRAGMA user_version = 1"});
        auto &db = s.db();
        // Has to follow s.db(), since the flag describes how the opening went.
        QVERIFY(!p.keepsAnswerCounts());
        QCOMPARE(scalar(db, "SELECT count(*) FROM app_user_result").toInt(), 4);
        // The object that holds the name is left alone, not dropped to make room for the counts.
        QCOMPARE(scalar(db, "SELECT type FROM sqlite_master WHERE name = 'local_answer_counts'").toString(), QString("view"));
    }
};

QTEST_GUILESS_MAIN(TestSnapshotCounts)
#include "tst_snapshot_counts.moc"
