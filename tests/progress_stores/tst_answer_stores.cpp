// History, results, error book and test points over a small snapshot.
#include "store_fixture.h"
#include "progress_wiring.h"

#include "progress/stores/error_question_database.h"
#include "progress/stores/history_database.h"
#include "progress/stores/result_database.h"

#include <QScopeGuard>
#include <QThread>
#include <condition_variable>
#include <mutex>

using namespace testsupport;

namespace {

// The list keeps the read's order, so a comparison with it checks the sorting as well as the
// choice of rows.
QList<qint64> topicsOf(const QList<History> &list)
{
    QList<qint64> out;
    for (const auto &h : list)
        out << h.topicId;
    return out;
}
// Works for any row type with a topicId; the result and error-book rows go through it.
template <typename T>
QList<qint64> topicIdsOf(const QList<T> &list)
{
    QList<qint64> out;
    for (const auto &h : list)
        out << h.topicId;
    return out;
}

// uuid, category, paper_type, chapter, paper, topic, data, parent, type, result, is_error, history, created.
void seed(SqliteDatabase &db)
{
    // Each row names just what differs from answerRow's defaults: category 5, practice type 2,
    // chapter 10, right, in the history, 7 March 10:00. So 104 is a right top-level answer of 7
    // March. Many counts below are sums over this table, so a changed or added row shifts several
    // tests at once.
    const char *rows[] = {
        "{\"uuid\":\"c1\",\"topic_id\":100,\"data_id\":1000,\"result\":0,\"is_error\":1,\"created_at\":\"2024-03-08 02:00:00\"}",
        "{\"uuid\":\"c2\",\"topic_id\":100,\"data_id\":1000,\"result\":1,\"created_at\":\"2024-03-08 02:30:00\"}",
        "{\"uuid\":\"c1\",\"topic_id\":101,\"data_id\":1001,\"result\":1,\"type\":3,\"created_at\":\"2024-03-06 09:00:00\"}",
        "{\"uuid\":\"c1\",\"topic_id\":104,\"data_id\":1004,\"result\":1,\"type\":6}",
        "{\"uuid\":\"c1\",\"topic_id\":105,\"data_id\":1005,\"parent_id\":104,\"result\":0,\"is_error\":1}",
        "{\"uuid\":\"c1\",\"topic_id\":106,\"data_id\":1006,\"parent_id\":104,\"result\":1}",
        "{\"uuid\":\"c3\",\"chapter_id\":11,\"topic_id\":102,\"data_id\":1002,\"result\":0,\"is_error\":1,\"created_at\":\"2024-02-20 09:00:00\"}",
        "{\"uuid\":\"z1\",\"paper_type\":3,\"chapter_id\":null,\"paper_id\":7,\"topic_id\":103,\"data_id\":1003,\"result\":0,\"is_error\":1}",
        "{\"uuid\":\"z1\",\"paper_type\":3,\"chapter_id\":null,\"paper_id\":7,\"topic_id\":107,\"data_id\":1007,\"result\":0,\"is_error\":1}",
        "{\"uuid\":\"z2\",\"paper_type\":4,\"chapter_id\":null,\"paper_id\":99,\"topic_id\":108,\"data_id\":1008,\"result\":0,\"is_error\":1}",
        "{\"uuid\":\"z3\",\"paper_type\":3,\"chapter_id\":11,\"paper_id\":7,\"topic_id\":109,\"data_id\":1009,\"result\":0,\"is_error\":1}",
        "{\"uuid\":\"s1\",\"paper_type\":8,\"chapter_id\":null,\"topic_id\":110,\"data_id\":1010,\"type\":0}",
        "{\"uuid\":\"s1\",\"paper_type\":8,\"chapter_id\":null,\"topic_id\":111,\"data_id\":1011,\"type\":3}",
        "{\"uuid\":\"c1\",\"category_id\":6,\"topic_id\":120,\"data_id\":1020,\"result\":0,\"is_error\":1}",
        "{\"uuid\":\"gone\",\"topic_id\":130,\"data_id\":1030,\"deleted_at\":\"2024-03-01 00:00:00\"}",
    };
    // The rows go in one by one in table order, and historyClearing reads them back by id in that
    // same order.
    for (const char *r : rows)
        insertRow(db, "app_user_result", answerRow(Json::parse(r)));
}

// Every field a read makes of a row, written out.
QString describe(const AnswerRow &a)
{
    // An absent optional is written as "none", so a null column and an empty text come out
    // differently.
    auto opt = [](const auto &v) { return v ? QVariant::fromValue(*v).toString() : QStringLiteral("none"); };
    QString randMap = QStringLiteral("none");
    // No map gives "none" while an empty map gives "{}", so the comparison can tell the two apart.
    if (a.randMap) {
        QStringList pairs;
        for (auto it = a.randMap->cbegin(); it != a.randMap->cend(); ++it)
            pairs << it.key() + "=" + it.value();
        randMap = "{" + pairs.join(';') + "}";
    }
    // With A and C checked, the list part reads [A|C]; the brackets and the bar keep it apart from
    // the commas between fields.
    return QStringList{QString::number(a.topicId), opt(a.dataId), QString::number(a.parentId), QString::number(a.result),
                       QString::number(a.type), randMap, "[" + a.checked.join('|') + "]", opt(a.paperId),
                       opt(a.paperName), opt(a.chapterId), opt(a.chapterName), opt(a.answer)}
        .join(',');
}
// The cast picks the AnswerRow overload; without it the call would choose this same function again
// and never end. The time is added here because it is History's own field.
QString describe(const History &h) { return describe(static_cast<const AnswerRow &>(h)) + "," + h.createdAt.toString(Qt::ISODate); }
// The error-book comparison rests on the question id alone, so it shows which rows are kept and in
// what order, not their other fields.
QString describe(const ErrorQuestionData &e) { return QString::number(e.topicId); }
// The overload for the row type decides what is compared. A row that one read skips makes its list
// shorter, so the comparison fails on that too.
template <typename T>
QStringList describeAll(const QList<T> &rows)
{
    QStringList out;
    for (const T &r : rows)
        out << describe(r);
    return out;
}

} // namespace

// Each test builds its own StoreWorld, with current category 5 and its own rows, so the tests
// don't depend on their order. The clock is shared by the whole class: a test that moves it has to
// put it back.
class TestAnswerStores : public QObject
{
    Q_OBJECT
private slots:
    // Zone and clock are set once before the tests, because the today and week counts depend on
    // the local date. The short retry delay keeps a repeated snapshot attempt from slowing the
    // run.
    void initTestCase()
    {
        useShanghaiTime();
        fixClock(fixedNow());
        testsupport::changeProgressContext([](ProgressContext &c) { c.snapshotRetryDelay = std::chrono::milliseconds(1); });
    }

    void historyByIds()
    {
        StoreWorld w;
        seed(w.db());
        // An empty id list must find nothing; it must not be taken as "no condition" and return
        // the whole history.
        QVERIFY(wait(HistoryDatabase::getWithIds({})).isEmpty());
        // Two answers of question 100: only the newer stays, newest first overall.
        auto list = wait(HistoryDatabase::getWithIds({100, 101}));
        QCOMPARE(topicsOf(list), QList<qint64>({100, 101}));
        // Question 100 was answered wrong in run c1 at 02:00 and right in run c2 at 02:30, so the
        // row that stays has result 1.
        QCOMPARE(list[0].result, 1);
        QCOMPARE(list[0].createdAt, QDateTime(QDate(2024, 3, 8), QTime(2, 30)));
        // By row id, children of one case question both stay.
        QCOMPARE(wait(HistoryDatabase::getWithIds({1005, 1006}, true)).size(), 2);
        // type is the practice type, uuid one run.
        QCOMPARE(topicsOf(wait(HistoryDatabase::getWithIds({100, 103}, false, 3))), QList<qint64>({103}));
        // The run condition applies before older answers are dropped: c2 holds the newer answer,
        // yet asking for c1 gives its wrong one.
        QCOMPARE(wait(HistoryDatabase::getWithIds({100}, false, std::nullopt, QString("c1")))[0].result, 0);
    }

    // Row ids restart in every exam's bank: row 1000 of another exam's bank is another question.
    void historyByRowIdsKeepsToOneCategory()
    {
        StoreWorld w;
        seed(w.db());
        // This row shares data_id 1000 with question 100 but belongs to category 6. Its time, 9
        // March, is later than 120's 7 March, which is why 900 comes first in the lists below.
        insertRow(w.db(), "app_user_result",
                  answerRow(Json::parse("{\"uuid\":\"o1\",\"category_id\":6,\"topic_id\":900,\"data_id\":1000,\"result\":0,"
                                        "\"created_at\":\"2024-03-09 08:00:00\"}")));
        // Named: that category's answers only, whatever the current category.
        QCOMPARE(topicsOf(wait(HistoryDatabase::getWithIds({1000, 1020}, true, std::nullopt, std::nullopt, 6))),
                 QList<qint64>({900, 120}));
        // Under category 5, data_id 1000 is question 100, whose two answers shrink to one, and
        // 1020 drops out because its row is in category 6.
        QCOMPARE(topicsOf(wait(HistoryDatabase::getWithIds({1000, 1020}, true, std::nullopt, std::nullopt, 5))),
                 QList<qint64>({100}));
        // Unnamed: the current category's.
        QCOMPARE(topicsOf(wait(HistoryDatabase::getWithIds({1000, 1020}, true))), QList<qint64>({100}));
        // The stores get the category through a callback that reads this field, so the change
        // takes effect at the next read without new wiring.
        w.category = 6;
        QCOMPARE(topicsOf(wait(HistoryDatabase::getWithIds({1000, 1020}, true))), QList<qint64>({900, 120}));
        // No category at all: a row-id read cannot tell the exams apart and finds nothing; a read
        // by question id still finds the question's answers.
        w.category.reset();
        QVERIFY(wait(HistoryDatabase::getWithIds({1000, 1020}, true)).isEmpty());
        QCOMPARE(topicsOf(wait(HistoryDatabase::getWithIds({900}))), QList<qint64>({900}));
    }

    void historyReads()
    {
        StoreWorld w;
        seed(w.db());
        QVERIFY(wait(HistoryDatabase::getWithChapterIds({})).isEmpty());
        // Chapter 11 has two answers, 102 and 109, but 109 was given in a paper (type 3), so the
        // chapter read leaves it out.
        QCOMPARE(wait(HistoryDatabase::getWithChapterIds({11})).size(), 1);
        // The paper id alone decides here: 109 is included although it carries a chapter, and 108
        // belongs to paper 99.
        QCOMPARE(topicsOf(wait(HistoryDatabase::getWithPaperId(7))), QList<qint64>({103, 107, 109}));
        // Run c1 has five answers in category 5 and one, 120, in category 6. A read by run has no
        // category condition, so it returns six.
        QCOMPARE(wait(HistoryDatabase::getWithUuid("c1")).size(), 6);
        // Top-level answers first.
        auto category = wait(HistoryDatabase::getWithCategoryId(5, 2));
        // Practice type 2 in category 5 gives 100 twice, 101, 104, 102 and the children 105 and
        // 106. Unlike getWithIds, this read keeps repeated answers of one question.
        QCOMPARE(category.size(), 7);
        QCOMPARE(category.last().parentId, 104);
        QCOMPARE(category[category.size() - 2].parentId, 104);
    }

    void historyRowsToAnswers()
    {
        StoreWorld w;
        // The option map is stored as JSON text inside the row, hence the doubled escaping: one
        // level for C++, one for the outer JSON.
        insertRow(w.db(), "app_user_result",
                  answerRow(Json::parse("{\"topic_id\":1,\"data_id\":2,\"result\":0,\"checked\":\"A,C\",\"rand_map\":\"{\\\"A\\\":\\\"B\\\"}\",\"answer\":\"x\"}")));
        // The checked text is empty here, not null. It comes back as a list with one empty entry,
        // not as an empty list, as the else branch below checks.
        insertRow(w.db(), "app_user_result", answerRow(Json::parse("{\"topic_id\":3,\"data_id\":4,\"result\":1,\"checked\":\"\"}")));
        auto list = wait(HistoryDatabase::getWithIds({1, 3}));
        QCOMPARE(list.size(), 2);
        for (const History &h : list) {
            const QuestionResultData r = h.toHistory();
            QVERIFY(r.isHistory);
            // The score is 0 for both rows, the right answer included: toHistory does not derive
            // it from the result.
            QCOMPARE(r.score, std::optional<double>(0.0));
            // Both rows have the same created_at, so the test tells them apart by question id and
            // does not rely on their order.
            if (h.topicId == 1) {
                QCOMPARE(r.result, std::optional<bool>(false));
                QCOMPARE(r.checked.value(), QStringList({"A", "C"}));
                QCOMPARE(r.randMap->value("A"), QString("B"));
                QCOMPARE(r.answer, std::optional<QString>("x"));
                QCOMPARE(r.dataId, std::optional<qint64>(2));
            } else {
                QCOMPARE(r.result, std::optional<bool>(true));
                QCOMPARE(r.checked.value(), QStringList({""}));
                QVERIFY(!r.randMap);
            }
        }
    }

    void pulledRowsThatLackValuesAreSkipped()
    {
        StoreWorld w;
        // Row 1 is the control. Each of the next five spoils one column, so the ids that come back
        // show which columns a store insists on.
        insertRow(w.db(), "app_user_result", answerRow(Json::parse("{\"topic_id\":1,\"data_id\":1}")));
        insertRow(w.db(), "app_user_result", answerRow(Json::parse("{\"topic_id\":\"x2\",\"data_id\":2}")));
        insertRow(w.db(), "app_user_result", answerRow(Json::parse("{\"topic_id\":3,\"data_id\":3,\"category_id\":null}")));
        insertRow(w.db(), "app_user_result", answerRow(Json::parse("{\"topic_id\":4,\"data_id\":4,\"created_at\":\"soon\"}")));
        insertRow(w.db(), "app_user_result", answerRow(Json::parse("{\"topic_id\":5,\"data_id\":5,\"result\":null}")));
        insertRow(w.db(), "app_user_result", answerRow(Json::parse("{\"topic_id\":6,\"data_id\":6,\"parent_id\":\"0\"}")));
        // A parent given as the text "0" is accepted, so 6 stays. Dropped are 2 (question id no
        // number), 3 (no category), 4 (unreadable time) and 5 (no result).
        QCOMPARE(topicsOf(wait(HistoryDatabase::getWithUuid("run-1"))), QList<qint64>({1, 6}));
        // The result store does not need category_id or created_at.
        QCOMPARE(topicIdsOf(wait(ResultDatabase::getWithUuid("run-1"))), QList<qint64>({1, 3, 4, 6}));
        // The rows above have is_error 0, so the error book sees just these two. Row 8 is dropped
        // for its paper id "p": a null paper is accepted there, a text that is no number is not.
        insertRow(w.db(), "app_user_result", answerRow(Json::parse("{\"topic_id\":7,\"data_id\":7,\"is_error\":1}")));
        insertRow(w.db(), "app_user_result", answerRow(Json::parse("{\"topic_id\":8,\"data_id\":8,\"is_error\":1,\"paper_id\":\"p\"}")));
        QCOMPARE(topicIdsOf(wait(ErrorQuestionDatabase::getWithCategoryId(5))), QList<qint64>({7}));
    }

    // The stores read their rows straight from the statement; what they make of a row must be
    // what the engine's row map gives, whatever the kinds of the values.
    void rowsReadAsTheirRowMaps_data()
    {
        QTest::addColumn<QString>("change"); // how the usual row (in the error book) is changed
        QTest::addColumn<int>("history");    // rows the history, result and error-book reads keep
        QTest::addColumn<int>("results");
        QTest::addColumn<int>("errorBook");
        // The table holds a single row, so each expected count is 1 when that read keeps the row
        // and 0 when it skips it.
        QTest::newRow("usual row") << "type = 1" << 1 << 1 << 1;
        QTest::newRow("optional values null")
            << "data_id = NULL, type = NULL, rand_map = NULL, checked = NULL, chapter_name = NULL, paper_id = NULL,"
               " paper_name = NULL, answer = NULL"
            << 1 << 1 << 1;
        // SQLite may turn the text '100' into a number to suit the column's type, but it stores a
        // blob as it is. The casts make sure the reader really meets bytes and has to parse them.
        QTest::newRow("numbers held as text")
            << "topic_id = CAST('100' AS BLOB), data_id = CAST('-7' AS BLOB), type = CAST('3' AS BLOB),"
               " paper_id = CAST('12' AS BLOB), result = CAST('0' AS BLOB)"
            << 1 << 1 << 1;
        QTest::newRow("text numbers with blanks or signs")
            << "topic_id = CAST(' 100 ' AS BLOB), data_id = CAST('+8' AS BLOB), paper_id = CAST('1 2' AS BLOB)" << 1 << 1 << 0;
        // The first value is the largest signed 64-bit integer; the second, with twenty digits,
        // does not fit. History and results still keep the row, the error book does not.
        QTest::newRow("numbers past 18 digits")
            << "data_id = CAST('9223372036854775807' AS BLOB), paper_id = CAST('99999999999999999999' AS BLOB)" << 1 << 1 << 0;
        QTest::newRow("texts that are no number") << "type = 'x', data_id = 'abc'" << 1 << 1 << 0;
        QTest::newRow("question id no number") << "topic_id = 'x2'" << 0 << 0 << 0;
        QTest::newRow("real numbers") << "type = 2.5, paper_id = 1.5" << 1 << 1 << 0;
        // History and results need a whole number as the result. The error book keeps the row, so
        // it does not depend on that column.
        QTest::newRow("result a real number") << "result = 1.5" << 0 << 0 << 1;
        QTest::newRow("empty texts") << "checked = '', rand_map = '', answer = '', chapter_name = ''" << 1 << 1 << 1;
        QTest::newRow("texts of other kinds")
            << "checked = 12, answer = CAST('回答' AS BLOB), uuid = CAST('run-1' AS TEXT),"
               " rand_map = '{\"A\":1,\"B\":null,\"C\":[1],\"D\":\"A\"}'"
            << 1 << 1 << 1;
        // The text is valid JSON but an array, and the checked list has an empty middle entry.
        // Neither costs the row its place in any of the three reads.
        QTest::newRow("option maps that are no map") << "rand_map = '[1,2]', checked = 'A,,B'" << 1 << 1 << 1;
        QTest::newRow("option map no JSON") << "rand_map = '{bad'" << 1 << 1 << 1;
        // The byte ff cannot occur in valid UTF-8. Broken text must not make a read fail or drop
        // the row.
        QTest::newRow("bytes that are no UTF-8")
            << "chapter_name = CAST(x'ff41' AS BLOB), rand_map = CAST(x'7b2241223a22ff227d' AS BLOB)" << 1 << 1 << 1;
        QTest::newRow("time held as bytes") << "created_at = CAST('2024-03-07 10:00:00' AS BLOB)" << 1 << 1 << 1;
        QTest::newRow("time with T") << "created_at = '2024-03-07T10:00:00'" << 1 << 1 << 1;
        QTest::newRow("date alone") << "created_at = '2024-03-07'" << 1 << 1 << 1;
        QTest::newRow("time with fraction and blanks") << "created_at = ' 2024-03-07 10:00:00.250 '" << 1 << 1 << 1;
        QTest::newRow("time without seconds") << "created_at = '2024-03-07 10:00'" << 1 << 1 << 1;
        // The time has the right form but names no real day. History and the error book need a
        // valid time, while the result read does without one and keeps the row.
        QTest::newRow("day that does not exist") << "created_at = '2024-02-30 10:00:00'" << 0 << 1 << 0;
        QTest::newRow("hour that does not exist") << "created_at = '2024-03-07 24:00:00'" << 0 << 1 << 0;
        QTest::newRow("time a number") << "created_at = 20240307" << 0 << 1 << 0;
        QTest::newRow("category missing") << "category_id = NULL" << 0 << 1 << 0;
        // In SQLite a blob never equals the number 0, so the error book's condition parent_id = 0
        // misses this row, while the other two reads parse the bytes and keep it.
        QTest::newRow("parent held as text") << "parent_id = CAST('0' AS BLOB)" << 1 << 1 << 0;
    }
    void rowsReadAsTheirRowMaps()
    {
        QFETCH(QString, change);
        QFETCH(int, history);
        QFETCH(int, results);
        QFETCH(int, errorBook);
        StoreWorld w;
        // The row is inserted in its usual form and then changed by SQL, because insertRow can
        // bind null, numbers and text but no blobs.
        insertRow(w.db(), "app_user_result", answerRow(Json{{"is_error", 1}, {"result", 0}, {"rand_map", "{\"A\":\"B\"}"}}));
        w.db().exec("UPDATE app_user_result SET " + change);

        // The reference read: it takes the rows as Json maps and turns each into a row with
        // fromMap. The row type follows from what fromMap returns, so one lambda serves the three
        // stores.
        const auto byMap = [](Json filter, auto fromMap) {
            using T = std::invoke_result_t<decltype(fromMap), const Json &>;
            return StoreSupport::readRows<T>(SnapshotDatabaseService::getResultWithCategoryId(filter), "test", fromMap);
        };
        const QList<History> h = wait(HistoryDatabase::getWithChapterIds({10}));
        QCOMPARE(describeAll(h), describeAll(byMap(Json{{"chapter_ids", "10"}, {"is_history", 1}, {"paper_type", 2}},
                                                   &History::fromMap)));
        // Equal lists alone would also pass if both ways dropped the row, so the expected count is
        // checked separately.
        QCOMPARE(h.size(), history);
        const QList<Result> r = wait(ResultDatabase::getWithUuid("run-1"));
        QCOMPARE(describeAll(r), describeAll(byMap(Json{{"uuid", "run-1"}}, &Result::fromMap)));
        QCOMPARE(r.size(), results);
        const QList<ErrorQuestionData> e = wait(ErrorQuestionDatabase::getWithCategoryId(5));
        QCOMPARE(describeAll(e), describeAll(byMap(Json{{"category_id", 5}, {"parent_id", 0}, {"is_error", 1}},
                                                   &ErrorQuestionData::fromMap)));
        QCOMPARE(e.size(), errorBook);
    }

    void historyCounts()
    {
        StoreWorld w;
        seed(w.db());
        // Top-level chapter-practice answers of chapters 10 and 11.
        auto byChapter = wait(HistoryDatabase::getTotalHistoryByChapterIds({10, 11}));
        QCOMPARE(byChapter.size(), 2);
        // Chapter 10 counts 100 twice, 101, 104 and 120. The children 105 and 106 and the deleted
        // 130 stay out.
        QCOMPARE(byChapter[10].com, 5); // chapter ids name their category: no category condition
        // com counts answers, total the right ones: here 100 in run c2, 101 and 104.
        QCOMPARE(byChapter[10].total, 3);
        QCOMPARE(byChapter[11].com, 1);
        QCOMPARE(byChapter[11].total, 0);
        // With question type 3 just 101 matches. Chapter 11 has no such answer and gets no entry
        // at all, not an entry of zeros.
        auto trueFalse = wait(HistoryDatabase::getTotalHistoryByChapterIds({10, 11}, {3}));
        QCOMPARE(trueFalse.size(), 1);
        QCOMPARE(trueFalse[10].com, 1);
        QVERIFY(wait(HistoryDatabase::getTotalHistoryByChapterIds({})).isEmpty());

        auto chapter = wait(HistoryDatabase::getTotalHistoryByChapterId(10));
        QVERIFY(chapter);
        QCOMPARE(chapter->com, 5);

        // Today is 8 March, local time; 6 March is the same week.
        auto category = wait(HistoryDatabase::getTotalHistoryByCategoryId(5));
        QVERIFY(category);
        QCOMPARE(category->com, 5);
        QCOMPARE(category->total, 3);
        // Today has two answers, both to question 100; the one of 02:00 is wrong, so todayTotal is
        // 1. The today and week figures count right answers, as total does.
        QCOMPARE(category->todayTotal, 1);
        // The right answers of this week are 100 on the 8th, 101 on the 6th and 104 on the 7th.
        QCOMPARE(category->weekTotal, 3);
        // A category without answers still gives a value, filled with zeros, so a caller need not
        // treat it as a failed read.
        auto empty = wait(HistoryDatabase::getTotalHistoryByCategoryId(42));
        QVERIFY(empty);
        QCOMPARE(empty->com, 0);
        QCOMPARE(empty->total, 0);

        auto paper = wait(HistoryDatabase::getTotalHistoryByPaperId(7));
        QCOMPARE(paper->com, 3);
        QCOMPARE(paper->total, 0);
    }

    // The home page's counts of a category at clocks on either side of the day's, the week's and
    // the year's boundaries. Each row: topic, created_at, result, and what sets it apart.
    void categoryTotalsAcrossDays_data()
    {
        QTest::addColumn<QDateTime>("now"); // local time, Shanghai
        QTest::addColumn<int>("today");
        QTest::addColumn<int>("week");
        auto at = [](int y, int m, int d, int h, int min, int sec = 0) { return QDateTime(QDate(y, m, d), QTime(h, min, sec)); };
        // Right answers dated 8 March are 3, 5 and 6, so today is 3. The week adds 2, 7 and 16 and
        // makes 6. Topics 5 and 7 lie after this clock and still count: the date is compared, not
        // the moment.
        QTest::newRow("Friday, early morning") << at(2024, 3, 8, 3, 0) << 3 << 6;
        QTest::newRow("Monday, the week's first seconds") << at(2024, 3, 4, 0, 0, 30) << 1 << 6;
        QTest::newRow("next Monday at midnight") << at(2024, 3, 11, 0, 0) << 1 << 1;
        // The week holds 9 and 10. Topic 11, a day later, falls in the same calendar week but in
        // another year, and the count stops at the year's end.
        QTest::newRow("the year's last day, week 53") << at(2024, 12, 31, 10, 0) << 1 << 2;
        // Days before the year's first Monday form week 0, which holds 11 and 12. The answers of
        // 30 and 31 December are not part of it.
        QTest::newRow("New Year's Day, week 0 of a new year") << at(2025, 1, 1, 12, 0) << 1 << 2;
        QTest::newRow("the new year's first Monday") << at(2025, 1, 6, 8, 0) << 1 << 1;
    }
    void categoryTotalsAcrossDays()
    {
        QFETCH(QDateTime, now);
        QFETCH(int, today);
        QFETCH(int, week);
        StoreWorld w;
        const char *rows[] = {
            "{\"topic_id\":1,\"created_at\":\"2024-03-03 23:59:59\"}", // the Sunday before
            "{\"topic_id\":2,\"created_at\":\"2024-03-04 00:00:00\"}", // Monday
            "{\"topic_id\":3,\"created_at\":\"2024-03-08 00:00:00\"}",
            "{\"topic_id\":4,\"created_at\":\"2024-03-08 02:59:00\",\"result\":0}",
            "{\"topic_id\":5,\"created_at\":\"2024-03-08 23:59:59\"}",
            "{\"topic_id\":6,\"created_at\":\"2024-03-08T12:00:00\"}",
            "{\"topic_id\":7,\"created_at\":\"2024-03-10 23:59:59\"}", // Sunday
            "{\"topic_id\":8,\"created_at\":\"2024-03-11 00:00:00\"}", // the next Monday
            "{\"topic_id\":9,\"created_at\":\"2024-12-30 08:00:00\"}", // Monday of week 53
            "{\"topic_id\":10,\"created_at\":\"2024-12-31 23:59:59\"}",
            "{\"topic_id\":11,\"created_at\":\"2025-01-01 00:00:00\"}", // a Wednesday, week 0
            "{\"topic_id\":12,\"created_at\":\"2025-01-05 10:00:00\"}",
            "{\"topic_id\":13,\"created_at\":\"2025-01-06 10:00:00\"}", // week 1
            "{\"topic_id\":14,\"created_at\":null}",
            "{\"topic_id\":15,\"created_at\":\"2024-03-04 09:00:00\",\"result\":0}",
            // 7 March 17:00 UTC: its date is the 7th
            "{\"topic_id\":16,\"created_at\":\"2024-03-08 01:00:00+08:00\"}",
            "{\"topic_id\":17,\"created_at\":\"2024-03-08 10:00:00\",\"result\":null}", // answered, not right
            "{\"topic_id\":18,\"created_at\":\"2024-03-08 10:00:00\",\"result\":2}",
            // never counted
            "{\"topic_id\":20,\"created_at\":\"2024-03-08 10:00:00\",\"category_id\":6}",
            "{\"topic_id\":21,\"created_at\":\"2024-03-08 10:00:00\",\"paper_type\":3}",
            "{\"topic_id\":22,\"created_at\":\"2024-03-08 10:00:00\",\"parent_id\":4}",
            "{\"topic_id\":23,\"created_at\":\"2024-03-08 10:00:00\",\"is_history\":0}",
            "{\"topic_id\":24,\"created_at\":\"2024-03-08 10:00:00\",\"deleted_at\":\"2024-03-08 11:00:00\"}",
        };
        for (const char *r : rows) {
            Json row = Json::parse(r);
            // The run id is built from the topic, so topic 4 gets run-4 and no two rows share a
            // run.
            row["uuid"] = "run-" + std::to_string(row["topic_id"].get<int>());
            insertRow(w.db(), "app_user_result", answerRow(row));
        }
        // The test data gives the time without a zone. It is read as Shanghai time first and then
        // converted, so the clock stands at the intended instant.
        fixClock(QDateTime(now.date(), now.time(), QTimeZone("Asia/Shanghai")).toLocalTime());
        // A failed QCOMPARE returns from the function at once; the guard puts the clock back on
        // that path too, or later tests would count with the wrong day.
        const auto restore = qScopeGuard([] { fixClock(fixedNow()); });
        const auto totals = wait(HistoryDatabase::getTotalHistoryByCategoryId(5));
        QVERIFY(totals);
        // Topics 1 to 18 count, 14 among them although it has no time. Without the wrong or
        // unclear results 4, 15, 17 and 18, the right ones are 14.
        QCOMPARE(totals->com, 18);
        QCOMPARE(totals->total, 14);
        QCOMPARE(totals->todayTotal, today);
        QCOMPARE(totals->weekTotal, week);
    }

    // The counts step on a worker: the interface thread's event loop turns while they are held,
    // and closing the file waits for them.
    void categoryTotalsOffTheInterfaceThread()
    {
        StoreWorld w;
        seed(w.db());
        // The meeting point of the two threads: reached tells the test that the worker is inside
        // the read, open lets the worker go on.
        struct Gate
        {
            std::mutex mutex;
            std::condition_variable changed;
            bool reached = false, open = false;
            QThread *thread = nullptr;
        };
        // The hook keeps its own share of the gate, so the gate exists as long as the hook can
        // still be called.
        auto gate = std::make_shared<Gate>();
        auto &provider = SnapshotDatabaseProvider::db();
        // The hook runs at named stages. At "reading" it notes its thread and holds the read; at
        // "waiting", when the closing side is about to wait, it opens the gate. Without that
        // second part quitDatabaseInstance and the held read would wait for each other forever.
        provider.setBackgroundHook([gate](const char *stage) {
            std::unique_lock lock(gate->mutex);
            if (qstrcmp(stage, "reading") == 0) {
                gate->thread = QThread::currentThread();
                gate->reached = true;
                gate->changed.notify_all();
                // The wait gives up the mutex while it sleeps, so the other thread can take it to
                // open the gate. The condition covers spurious wake-ups and a gate that is already
                // open.
                gate->changed.wait(lock, [&] { return gate->open; });
            } else if (qstrcmp(stage, "waiting") == 0) {
                gate->open = true;
                gate->changed.notify_all();
            }
        });
        // Runs on a failed check as well. The gate is opened first, so a worker still held can
        // finish, and the lock is released before the hook is removed.
        const auto unhook = qScopeGuard([&] {
            {
                std::lock_guard lock(gate->mutex);
                gate->open = true;
                gate->changed.notify_all();
            }
            provider.setBackgroundHook({});
        });
        std::optional<AnswerTotals> totals;
        bool done = false;
        // The captures live in the lambda object and not in the coroutine, so reading, totals and
        // done have to exist until the task has ended.
        auto reading = [&]() -> QCoro::Task<void> {
            totals = co_await HistoryDatabase::getTotalHistoryByCategoryId(5);
            done = true;
        };
        QCoro::Task<void> task = reading();
        // QTRY_VERIFY turns the event loop while it waits. The flag is read under the lock because
        // the worker writes it.
        QTRY_VERIFY([&] { std::lock_guard lock(gate->mutex); return gate->reached; }());
        bool turned = false;
        // A zero timer fires only when the event loop turns, so it shows that this thread stays
        // responsive while the read is held.
        QTimer::singleShot(0, [&] { turned = true; });
        QTRY_VERIFY(turned);
        QVERIFY(!done);
        QVERIFY(gate->thread != QThread::currentThread());
        // Closing waits for the held read (the hook's "waiting" lets it go) before the file closes.
        provider.quitDatabaseInstance();
        // Until here nothing but the hook's "waiting" stage can have opened the gate, so an open
        // gate proves that closing did wait for the read.
        QVERIFY(gate->open);
        // The coroutine resumes through this thread's event loop, so it can finish after the
        // closing call has returned; the loop has to turn once more.
        QTRY_VERIFY(done);
        QVERIFY(totals);
        QCOMPARE(totals->com, 5);
        QCOMPARE(totals->total, 3);
    }

    void historyClearing_data()
    {
        // op selects the case in historyClearing's switch; the two lists have to be kept in step.
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("stillHistory"); // topic ids left in the history, in row order
        // The seed's rows in insertion order. Question 130 is missing because its row is marked
        // deleted from the start.
        const QString all = "100,100,101,104,105,106,102,103,107,108,109,110,111,120";
        QTest::newRow("special practice, every type") << 0 << "100,100,101,104,105,106,102,103,107,108,109,120";
        QTest::newRow("special practice, single choice") << 1 << "100,100,101,104,105,106,102,103,107,108,109,111,120";
        QTest::newRow("special practice, true/false") << 2 << "100,100,101,104,105,106,102,103,107,108,109,110,120";
        // Question 109 has chapter 11 but was answered in a paper, so clearing chapters leaves it,
        // just as the chapter read ignores it.
        QTest::newRow("chapters") << 3 << "103,107,108,109,110,111,120";
        QTest::newRow("paper") << 4 << "100,100,101,104,105,106,102,108,110,111,120";
        // One 100 remains, the answer from run c2. Question 120 also belongs to run c1 but is in
        // category 6, so it stays.
        QTest::newRow("run, current category only") << 5 << "100,102,103,107,108,109,110,111,120";
        QTest::newRow("top-error ids") << 6 << all;
        QTest::newRow("no current category") << 7 << all;
    }
    void historyClearing()
    {
        QFETCH(int, op);
        QFETCH(QString, stillHistory);
        StoreWorld w;
        seed(w.db());
        w.db().exec("UPDATE app_user_result SET paper_type = 11 WHERE topic_id = 120"); // category 6
        bool ok = true;
        switch (op) {
        // The type -2 stands for every question type; 0 and 3 in the next cases each clear a
        // single type.
        case 0: ok = wait(HistoryDatabase::deleteWithGroupType(5, -2)); break;
        case 1: ok = wait(HistoryDatabase::deleteWithGroupType(5, 0)); break;
        case 2: ok = wait(HistoryDatabase::deleteWithGroupType(5, 3)); break;
        case 3: ok = wait(HistoryDatabase::deleteWithChapterIds({10, 11})); break;
        case 4: ok = wait(HistoryDatabase::deleteWithPaperId(7)); break;
        case 5: ok = wait(HistoryDatabase::deleteWithUuid("c1")); break;
        case 6: ok = wait(HistoryDatabase::deleteWithIds({120})); break;
        case 7:
            // Without a current category the clearing has to report false and leave the rows
            // alone, so ok takes the negated answer.
            w.category.reset();
            ok = !wait(HistoryDatabase::deleteWithUuid("c1"));
            break;
        }
        QVERIFY(ok);
        // The inner query sorts before group_concat joins the ids, so the text can be compared as
        // a whole.
        QCOMPARE(scalar(w.db(), "SELECT group_concat(topic_id) FROM (SELECT topic_id FROM app_user_result WHERE "
                                "is_history = 1 AND deleted_at IS NULL ORDER BY id)").toString(),
                 stillHistory);
        // Clearing changes the snapshot directly and hands nothing to the record sink.
        QVERIFY(w.sink.records.isEmpty());
    }

    void clearedAnswersStillCount()
    {
        StoreWorld w;
        seed(w.db());
        // Clearing takes the answers out of the history but does not delete them: the result read
        // and the error count below still find them.
        QVERIFY(wait(HistoryDatabase::deleteWithUuid("c1")));
        QCOMPARE(topicsOf(wait(HistoryDatabase::getWithUuid("c1"))), QList<qint64>({120})); // other category
        QCOMPARE(wait(ResultDatabase::getWithUuid("c1")).size(), 6);
        QCOMPARE(wait(ErrorQuestionDatabase::getTotalErrorWithCategoryId(5))->total, 6);
    }

    void results()
    {
        StoreWorld w;
        seed(w.db());
        // A third answer to question 100, wrong this time, so the count becomes three answers with
        // one right.
        insertRow(w.db(), "app_user_result", answerRow(Json::parse("{\"uuid\":\"c4\",\"topic_id\":100,\"data_id\":1000,\"result\":0}")));
        auto count = wait(ResultDatabase::getWithTopicId(100));
        QVERIFY(count);
        QCOMPARE(count->com, 3);
        QCOMPARE(count->total, 1);
        // A question without answers gives no value here, unlike the category totals, which give
        // zeros.
        QVERIFY(!wait(ResultDatabase::getWithTopicId(999)));
        // No current category: every category counts.
        QVERIFY(!wait(ResultDatabase::getWithTopicId(120))); // question 120 is in category 6
        w.category.reset();
        QCOMPARE(wait(ResultDatabase::getWithTopicId(120))->com, 1);

        auto all = wait(ResultDatabase::getWithCategoryId(5));
        // The seed has 13 live rows in category 5, children included; the row added above makes
        // 14.
        QCOMPARE(all.size(), 14);
        auto grouped = wait(ResultDatabase::getWithCategoryId(5, ResultGrouping::TopicId));
        // Grouping folds the three answers of question 100 into one, so 14 becomes 12.
        QCOMPARE(grouped.size(), 12);
    }

    void errorBook()
    {
        StoreWorld w;
        seed(w.db());
        // Top-level wrong answers of category 5 (child 105 never counts).
        QCOMPARE(topicIdsOf(wait(ErrorQuestionDatabase::getWithCategoryId(5))), QList<qint64>({100, 102, 103, 107, 108, 109}));
        // The first flag limits the list to today's errors: 100 is the one dated 8 March.
        QCOMPARE(topicIdsOf(wait(ErrorQuestionDatabase::getWithCategoryId(5, true))), QList<qint64>({100}));
        QCOMPARE(topicIdsOf(wait(ErrorQuestionDatabase::getWithCategoryId(5, false, false, true))),
                 QList<qint64>({100, 103, 107, 108, 109}));
        // With both flags set the narrower one decides, and today's list is what remains.
        QCOMPARE(topicIdsOf(wait(ErrorQuestionDatabase::getWithCategoryId(5, true, false, true))), QList<qint64>({100}));
        QCOMPARE(topicIdsOf(wait(ErrorQuestionDatabase::getErrorWithZti(5, 7))), QList<qint64>({103, 107, 109}));
        // Here 109 counts for chapter 11 although it came from a paper, and 120 is left out
        // because the category is given.
        QCOMPARE(wait(ErrorQuestionDatabase::getErrorQuestionIdsWithChapterIds(5, {10, 11})), QList<qint64>({100, 102, 109}));
        QVERIFY(wait(ErrorQuestionDatabase::getErrorQuestionIdsWithChapterIds(5, {})).isEmpty());
        auto byChapter = wait(ErrorQuestionDatabase::getTotalErrorQuestionByChapterIds({10, 11}));
        QCOMPARE(byChapter.value(10), 2); // no category condition: 120 of category 6 counts
        QCOMPARE(byChapter.value(11), 2);

        auto totals = wait(ErrorQuestionDatabase::getTotalErrorWithCategoryId(5));
        QVERIFY(totals);
        // Category 5 has 11 top-level answers over ten questions, as 100 was answered twice; com
        // is 10.
        QCOMPARE(totals->com, 10);
        QCOMPARE(totals->total, 6);
        QCOMPARE(totals->todayTotal, 1);
        QCOMPARE(totals->weekTotal, 5);
        // Question 102, from 20 February, is the one error older than seven days, so five of the
        // six remain.
        QCOMPARE(totals->day7, 5);
        auto none = wait(ErrorQuestionDatabase::getTotalErrorWithCategoryId(42));
        QVERIFY(none);
        QCOMPARE(none->com + none->total + none->day7, 0);

        // Answered right later, still in the book until a removal is applied.
        SnapshotDatabaseProvider::db().track(Json::array({Json{{"type", "del_error"}, {"properties", Json{{"topic_id", 100}}}}}));
        // Today's list held just question 100, so it is empty once the tracked del_error record
        // has been applied.
        QCOMPARE(topicIdsOf(wait(ErrorQuestionDatabase::getWithCategoryId(5, true))), QList<qint64>());
    }

    void errorBookByPastPaper()
    {
        StoreWorld w;
        // Building the bank also makes it the current one, which the paper names below need. It is
        // declared after the world, whose directory holds its file, and so goes away first.
        SmallBank bank(w.dir.path());
        seed(w.db());
        auto groups = wait(ErrorQuestionDatabase::getErrorGroupByZti(5));
        QCOMPARE(groups.size(), 2);
        QCOMPARE(groups[0].id, 7);
        QCOMPARE(groups[0].total, 2); // 103 and 107; 109 carries a chapter
        QCOMPARE(groups[0].name, QString("2023年真题"));
        QCOMPARE(groups[1].id, 99);
        // The bank has no paper 99. Its errors still form a group, under a placeholder name, and
        // are not lost in the join.
        QCOMPARE(groups[1].name, QString("未知"));
    }

    void testPoints()
    {
        StoreWorld w;
        SmallBank bank(w.dir.path());
        // The argument is matched with the bank's topicId, and the ids returned are the bank's row
        // ids, not its questionId values. The child question 6 is included; the row whose id is
        // 'x' is skipped.
        QCOMPARE(wait(TopicDatabase::getQuestionIdsByCategoryId(900)), QList<qint64>({1, 2, 6}));
        QCOMPARE(wait(TopicDatabase::getQuestionIdsByCategoryId(902)), QList<qint64>({1}));
        QVERIFY(wait(TopicDatabase::getQuestionIdsByCategoryId(12345)).isEmpty());
    }
};

// Runs without a GUI but still creates an application object, which the timers and the event loop
// in these tests need.
QTEST_GUILESS_MAIN(TestAnswerStores)
#include "tst_answer_stores.moc"
