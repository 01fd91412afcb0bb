// The snapshot query engine: every filter key, hostile values, select lists, clearing.
#include "snapshot_fixture.h"
#include "progress_wiring.h"
#include "await_task.h"

#include <QCoro/QCoroTask>

using namespace testsupport;

namespace {

// Answer rows: id, uuid, category, parent, is_error, is_history, type, paper_type, result,
// chapter, paper, topic, data, created_at, deleted_at. "Now" is 2024-03-08 03:00 local.
void seedAnswers(SqliteDatabase &db)
{
    // Row 6 is soft-deleted but otherwise fits many filters, so it would show up wherever the
    // check on deleted_at is lost. Row 4 is the only one already out of the history, and row 5 the
    // only one in category 6, dated exactly one year before today.
    db.exec("INSERT INTO app_user_result "
"        (id, uuid, user_id, bundle_id, category_id, parent_id, is_error, is_history, type, paper_type, result, "
"         chapter_id, paper_id, topic_id, data_id, created_at, deleted_at) VALUES "
"        (1, 'u1', 7, 'b', 5, 0,   1, 1, 0, 2, 0, 10,   NULL, 100, 1000, '2024-03-08 02:00:00', NULL), "
"        (2, 'u1', 7, 'b', 5, 0,   0, 1, 1, 2, 1, 10,   NULL, 101, 1001, '2024-03-07 12:00:00', NULL), "
"        (3, 'u1', 7, 'b', 5, 100, 1, 1, 3, 2, 0, 11,   NULL, 102, 1002, '2024-03-05 09:00:00', NULL), "
"        (4, 'u2', 7, 'b', 5, 0,   1, 0, 3, 3, 0, NULL, 7,    103, 1003, '2024-02-27 09:00:00', NULL), "
"        (5, 'u3', 7, 'b', 6, 0,   0, 1, 4, 8, 1, 12,   NULL, 104, 1004, '2023-03-08 09:00:00', NULL), "
"        (6, 'u3', 7, 'b', 5, 0,   1, 1, 0, 2, 0, 10,   NULL, 105, 1005, '2024-03-08 02:30:00', '2024-03-08 02:40:00')");
}

void seedPapers(SqliteDatabase &db)
{
    // The question_ids cover an array text, NULL, an empty text and a bare list without brackets.
    // Paper 4 has a uuid that reads as a number, paper 3 falls on the last evening of a leap
    // February, and paper 6 is soft-deleted.
    db.exec("INSERT INTO app_user_paper "
"        (id, uuid, user_id, bundle_id, category_id, type, success, error, paper_id, question_ids, created_at, deleted_at) VALUES "
"        (1, 'p1', 7, 'b', 5, 2,  1, 1, NULL, '[4,9]', '2024-03-08 02:00:00', NULL), "
"        (2, 'p2', 7, 'b', 5, 3,  0, 0, 7,    NULL,    '2024-02-10 08:00:00', NULL), "
"        (3, 'p3', 7, 'b', 5, 4,  2, 0, 7,    '',      '2024-02-29 23:00:00', NULL), "
"        (4, '12', 7, 'b', 5, 11, 0, 1, NULL, '1,2',   '2024-03-01 00:00:00', NULL), "
"        (5, 'ab', 7, 'b', 6, 2,  0, 0, NULL, '[1]',   '2024-03-08 01:00:00', NULL), "
"        (6, 'p6', 7, 'b', 5, 2,  0, 0, NULL, NULL,    '2024-03-08 01:00:00', '2024-03-08 01:30:00')");
}

// Takes a copy and sorts it, for checks that care about which rows are answered and not about
// their order.
QList<qint64> sorted(QList<qint64> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

} // namespace

// Runs filters through the snapshot service against small seeded tables and compares the ids that
// come back. Most filter values arrive as JSON text, so numbers, texts and malformed values take
// the same path. Each test function creates its own SignedIn fixture and seeds it, while the clock
// is fixed once for all of them in initTestCase.
class TestSnapshotEngine : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // At 03:00 in Shanghai it is still 19:00 of the previous day in UTC. A date taken in UTC
        // would therefore be 2024-03-07, and the filters for today would choose other rows.
        useShanghaiTime();
        fixClock(fixedNow());
        // A short delay keeps the test whose write is refused from waiting long between attempts.
        testsupport::changeProgressContext([](ProgressContext &c) { c.snapshotRetryDelay = std::chrono::milliseconds(1); });
    }

    // The expected text lists the ids in rising order, and an empty text means that no row may
    // match.
    void answerFilters_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty map: every live row") << "{}" << "1,2,3,4,5";
        QTest::newRow("category") << "{\"category_id\":5}" << "1,2,3,4";
        // Blanks around a number are ignored, so this filters like the number 5.
        QTest::newRow("category as text") << "{\"category_id\":\" 5 \"}" << "1,2,3,4";
        // Here -1 stands for all categories. A null or a text that is not wholly a number has the
        // same effect in the rows below, because the filter is then left out.
        QTest::newRow("category -1") << "{\"category_id\":-1}" << "1,2,3,4,5";
        QTest::newRow("category not a number") << "{\"category_id\":\"abc\"}" << "1,2,3,4,5";
        // The text starts with a digit but is not a number as a whole, so it is not cut down to 5:
        // row 5 of category 6 is in the answer too.
        QTest::newRow("category hostile text") << "{\"category_id\":\"5 OR 1=1\"}" << "1,2,3,4,5";
        QTest::newRow("category null") << "{\"category_id\":null}" << "1,2,3,4,5";
        // Zero is a real value for the parent and leaves out row 3, whose parent is 100. For type
        // and result, zero means no filter.
        QTest::newRow("parent 0") << "{\"parent_id\":0}" << "1,2,4,5";
        QTest::newRow("is_error 1") << "{\"is_error\":1}" << "1,3,4";
        QTest::newRow("is_error 0") << "{\"is_error\":\"0\"}" << "2,5";
        QTest::newRow("is_history 0") << "{\"is_history\":0}" << "4";
        QTest::newRow("type 0 leaves type open") << "{\"type\":0}" << "1,2,3,4,5";
        QTest::newRow("type 3") << "{\"type\":3}" << "3,4";
        // The list form can ask for type 0, which the single type key cannot: row 1 comes back
        // beside 3 and 4.
        QTest::newRow("type_list") << "{\"type_list\":\"0, 3\"}" << "1,3,4";
        QTest::newRow("paper_type") << "{\"paper_type\":2}" << "1,2,3";
        QTest::newRow("paper_type_list") << "{\"paper_type_list\":\"3,8\"}" << "4,5";
        QTest::newRow("uuid") << "{\"uuid\":\" u1 \"}" << "1,2,3";
        // The whole text is compared as one uuid, which no row has.
        QTest::newRow("uuid hostile") << "{\"uuid\":\"u1' OR '1'='1\"}" << "";
        QTest::newRow("result 1") << "{\"result\":1}" << "2,5";
        QTest::newRow("result 0 leaves result open") << "{\"result\":0}" << "1,2,3,4,5";
        // Row 1 was written at 02:00 on the 8th. With the UTC date, the 7th, row 2 would be chosen
        // instead.
        QTest::newRow("today, local date") << "{\"is_today\":true}" << "1";
        QTest::newRow("today as TRUE") << "{\"is_today\":\"TRUE\"}" << "1";
        QTest::newRow("today as 1") << "{\"is_today\":1}" << "1";
        // Unlike the category and the uuid, this value is not trimmed, so a leading blank leaves
        // the filter off.
        QTest::newRow("today with a blank") << "{\"is_today\":\" true\"}" << "1,2,3,4,5";
        QTest::newRow("today as yes") << "{\"is_today\":\"yes\"}" << "1,2,3,4,5";
        // Row 5 lies in week 10 of 2023 and today in week 10 of 2024, so comparing the week number
        // alone would let it in. Rows 1 to 3 fall between Monday 4 March and today.
        QTest::newRow("week of this year only") << "{\"is_week\":true}" << "1,2,3";
        // Seven days back from the 8th is 1 March, so row 4 of 27 February is outside.
        QTest::newRow("last seven days") << "{\"is_day7\":\"1\"}" << "1,2,3";
        // The two conditions are joined with AND, so the narrower one decides.
        QTest::newRow("today and seven days") << "{\"is_today\":true,\"is_day7\":true}" << "1";
        // The value names a column that must be filled; row 4 has no chapter and is left out.
        QTest::newRow("not_empty chapter") << "{\"not_empty\":\"chapter_id\"}" << "1,2,3,5";
        QTest::newRow("not_empty paper") << "{\"not_empty\":\"paper_id\"}" << "4";
        // Empty pieces are skipped and x matches no chapter, which leaves 10 and 11.
        QTest::newRow("chapter pieces") << "{\"chapter_ids\":\" 10 , ,11, x \"}" << "1,2,3";
        // When no piece remains, the filter is left out altogether and does not turn into an empty
        // list that matches nothing.
        QTest::newRow("chapter commas only") << "{\"chapter_ids\":\" , , \"}" << "1,2,3,4,5";
        // This is one piece that is not empty, so the filter stays on and matches nothing, unlike
        // the row of commas above.
        QTest::newRow("chapter hostile") << "{\"chapter_ids\":\"10) OR (1=1\"}" << "";
        QTest::newRow("paper_ids") << "{\"paper_ids\":\"7\"}" << "4";
        QTest::newRow("topic_ids") << "{\"topic_ids\":\"100,104\"}" << "1,5";
        // A bare number is accepted where a list is expected.
        QTest::newRow("data_ids") << "{\"data_ids\":1002}" << "3";
        QTest::newRow("unknown key ignored") << "{\"whatever\":\"1; DROP TABLE app_user_result\"}" << "1,2,3,4,5";
        QTest::newRow("combined") << "{\"category_id\":5,\"parent_id\":0,\"is_error\":1,\"paper_type\":3}" << "4";
    }
    void answerFilters()
    {
        QFETCH(QString, filter);
        QFETCH(QString, expected);
        SignedIn s;
        seedAnswers(s.db());
        Json f = Json::parse(filter.toStdString());
        // Only the id is asked for, since the ids are all that is compared.
        f["fields"] = "id";
        Reply r = SnapshotDatabaseService::getResultWithCategoryId(f);
        QCOMPARE(r.code, 0);
        QCOMPARE(r.msg, QString("ok"));
        QCOMPARE(sorted(ids(r)), parseIds(expected));
        // The table is still there after every hostile value.
        QCOMPARE(scalar(s.db(), "SELECT count(*) FROM app_user_result").toInt(), 6);
    }

    void longIdListsBindAsJson()
    {
        SignedIn s;
        seedAnswers(s.db());
        seedPapers(s.db());
        QStringList many;
        // With 40000 ids, one bound parameter each would pass SQLite's default limit, which is
        // 32766 in newer releases and 999 in older ones. The ids from 200000 to 239999 match
        // nothing; only 101, added below, finds a row, namely row 2.
        for (int i = 0; i < 40000; ++i)
            many << QString::number(200000 + i);
        many << "101" << "x";
        Json f{{"topic_ids", json::s(many.join(','))}, {"fields", "id"}};
        QCOMPARE(ids(SnapshotDatabaseService::getResultWithCategoryId(f)), QList<qint64>({2}));
        Json p{{"category_id", 5}, {"uuids", json::s(many.join(',') + ",p2")}, {"fields", "id"}};
        QCOMPARE(ids(SnapshotDatabaseService::getPaperWithCategoryId(p)), QList<qint64>({2}));
    }

    void rowsKeepColumnOrderAndKinds()
    {
        SignedIn s;
        seedAnswers(s.db());
        // Without fields the full row is returned. This is row 4, which has a paper but no
        // chapter, so one row shows an integer, a null and a text.
        Reply r = SnapshotDatabaseService::getResultWithCategoryId(j("{\"data_ids\":\"1003\"}"));
        QCOMPARE(r.data.size(), size_t(1));
        const Json &row = r.data[0];
        // The keys must keep the order of the columns; sorted by name, bundle_id would come before
        // id.
        QCOMPARE(json::q(row.begin().key()), QString("id"));
        QVERIFY(row.at("paper_id").is_number_integer());
        QVERIFY(row.at("chapter_id").is_null());
        QVERIFY(row.at("uuid").is_string());
    }

    void statisticsSelectLists_data()
    {
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("expected");
        // Rows 1 to 4 are counted, so com is 4, and only row 2 is right, so total is 1. Row 1 is
        // the only one of today and it is wrong, which gives todayTotal 0 and todayWrong 1.
        QTest::newRow("history totals in local time")
            << "count(1) as com,SUM(CASE WHEN result = 1 THEN 1 ELSE 0 END) as total,"
               "SUM(CASE WHEN result = 1 and DATE(now()) = DATE(created_at) THEN 1 ELSE 0 END) AS todayTotal,"
               "SUM(CASE WHEN is_error = 1 and DATE(now()) = DATE(created_at) THEN 1 ELSE 0 END) AS todayWrong"
            << "{\"category_id\":5}" << "{\"com\":4,\"total\":1,\"todayTotal\":0,\"todayWrong\":1}";
        // Parent 0 leaves rows 1, 2 and 4, so com is 3. Rows 1 and 4 are errors, so total is 2.
        // Row 4 of 27 February is outside today, this week and the seven days, which leaves 1 for
        // each of those.
        QTest::newRow("error book counts")
            << "count(DISTINCT topic_id) as com,COUNT(DISTINCT CASE WHEN is_error = 1 THEN topic_id END) AS total,"
               "COUNT(DISTINCT CASE WHEN is_error = 1 AND DATE(now()) = DATE(created_at) THEN topic_id END) AS todayTotal,"
               "COUNT(DISTINCT CASE WHEN is_error = 1 AND DATE_FORMAT(NOW(), '%Y-%W') = DATE_FORMAT(created_at, '%Y-%W') THEN topic_id END) AS weekTotal,"
               "COUNT(DISTINCT CASE WHEN is_error = 1 AND created_at >= DATE_SUB(CURDATE(), INTERVAL 7 DAY) THEN topic_id END) AS day7"
            << "{\"category_id\":5,\"parent_id\":0}" << "{\"com\":3,\"total\":2,\"todayTotal\":1,\"weekTotal\":1,\"day7\":1}";
        // Chapter 10 has the live rows 1 and 2; counting the soft-deleted row 6 would give 3.
        QTest::newRow("grouped by chapter")
            << "count(DISTINCT topic_id) as com,chapter_id" << "{\"group_by\":\"chapter_id\",\"chapter_ids\":\"10\",\"parent_id\":0}"
            << "{\"com\":2,\"chapter_id\":10}";
    }
    void statisticsSelectLists()
    {
        QFETCH(QString, fields);
        QFETCH(QString, filter);
        QFETCH(QString, expected);
        SignedIn s;
        seedAnswers(s.db());
        Json f = Json::parse(filter.toStdString());
        f["fields"] = json::s(fields);
        Reply r = SnapshotDatabaseService::getResultWithCategoryId(f);
        QCOMPARE(r.data.size(), size_t(1));
        // The expected text is parsed and dumped again, so spacing does not matter, but the order
        // and kind of the values do.
        QCOMPARE(QString::fromStdString(r.data[0].dump()), QString::fromStdString(Json::parse(expected.toStdString()).dump()));
    }

    // These keys name columns or expressions and cannot be bound as values, so their text has to
    // be checked before it goes into the statement.
    void textThatWouldBecomeSqlIsChecked_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("fields with a second statement") << "fields" << "topic_id; DROP TABLE app_user_result";
        QTest::newRow("fields with a sub-select") << "fields" << "(SELECT group_concat(name) FROM sqlite_master) AS x";
        QTest::newRow("fields with a function") << "fields" << "load_extension('x')";
        QTest::newRow("fields with a comment") << "fields" << "topic_id -- rest";
        QTest::newRow("fields with an unknown column") << "fields" << "password";
        // A quote that is never closed has to be refused, as it would swallow the rest of the
        // statement.
        QTest::newRow("fields with an open text") << "fields" << "topic_id, 'x";
        QTest::newRow("group_by expression") << "group_by" << "topic_id HAVING 1=1";
        QTest::newRow("group_by unknown") << "group_by" << "sqlite_version()";
        QTest::newRow("not_empty expression") << "not_empty" << "1=1 OR topic_id";
    }
    void textThatWouldBecomeSqlIsChecked()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        SignedIn s;
        seedAnswers(s.db());
        Json f{{json::s(key), json::s(value)}};
        // A refused text throws instead of coming back as a reply with an error code, so callers
        // that pass such text have to expect SqliteError.
        QVERIFY_THROWS_EXCEPTION(SqliteError, SnapshotDatabaseService::getResultWithCategoryId(f));
        // The paper read is tried with fields and group_by only.
        if (key != "not_empty")
            QVERIFY_THROWS_EXCEPTION(SqliteError, SnapshotDatabaseService::getPaperWithCategoryId(f));
        QCOMPARE(scalar(s.db(), "SELECT count(*) FROM app_user_result").toInt(), 6);
    }

    void paperFilters_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("expected"); // in the answered order: newest first
        // For papers a missing category counts as 0, which no seeded paper has. The answer filters
        // differ: there a missing category leaves it open.
        QTest::newRow("empty map: category 0") << "{}" << "";
        // The order follows the id downwards and not created_at: paper 1 has the latest time of
        // the four and still comes last.
        QTest::newRow("category, newest first") << "{\"category_id\":5}" << "4,3,2,1";
        // 12 is matched as text and finds paper 4; ab exists, but in category 6.
        QTest::newRow("uuids stay texts") << "{\"category_id\":5,\"uuids\":\"12, ab\"}" << "4";
        QTest::newRow("uuids hostile") << "{\"category_id\":5,\"uuids\":\"p1') OR ('1'='1\"}" << "";
        QTest::newRow("type") << "{\"category_id\":5,\"type\":\"2\"}" << "1";
        QTest::newRow("type 0 leaves type open") << "{\"category_id\":5,\"type\":0}" << "4,3,2,1";
        QTest::newRow("type in") << "{\"category_id\":5,\"_type_in\":\"3,4\"}" << "3,2";
        QTest::newRow("type not in") << "{\"category_id\":5,\"_type_not_in\":\"2,11\"}" << "3,2";
        // The limit itself is excluded: paper 4 was made at exactly this moment and is not in the
        // answer.
        QTest::newRow("time before") << "{\"category_id\":5,\"_time_before\":\"2024-03-01 00:00:00\"}" << "3,2";
        // The value is compared as text. A quote sorts before the digits, so no stored time is
        // earlier than it.
        QTest::newRow("time before hostile") << "{\"category_id\":5,\"_time_before\":\"' OR 1=1 --\"}" << "";
        // Paper 2 has neither a success nor an error and is left out, while paper 4 is in with a
        // single error and no success.
        QTest::newRow("complete") << "{\"category_id\":5,\"_complete\":true}" << "4,3,1";
        QTest::newRow("paper ids") << "{\"category_id\":5,\"paper_ids\":\"7\"}" << "3,2";
        // Paper 3 was made at 23:00 on 29 February and has to be inside the month, while paper 4
        // at midnight on 1 March has to be outside.
        QTest::newRow("month ends on the 29th") << "{\"category_id\":5,\"_month\":\"2024-02\"}" << "3,2";
        QTest::newRow("date") << "{\"category_id\":5,\"_date\":\"2024-03-01\"}" << "4";
        QTest::newRow("today, local date") << "{\"category_id\":5,\"_today\":\"1\"}" << "1";
        // Zero is a real limit and returns nothing; a text that is not a number sets no limit, as
        // the last row shows.
        QTest::newRow("limit 0") << "{\"category_id\":5,\"limit\":0}" << "";
        QTest::newRow("limit as text") << "{\"category_id\":5,\"limit\":\"2\"}" << "4,3";
        QTest::newRow("limit not a number") << "{\"category_id\":5,\"limit\":\"2; DROP TABLE app_user_paper\"}" << "4,3,2,1";
    }
    void paperFilters()
    {
        QFETCH(QString, filter);
        QFETCH(QString, expected);
        SignedIn s;
        seedPapers(s.db());
        Reply r = SnapshotDatabaseService::getPaperWithCategoryId(Json::parse(filter.toStdString()));
        QCOMPARE(r.code, 0);
        // The ids are compared unsorted, so the order of the answer is tested too.
        QCOMPARE(ids(r), parseIds(expected));
        QCOMPARE(scalar(s.db(), "SELECT count(*) FROM app_user_paper").toInt(), 6);
    }

    // The paper reads kept prepared answer as the filters they stand for.
    void keptPaperReadsAnswerAsTheirFilters_data()
    {
        QTest::addColumn<qint64>("category");
        QTest::addColumn<qint64>("type");   // papersOfType, unless a uuid is given
        QTest::addColumn<QString>("uuid");  // paperWithUuid
        QTest::addColumn<QString>("expected");
        QTest::newRow("one type") << qint64(5) << qint64(2) << "" << "1";
        QTest::newRow("type 0: every type") << qint64(5) << qint64(0) << "" << "4,3,2,1";
        QTest::newRow("another category") << qint64(6) << qint64(2) << "" << "5";
        QTest::newRow("a type without papers") << qint64(5) << qint64(1) << "" << "";
        QTest::newRow("uuid") << qint64(5) << qint64(0) << "p3" << "3";
        QTest::newRow("uuid that reads as a number") << qint64(5) << qint64(0) << "12" << "4";
        QTest::newRow("uuid of a deleted paper") << qint64(5) << qint64(0) << "p6" << "";
        QTest::newRow("uuid of another category") << qint64(5) << qint64(0) << "ab" << "";
        QTest::newRow("uuid hostile") << qint64(5) << qint64(0) << "p1') OR ('1'='1" << "";
    }
    void keptPaperReadsAnswerAsTheirFilters()
    {
        QFETCH(qint64, category);
        QFETCH(qint64, type);
        QFETCH(QString, uuid);
        QFETCH(QString, expected);
        SignedIn s;
        seedPapers(s.db());
        Json filter{{"category_id", category}};
        // Builds the general filter that should give the same answer as the prepared read: by type
        // when no uuid is given, otherwise by uuid with at most one row.
        if (uuid.isEmpty()) {
            filter["type"] = type;
        } else {
            filter["uuids"] = uuid.toStdString();
            filter["limit"] = 1;
        }
        // Twice: the second read runs the statement the first one left prepared.
        for (int round = 0; round < 2; ++round) {
            const Reply kept = uuid.isEmpty() ? SnapshotDatabaseService::papersOfType(category, type)
                                              : SnapshotDatabaseService::paperWithUuid(category, uuid);
            QCOMPARE(kept.code, 0);
            QCOMPARE(ids(kept), parseIds(expected));
            // Comparing the dumped data covers the columns, their order and the normalised
            // question_ids, not only the ids.
            QCOMPARE(QString::fromStdString(kept.data.dump()),
                     QString::fromStdString(SnapshotDatabaseService::getPaperWithCategoryId(filter).data.dump()));
        }
    }

    void paperQuestionIdsAreNormalised()
    {
        SignedIn s;
        seedPapers(s.db());
        QMap<qint64, QString> got;
        // A paper read covers one category at a time, so both are read to collect all five live
        // papers.
        for (qint64 category : {5, 6}) {
            Reply r = SnapshotDatabaseService::getPaperWithCategoryId(Json{{"category_id", category}});
            for (const auto &row : r.data)
                got[row.at("id").get<qint64>()] = QString::fromStdString(row.at("question_ids").dump());
        }
        // The quotes in the dump tell a text from an array: '[4,9]' loses its brackets and becomes
        // the text 4,9.
        QCOMPARE(got.value(1), QString("\"4,9\""));
        QCOMPARE(got.value(2), QString("[]"));
        QCOMPARE(got.value(3), QString("[]"));
        // A list stored without brackets is not taken over; like NULL and the empty text it is
        // answered as an empty array.
        QCOMPARE(got.value(4), QString("[]"));
        QCOMPARE(got.value(5), QString("\"1\""));
        // A select list without question_ids leaves the rows alone.
        Reply r = SnapshotDatabaseService::getPaperWithCategoryId(j("{\"category_id\":5,\"fields\":\"id, uuid\"}"));
        QVERIFY(!r.data[0].contains("question_ids"));
    }

    void favouriteIds()
    {
        SignedIn s;
        // Only 11 qualifies: 12 is soft-deleted and 13 belongs to another category.
        s.db().exec("INSERT INTO app_user_collect (question_id, user_id, bundle_id, category_id, deleted_at) VALUES "
                    "(11, 7, 'b', 5, NULL), (12, 7, 'b', 5, '2024-01-01 00:00:00'), (13, 7, 'b', 6, NULL)");
        Reply r = SnapshotDatabaseService::getCollectQuestionIds(5);
        QCOMPARE(QString::fromStdString(r.data.dump()), QString("[{\"question_id\":11}]"));
    }

    void clearingHistory_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("cleared");
        // When clearing, type 0 is a real filter, unlike in the reads, where it leaves the type
        // open. A value that is not a number does leave it open, as the next row shows.
        QTest::newRow("type 0 is single choice") << "{\"category_id\":5,\"type\":0}" << "1";
        QTest::newRow("type not a number: every type") << "{\"category_id\":5,\"type\":\"x\"}" << "1,2,3";
        QTest::newRow("no type: every type") << "{\"category_id\":5}" << "1,2,3";
        QTest::newRow("paper type and chapters") << "{\"category_id\":5,\"paper_type\":2,\"chapter_ids\":\"11\"}" << "3";
        QTest::newRow("uuid in another category") << "{\"category_id\":6,\"uuid\":\"u1\"}" << "";
        // Topic 104 exists but belongs to category 6, so the category still limits the list to
        // rows 1 and 2.
        QTest::newRow("topic ids") << "{\"category_id\":5,\"topic_ids\":\"100,101,104\"}" << "1,2";
        QTest::newRow("hostile uuid") << "{\"category_id\":5,\"uuid\":\"x' OR '1'='1\"}" << "";
        QTest::newRow("category missing is 0") << "{}" << "";
    }
    void clearingHistory()
    {
        QFETCH(QString, filter);
        QFETCH(QString, cleared);
        SignedIn s;
        seedAnswers(s.db());
        // The clearing is a coroutine and is waited for, so the query below sees its result.
        Reply r = testsupport::awaitTask(SnapshotDatabaseService::hisResultWithCategoryId(Json::parse(filter.toStdString())));
        QCOMPARE(r.code, 0);
        QCOMPARE(QString::fromStdString(r.data.dump()), QString("[]"));
        QList<qint64> got;
        // Row 4 is skipped because it was seeded outside the history and would look cleared in
        // each case. The soft-deleted row 6 is not skipped, so it must stay untouched to pass.
        auto st = s.db().prepare("SELECT id, updated_at FROM app_user_result WHERE is_history = 0 AND id != 4 ORDER BY id");
        while (st.step()) {
            got << st.int64(0);
            // The stamp has to be the fixed clock in local time; in UTC it would read 19:00 of the
            // 7th.
            QCOMPARE(st.text(1), QString("2024-03-08 03:00:00"));
        }
        QCOMPARE(got, parseIds(cleared));
    }

    void clearingThatFailsSaysSo()
    {
        SignedIn s;
        seedAnswers(s.db());
        // The trigger aborts each update of the table, so the clearing cannot succeed however
        // often it is tried.
        s.db().exec("CREATE TRIGGER refuse BEFORE UPDATE ON app_user_result BEGIN SELECT RAISE(ABORT, 'refused'); END");
        Reply r = testsupport::awaitTask(SnapshotDatabaseService::hisResultWithCategoryId(j("{\"category_id\":5}")));
        // The failure arrives as a code in the reply, not as an exception.
        QVERIFY(r.code != 0);
        // Rows 1, 2, 3, 5 and the soft-deleted 6 were in the history at the start, and all five
        // must still be there.
        QCOMPARE(scalar(s.db(), "SELECT count(*) FROM app_user_result WHERE is_history = 1").toInt(), 5);
    }

    void softDeletingPapersOfAType()
    {
        SignedIn s;
        seedPapers(s.db());
        Reply r = SnapshotDatabaseService::delPaperWithCategoryId(j("{\"category_id\":5,\"type\":11}"));
        QCOMPARE(r.code, 0);
        // Paper 6 was deleted in the seed, so paper 4, the only one of type 11, is the one added
        // by this call.
        QCOMPARE(scalar(s.db(), "SELECT group_concat(id) FROM app_user_paper WHERE deleted_at IS NOT NULL").toString(), QString("4,6"));
        // Both columns get the same local time from the fixed clock.
        QCOMPARE(scalar(s.db(), "SELECT deleted_at || '|' || updated_at FROM app_user_paper WHERE id = 4").toString(),
                 QString("2024-03-08 03:00:00|2024-03-08 03:00:00"));
    }
};

QTEST_GUILESS_MAIN(TestSnapshotEngine)
#include "tst_snapshot_engine.moc"
