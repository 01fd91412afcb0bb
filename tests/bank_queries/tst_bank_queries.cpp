// The question-bank queries on a small hand-written bank (hand_bank.h), whose answers are
// written out below: orders, belong filtering, inactive rows, case children, papers, test points,
// counts, the answered counts joined with a small snapshot fixture, and the HTML clean-up. The
// generated sample bank is read once more at the end, for the breadth of its rows.
#include "bank/query/id_places.h"
#include "bank/query/question_queries.h"
#include "bank/query/question_rows.h"
#include "hand_bank.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <functional>
#include <memory>

using HandBank::kCategory;
using HandBank::kOtherCategory;

namespace {

// The path is built from the environment variable QUORVEL_BUILD_DIR, so the build must have
// generated the sample banks and set that variable before the last tests run. Exam 101 gives
// samples/questions_101.db below that directory. Nothing here checks that the file exists;
// sampleBankRowReaders does that before it opens one.
QString sampleBank(int examId)
{
    return QDir(qEnvironmentVariable("QUORVEL_BUILD_DIR")).filePath(QStringLiteral("samples/questions_%1.db").arg(examId));
}

// Gives the row ids (app_question.id) of a result in its own order, so a comparison checks the
// order as well as the contents. A question without a row id shows up as -1 rather than being
// dropped, which keeps the length right and makes the comparison fail visibly.
IdList dataIdsOf(const QList<QuestionListData> &list)
{
    IdList out;
    for (const auto &q : list)
        out << q.dataId.value_or(-1);
    return out;
}

// Like dataIdsOf, but for question ids: the model's id holds app_question.questionId, while dataId
// holds the row id. Row 305 is therefore 9005 here and 305 there. The two numberings run in
// different orders in the hand-written bank, so mixing them up makes a test fail.
IdList questionIdsOf(const QList<QuestionListData> &list)
{
    IdList out;
    for (const auto &q : list)
        out << q.id.value_or(-1);
    return out;
}

// The chapter each question is reported under, in result order, with -1 where the query filled
// none in.
IdList chapterIdsOf(const QList<QuestionListData> &list)
{
    IdList out;
    for (const auto &q : list)
        out << q.chapterId.value_or(-1);
    return out;
}

// Option letters in the order the question lists them. A missing letter becomes an empty string,
// so it still takes its place in the list.
QStringList seqsOf(const QList<QuestionOptionData> &options)
{
    QStringList out;
    for (const auto &o : options)
        out << o.seq.value_or(QString());
    return out;
}

// Takes its list by value, so the caller's list stays as it was. Used where a query's order is not
// part of the expected answer; comparing without it also checks the order.
IdList sorted(IdList ids)
{
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Copies into a QMap, which sorts its keys, so that a comparison looks at keys and values and
// ignores the order the OrderedMap keeps them in. A key with count 0 would still differ from a key
// that is absent.
template <typename K, typename V>
QMap<K, V> toMap(const OrderedMap<K, V> &map)
{
    QMap<K, V> out;
    for (const K &k : map.keys())
        out.insert(k, map.value(k));
    return out;
}

using TypeTotals = QMap<int, qint64>;

// True if the types never fall from one question to the next; equal neighbours are allowed, and a
// missing type counts as -1 and so belongs in front. It says nothing about the order within one
// type.
bool sortedByType(const QList<QuestionListData> &list)
{
    return std::is_sorted(list.begin(), list.end(), [](const QuestionListData &a, const QuestionListData &b) {
        return a.type.value_or(-1) < b.type.value_or(-1);
    });
}

// Answers checked on the bank as written and again on a bank with grown tables.
namespace Expected {
// Category questions of belong 0 and 2, one per question id: by type, then by sort (the type
// introduction 9070 is no question of any pool).
const IdList groupedByCategory{9030, 9040, 9005, 9002, 9080, 9010, 9020, 9060};
// Every chapter of the category: rows by type, then by sort.
const IdList allChapters{320, 331, 305, 310, 370, 301, 303, 350};
// Every active top-level question of the category, any belong: by type, then by sort.
const IdList everyType{9101, 9103, 9030, 9110, 9040, 9005, 9002, 9080, 9102, 9120, 9010, 9020, 9105, 9060};
// Worked out from the filings: 25 holds 305, 310 and 331 (330 is inactive), 26 holds 301 and 320,
// 27 holds 303 and 320 (340 is inactive, 401 has belong 1), 41 holds 350 and 370 (351 is a child).
// Row 320 counts under both its chapters.
const QMap<qint64, qint64> totalsByChapter{{25, 3}, {26, 2}, {27, 2}, {41, 2}};
// 612 counts 401, 402 and 405; 604 counts 403; 608 counts 403 and 410. Question 403 is linked to
// two papers and counts in each.
const QMap<qint64, qint64> totalsByPaper{{612, 3}, {604, 1}, {608, 2}};
// The rows with a usable filing are 301, 305, 310, 320, 331, 350, 370 and 401. The past-paper
// question 401 is among them, as this list is not narrowed by belong.
constexpr qsizetype topicCount = 8;
} // namespace Expected

// The nine chapters of category 7001, parents and the empty chapter 50 included, so that tests can
// ask for everything at once and still see that chapters without direct filings add nothing.
const IdList kAllChapters{10, 25, 26, 27, 30, 31, 40, 41, 50};

} // namespace

// Qt Test runs the private slots in the order they are declared, initTestCase first, and calls a
// test once for each row of the function of the same name ending in _data. The tests share one
// bank opened read-only, so none can change what the next one reads; a test that needs other rows
// makes its own file through changedCopy.
class TestBankQueries : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Path of the shared bank inside dir; it is set in initTestCase, since the directory's
    // validity is checked there first.
    QString bankPath;
    // Declared after dir on purpose of order: members are destroyed in reverse, so the connection
    // is gone before the temporary directory removes its files. Keep it below dir when adding
    // members.
    std::unique_ptr<SqliteDatabase> bank;

    // A copy of the hand-written bank, changed by the statements given, opened read-only.
    std::unique_ptr<SqliteDatabase> changedCopy(const QString &name, const QString &statements)
    {
        // Several callers pass the same name once per data row, such as options.db for three rows.
        // The old file has to go first, because HandBank::write creates its indexes and inserts
        // its rows unconditionally and would collide with those of the previous round.
        const QString path = dir.filePath(name);
        QFile::remove(path);
        HandBank::write(path);
        {
            // The inner block ends the writing connection's life before the copy is opened again
            // below, so the statements are finished and the reader starts from the changed file.
            // The statements run as one script and may hold several, separated by semicolons.
            SqliteDatabase w(path);
            w.exec(statements);
        }
        // Read-only like the shared bank, so a query that tried to write would fail here too. The
        // caller owns the connection and must let go of it before the next copy of the same name
        // is made.
        return std::make_unique<SqliteDatabase>(path, SqliteDatabase::Mode::ReadOnly);
    }

    // Rows read straight from a statement give the same models as their maps through fromJson.
    static int checkRowReaders(SqliteDatabase &db)
    {
        // Counts the app_question rows that matched and is what the function returns. Option rows
        // are compared as well but not counted. A mismatch in either table returns -1, so callers
        // comparing with an expected count, or asking for more than 50, notice it.
        int n = 0;
        {
            // The two constants add a test point name and a chapter path, values that otherwise
            // come from a question's filing, so that both readers have to fill those fields too.
            // The inner block closes this statement before the option rows are read.
            auto st = db.prepare(QStringLiteral("select q.*, 'x' as topicName, '1,2' as chapterPath from app_question q"));
            // Both readers sit on the same statement: one step moves them together, and they then
            // read the same current row in two ways. Stepping separately for each would compare
            // different rows.
            QuestionRowReader direct(st);
            RowReader maps(st);
            while (st.step()) {
                // The models are compared through their JSON text, which covers each field that
                // toJson writes without naming them here; a field that toJson leaves out would go
                // unnoticed.
                const QString a = QString::fromStdString(direct.read().toJson().dump());
                const QString b = QString::fromStdString(QuestionListData::fromJson(maps.row()).toJson().dump());
                if (a != b) {
                    qWarning().noquote() << a << "\n" << b;
                    return -1;
                }
                ++n;
            }
        }
        auto st = db.prepare(QStringLiteral("select * from app_option"));
        OptionRowReader direct(st);
        RowReader maps(st);
        while (st.step())
            if (direct.read().toJson().dump() != QuestionOptionData::fromJson(maps.row()).toJson().dump())
                return -1;
        return n;
    }

private slots:
    void initTestCase()
    {
        // If a check fails in initTestCase, Qt Test runs none of the test functions, so the tests
        // below may use bank without looking whether it is set.
        QVERIFY(dir.isValid());
        bankPath = dir.filePath(QStringLiteral("questions_70.db"));
        HandBank::write(bankPath);
        bank = std::make_unique<SqliteDatabase>(bankPath, SqliteDatabase::Mode::ReadOnly);
    }

    // --- clean-up of question HTML ---------------------------------------------------------

    void clearHtml_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        QTest::newRow("two blanks") << "a  b" << "a b";
        QTest::newRow("blank and line break") << "a \nb" << "a b";
        QTest::newRow("tab") << "a\tb" << "a b";
        QTest::newRow("no-break and ideographic space") << QString::fromUtf8("a\u00a0\u3000b") << "a b";
        QTest::newRow("br removed without blank") << "a<br>b<br/>c" << "abc";
        QTest::newRow("nbsp removed") << "a&nbsp;b&nbsp;&nbsp;" << "ab";
        // The order of the steps shows here. Taking out the entity and the line breaks first
        // leaves two blanks between a and b and again between b and c, and only joining blanks
        // afterwards gives one each. Joining first would leave the double blanks in the result.
        QTest::newRow("blanks joined by removal") << "a &nbsp; b<br> <br/> c" << "a b c";
        QTest::newRow("ampersand kept") << "A&amp;B &lt;" << "A&amp;B &lt;";
        // Just the attribute goes; the blank in front of it stays, hence the odd looking tag with
        // a blank before its end.
        QTest::newRow("double-quoted style") << "<p style=\"color: red\">x</p>" << "<p >x</p>";
        QTest::newRow("single-quoted style") << "<span style='color:#333'>x</span>" << "<span >x</span>";
        // With two attributes removed the blanks before both remain, and they are joined to one
        // like blanks in the text, so the result has a single blank whatever the number of
        // attributes.
        QTest::newRow("table attributes") << "<table border=\"1\" width=\"100%\"><tr><td height=\"20\">1</td></tr></table>"
                                          << "<table ><tr><td >1</td></tr></table>";
        QTest::newRow("comment") << "a<!-- note -->b" << "ab";
        // A paragraph counts as blank when nothing but blanks, or an empty span as in the next
        // row, is left in it. Its tags are dropped with it, while a paragraph with an image stays
        // although it has no text.
        QTest::newRow("blank paragraph") << "<p> </p>x" << "x";
        QTest::newRow("empty span paragraph") << "<p><span></span></p>x" << "x";
        // The entity has to be removed before blank paragraphs are looked for; otherwise this
        // paragraph would still seem to have content and stay.
        QTest::newRow("nbsp paragraph") << "x<p>&nbsp;</p>" << "x";
        QTest::newRow("image paragraph stays") << "<p><img src=\"a.png\"></p>" << "<p><img src=\"a.png\"></p>";
        QTest::newRow("text paragraph stays") << "<p>字</p><p></p>" << "<p>字</p>";
        // Runs of blanks shrink to one, but a single blank at either end is kept, so this is no
        // trim.
        QTest::newRow("outer text not trimmed") << " a " << " a ";
        QTest::newRow("empty") << "" << "";
        // Attribute-like words in the question text itself are left alone.
        QTest::newRow("text outside tags") << QString::fromUtf8("<p>梁宽width=300mm，height='h'</p>")
                                           << QString::fromUtf8("<p>梁宽width=300mm，height='h'</p>");
        QTest::newRow("plain text with style=") << "style=\"x\" stays" << "style=\"x\" stays";
    }
    void clearHtml()
    {
        QFETCH(QString, input);
        QFETCH(QString, output);
        QCOMPARE(QuestionQueries::clearHtml(input), output);
    }

    void belongList()
    {
        // The order of the list is part of the check: 0 and 2 come first, and the past-paper value
        // 1 is added at the end when past papers are not left out.
        QCOMPARE(QuestionQueries::belongList(1011, true), (QList<int>{0, 2}));
        QCOMPARE(QuestionQueries::belongList(42, false), (QList<int>{0, 2, 1}));
    }

    // --- row assembly ------------------------------------------------------------------------

    void assemblyLookups()
    {
        // Empty id lists give empty maps, so a caller with no questions to complete needs no case
        // of its own.
        QVERIFY(QuestionQueries::generateOptionMap(*bank, {}).isEmpty());
        QVERIFY(QuestionQueries::generateChildMap(*bank, {}).isEmpty());

        // getByDataIds promises no order that this test relies on: the ids are sorted before they
        // are compared, and single rows are then looked up by id.
        const auto list = QuestionQueries::getByDataIds(*bank, {305, 310, 303, 331}, kCategory);
        QCOMPARE(sorted(dataIdsOf(list)), (IdList{303, 305, 310, 331}));
        // Dereferences the result of the search without testing it, so it may be asked only for
        // ids that are in the list. The comparison just above leaves the test when one of the four
        // is missing, which makes these lookups valid.
        auto row = [&](qint64 dataId) {
            return *std::find_if(list.begin(), list.end(), [&](const QuestionListData &q) { return q.dataId == dataId; });
        };

        // Options stored as C, A, D, B come back sorted A..D, their HTML cleaned like the texts.
        const QuestionListData q = row(305);
        QCOMPARE(seqsOf(q.optionList), (QStringList{"A", "B", "C", "D"}));
        QCOMPARE(q.optionList[0].id, 12);
        QCOMPARE(q.optionList[0].content, QStringLiteral("<span >10</span>"));
        QCOMPARE(q.optionList[3].content, QStringLiteral("100"));
        QCOMPARE(q.content, QStringLiteral("<p >超高层建筑是指</p>"));
        QCOMPARE(q.analysisText, QStringLiteral("见规范"));
        // id is the question id, not the row id 305 it was asked for. topicId on the next line is
        // what ties the question to its rows in app_option.
        QCOMPARE(q.id, 9005);
        QCOMPARE(q.topicId, 801);
        QCOMPARE(q.level, 2);
        QCOMPARE(q.score, 2.5);
        QCOMPARE(q.com, 12);
        QCOMPARE(q.success, 7);
        QCOMPARE(q.answerOption, QStringLiteral("D"));

        const QuestionListData multi = row(310);
        // The HTML comment in front of the stored analysis is removed together with its text. The
        // fourth option of the same question loses its leading no-break entity in the same way.
        QCOMPARE(multi.analysisText, QStringLiteral("自然环境等"));
        QCOMPARE(multi.optionList[3].content, QStringLiteral("经济条件"));
        QVERIFY(!multi.com); // NULL stays none
        // An option without content reads as an empty text.
        QCOMPARE(seqsOf(row(331).optionList), (QStringList{"A", "B", "C"}));
        // The content is an optional, and one without a value would not equal an empty string, so
        // this also shows that the text is present and empty rather than missing.
        QCOMPARE(row(331).optionList[2].content, QString());

        // A fill-in question with option rows under its topic gets none.
        const QuestionListData fill = row(303);
        QCOMPARE(fill.type, 4);
        QVERIFY(fill.optionList.isEmpty());
        // The option lookup itself knows nothing of question types and does return the option
        // stored under topic 804. Leaving it out of a fill-in question is therefore decided where
        // questions are assembled, not in this map.
        QCOMPARE(seqsOf(QuestionQueries::generateOptionMap(*bank, {804, 802}).value(804)), (QStringList{"A"}));
        QVERIFY(fill.analysisText && fill.analysisText->isEmpty()); // NULL text reads as empty
    }

    void optionsSortedByLetterInRowOrder_data()
    {
        // In BAB the rows are 5001 B, 5002 A and 5003 B, so the A comes first and the two Bs
        // follow as 5001, 5003. In the long row, 5018 and 5019 are both A and must stay in that
        // order, which a sort that does not keep equal letters in place could swap.
        QTest::addColumn<QString>("letters"); // topic 801's options, in row order (ids 5001, 5002, ...)
        QTest::addColumn<IdList>("ids");      // their ids as the question lists them
        QTest::newRow("repeated letters keep their row order") << "BAB" << IdList{5002, 5001, 5003};
        QTest::newRow("sorted already") << "ABCD" << IdList{5001, 5002, 5003, 5004};
        QTest::newRow("many, reversed, one letter twice")
            << "RQPONMLKJIHGFEDCBAA"
            << IdList{5018, 5019, 5017, 5016, 5015, 5014, 5013, 5012, 5011, 5010, 5009, 5008, 5007, 5006, 5005, 5004,
                      5003, 5002, 5001};
    }
    void optionsSortedByLetterInRowOrder()
    {
        QFETCH(QString, letters);
        QFETCH(IdList, ids);
        // The stored options of 305 are removed first, so that the question lists exactly the
        // letters given. Each letter becomes one row with a rising id, which makes the id tell the
        // row order: the first letter is 5001.
        QString sql = QStringLiteral("delete from app_option where topicId = 801;");
        for (qsizetype i = 0; i < letters.size(); ++i)
            sql += QStringLiteral("insert into app_option (id, topicId, seq, content) values (%1, 801, '%2', 'x');")
                       .arg(5001 + i)
                       .arg(letters[i]);
        const auto copy = changedCopy(QStringLiteral("options.db"), sql);
        // Both ways of reading row 305, by its id and through chapter 25, must list the options
        // alike. The chapter read returns other questions as well, so the row is searched for and
        // checked before it is used.
        for (const auto &list : {QuestionQueries::getByDataIds(*copy, {305}, kCategory),
                                 QuestionQueries::getByChapterIds(*copy, {25}, kCategory)}) {
            const auto q = std::find_if(list.begin(), list.end(), [](const QuestionListData &r) { return r.dataId == 305; });
            QVERIFY(q != list.end());
            IdList got;
            for (const auto &o : q->optionList)
                got << o.id.value_or(-1);
            QCOMPARE(got, ids);
        }
    }

    void caseChildren()
    {
        const auto list = QuestionQueries::getByDataIds(*bank, {350}, kCategory);
        // A failed QCOMPARE returns from the test, so the access to the first element below is
        // reached only with a question there.
        QCOMPARE(list.size(), 1);
        const QuestionListData &c = list[0];
        QCOMPARE(c.type, 6);
        QCOMPARE(c.content, QStringLiteral("某新建办公楼工程背景资料"));
        QVERIFY(c.optionList.isEmpty()); // although option rows carry its topic id
        // Active children in table order; the inactive one is left out.
        QCOMPARE(dataIdsOf(c.subList), (IdList{351, 353, 354}));
        QCOMPARE(questionIdsOf(c.subList), (IdList{9061, 9063, 9064}));
        QCOMPARE(c.subList[0].type, 0);
        QCOMPARE(c.subList[1].type, 5);
        QCOMPARE(c.subList[2].type, 4);
        // Topic 807 stores its options as D, B, A, C; a child's options are sorted by letter like
        // those of a top-level question.
        QCOMPARE(seqsOf(c.subList[0].optionList), (QStringList{"A", "B", "C", "D"}));
        QCOMPARE(c.subList[0].optionList[0].content, QStringLiteral("A项"));
        // The stored text ends in a paragraph holding one blank, which the clean-up removes;
        // children get the clean-up too.
        QCOMPARE(c.subList[0].content, QStringLiteral("<p>小题一</p>"));
        QVERIFY(c.subList[1].optionList.isEmpty()); // a question-and-answer child with option rows
        QVERIFY(c.subList[2].optionList.isEmpty());
        // Child 354 has a NULL content, a NULL topic id and a type without options. It still is
        // listed, with an empty text.
        QCOMPARE(c.subList[2].content, QString());
        for (const auto &child : c.subList)
            QCOMPARE(child.parentId, 350);
        // A child question is never a result of its own.
        QVERIFY(QuestionQueries::getByDataIds(*bank, {351}, kCategory).isEmpty());
        // Asking for the child by question id gives nothing either, so children are reachable just
        // through the subList of their case question.
        QVERIFY(QuestionQueries::getByIds(*bank, {9061}, kCategory).isEmpty());
    }

    // --- question queries ----------------------------------------------------------------

    void getByIdsOrder()
    {
        // 9010 true/false, 9005 single choice, 9002 multiple choice.
        const auto list = QuestionQueries::getByIds(*bank, {9010, 9005, 9010, 9002}, kCategory);
        // 9010 keeps its last position (2).
        QCOMPARE(questionIdsOf(list), (IdList{9005, 9010, 9002}));
        // index is the zero-based place in the list asked for. The ids stand at 0 to 3, with 9010
        // at 0 and 2; since the later place replaces the earlier, place 0 is used by nobody and
        // the first result has index 1.
        QCOMPARE(list[0].index, 1);
        QCOMPARE(list[1].index, 2);
        QCOMPARE(list[2].index, 3);
        // The last argument sorts by type in place of the given order: 9005 is type 0, 9002 type 1
        // and 9010 type 3.
        const auto typed = QuestionQueries::getByIds(*bank, {9010, 9005, 9010, 9002}, kCategory, true);
        QCOMPARE(questionIdsOf(typed), (IdList{9005, 9002, 9010}));
        QVERIFY(QuestionQueries::getByIds(*bank, {}, kCategory).isEmpty());
        // Ids that match no row are passed over without an error, just as an empty list is.
        QVERIFY(QuestionQueries::getByIds(*bank, {-5, 0}, kCategory).isEmpty());
    }

    void getByIdsSharedQuestionId()
    {
        // Rows 330 (inactive) and 331 carry question id 9040; only the active one is read.
        const auto list = QuestionQueries::getByIds(*bank, {9040}, kCategory);
        QCOMPARE(dataIdsOf(list), (IdList{331}));
        QCOMPARE(list[0].content, QStringLiteral("建筑高度大于27.0m的住宅属于"));
        // Topic id and options must come from the active row as well. The old row has topic 809,
        // which has no options, so mixing the rows would show here.
        QCOMPARE(list[0].topicId, 810);
        QCOMPARE(seqsOf(list[0].optionList), (QStringList{"A", "B", "C"}));
        // An inactive-only question id gives nothing.
        QVERIFY(QuestionQueries::getByIds(*bank, {9050}, kCategory).isEmpty());
        QVERIFY(QuestionQueries::getByIds(*bank, {9104}, kCategory).isEmpty());
    }

    void longIdLists()
    {
        // Beyond a thousand ids the list is bound as JSON; the result must not change. The type
        // introduction 9070 is read by no id.
        const IdList all{9060, 9120, 9005, 9050, 9040, 9010, 9101, 9104, 9070, 9002, 9110, 9030, 9105, 9020, 9103, 9080, 9102};
        // Seventeen ids are asked for and fourteen found: 9050 and 9104 have inactive rows only,
        // and 9070 is the type introduction. The rest keep the order they were asked in, which is
        // neither the row order nor the order by type.
        const IdList expected{9060, 9120, 9005, 9040, 9010, 9101, 9002, 9110, 9030, 9105, 9020, 9103, 9080, 9102};
        IdList longList;
        // Padding that matches no question, from 100000000 up. It stands in front of the real ids,
        // so their places show whether unmatched ids are counted.
        for (int i = 0; i < 40000; ++i)
            longList << 100000000 + i;
        longList += all;
        QCOMPARE(questionIdsOf(QuestionQueries::getByIds(*bank, all, kCategory)), expected);
        const auto longResult = QuestionQueries::getByIds(*bank, longList, kCategory);
        QCOMPARE(questionIdsOf(longResult), expected);
        // 9060 is the first real id and follows the 40000 padding ids at places 0 to 39999. Its
        // index is thus its place in the list asked for, not its place in the result.
        QCOMPARE(longResult[0].index, 40000);
        IdList longRows;
        for (int i = 0; i < 3000; ++i)
            longRows << 100000000 + i;
        longRows << 305 << 340 << 301;
        QCOMPARE(sorted(dataIdsOf(QuestionQueries::getByDataIds(*bank, longRows, kCategory))), (IdList{301, 305}));
        // A long disable list excludes the same questions as a short one.
        ChapterQueryOptions opts;
        // disableIds holds question ids, not row ids. The long list ends in the ids of the whole
        // bank, so no question of the chapters is left.
        opts.disableIds = longList;
        QVERIFY(QuestionQueries::getByChapterIds(*bank, kAllChapters, kCategory, opts).isEmpty());
        // The first 2000 entries are padding only; together with 9030 and 9060 exactly rows 320
        // and 350 disappear from the list of all chapters.
        IdList someDisabled = longList.mid(0, 2000);
        someDisabled << 9030 << 9060;
        opts.disableIds = someDisabled;
        QCOMPARE(dataIdsOf(QuestionQueries::getByChapterIds(*bank, kAllChapters, kCategory, opts)),
                 (IdList{331, 305, 310, 370, 301, 303}));
        IdList longChapters;
        for (int i = 0; i < 2000; ++i)
            longChapters << 100000 + i;
        // Unknown chapter ids in front change neither which questions are read nor their order, so
        // the long form of the chapter list must agree with the short one on the next line.
        longChapters += kAllChapters;
        QCOMPARE(dataIdsOf(QuestionQueries::getByChapterIds(*bank, longChapters, kCategory)), Expected::allChapters);
        QCOMPARE(dataIdsOf(QuestionQueries::getByChapterIds(*bank, kAllChapters, kCategory)), Expected::allChapters);
    }

    void getByDataIds()
    {
        // 340 is inactive, 999999 no row.
        const auto list = QuestionQueries::getByDataIds(*bank, {305, 301, 340, 999999}, kCategory);
        QCOMPARE(sorted(dataIdsOf(list)), (IdList{301, 305}));
        QVERIFY(QuestionQueries::getByDataIds(*bank, {330}, kCategory).isEmpty()); // the old row of 9040
        QVERIFY(QuestionQueries::getByDataIds(*bank, {}, kCategory).isEmpty());
    }

    void getByChapterIds_data()
    {
        QTest::addColumn<IdList>("chapters");
        QTest::addColumn<QList<int>>("types");
        // Tells a type list that is not set from one that is set but empty, which the list alone
        // cannot express. Both cases must read questions of all types.
        QTest::addColumn<bool>("useTypes");
        // -1 stands for no limit set. 0 is a real limit and must give an empty list, so it cannot
        // serve as the mark for none.
        QTest::addColumn<int>("limit");
        QTest::addColumn<IdList>("rows");
        QTest::addColumn<IdList>("rowChapters");
        // 330 and 340 are inactive, 401 a past-paper question, 351 a child: none is listed.
        QTest::newRow("leaf chapter") << IdList{25} << QList<int>{} << false << -1 << IdList{331, 305, 310}
                                      << IdList{25, 25, 25};
        QTest::newRow("several chapters") << IdList{26, 27, 41} << QList<int>{} << false << -1
                                          << IdList{320, 370, 301, 303, 350} << IdList{26, 41, 26, 27, 41};
        QTest::newRow("empty type list reads all") << IdList{26, 27, 41} << QList<int>{} << true << -1
                                                   << IdList{320, 370, 301, 303, 350} << IdList{26, 41, 26, 27, 41};
        // Types 0 and 1 leave out 370 (type 2), 301 (type 3), 303 (type 4) and 350 (type 6).
        // Within type 0 the sort values 5, 15 and 40 give 320, 331, 305; then follows 310 of type
        // 1.
        QTest::newRow("choice types") << IdList{25, 26, 27, 41} << QList<int>{0, 1} << true << -1
                                      << IdList{320, 331, 305, 310} << IdList{26, 25, 25, 25};
        // The limit takes the first questions by sort (320, 301, 331), then they are sorted by type.
        QTest::newRow("limit") << IdList{25, 26, 27, 41} << QList<int>{} << false << 3 << IdList{320, 331, 301}
                               << IdList{26, 25, 26};
        QTest::newRow("limit zero") << IdList{25} << QList<int>{} << false << 0 << IdList{} << IdList{};
        QTest::newRow("no chapters") << IdList{} << QList<int>{} << false << -1 << IdList{} << IdList{};
        // Only direct filings count: chapter 10 holds questions only through its children.
        QTest::newRow("chapters without questions") << IdList{10, 50} << QList<int>{} << false << -1 << IdList{} << IdList{};
    }
    void getByChapterIds()
    {
        QFETCH(IdList, chapters);
        QFETCH(QList<int>, types);
        QFETCH(bool, useTypes);
        QFETCH(int, limit);
        QFETCH(IdList, rows);
        QFETCH(IdList, rowChapters);
        // The options are set only where the data row asks for them, so the other rows also test
        // the defaults of ChapterQueryOptions.
        ChapterQueryOptions opts;
        if (useTypes)
            opts.typeList = types;
        if (limit >= 0)
            opts.limit = limit;
        const auto list = QuestionQueries::getByChapterIds(*bank, chapters, kCategory, opts);
        QCOMPARE(dataIdsOf(list), rows);
        QCOMPARE(chapterIdsOf(list), rowChapters);
        // The path is the stored chapterIds text of the filing turned into numbers, from the
        // topmost chapter down to the one filed under.
        const QMap<qint64, QList<qint64>> paths{{25, {10, 30, 25}}, {26, {10, 30, 26}}, {27, {10, 31, 27}}, {41, {40, 41}}};
        const QMap<qint64, QString> names{{25, "民用建筑分类"}, {26, "设计使用年限"}, {27, "水泥"}, {41, "案例分析"}};
        for (const auto &q : list) {
            // The chapter id may be dereferenced here because the comparison of chapterIdsOf has
            // passed: a question without one would have appeared as -1 there.
            QCOMPARE(q.chapterPath, paths.value(*q.chapterId));
            QCOMPARE(q.chapterName, names.value(*q.chapterId));
        }
    }

    void getByChapterIdsFirstFiling()
    {
        // Row 320 is filed under 26 (filing 2) and 27 (filing 7); the filing read first wins.
        const auto list = QuestionQueries::getByChapterIds(*bank, {27, 26}, kCategory);
        QCOMPARE(dataIdsOf(list), (IdList{320, 301, 303})); // each question once, even filed twice
        const QuestionListData &q = list[0];
        // The chapters were asked for as 27, 26, yet 26 wins: the order of the filings decides,
        // not that of the argument. Name, test point and path below must belong to the same
        // filing, so a mixture of the two filings of row 320 would fail.
        QCOMPARE(q.chapterId, 26);
        QCOMPARE(q.chapterName, QStringLiteral("设计使用年限"));
        QCOMPARE(q.topicName, QStringLiteral("设计使用年限"));
        QCOMPARE(q.chapterPath, (QList<qint64>{10, 30, 26}));
        // A filing without a test point names none.
        QCOMPARE(list[2].chapterId, 27);
        QVERIFY(!list[2].topicName);

        // Disabled ids leave those questions out; an empty list leaves everything in.
        ChapterQueryOptions none;
        none.disableIds = IdList{};
        QCOMPARE(dataIdsOf(QuestionQueries::getByChapterIds(*bank, {27, 26}, kCategory, none)), (IdList{320, 301, 303}));
        ChapterQueryOptions some;
        // 424242 is no question and has no effect; 9030 removes row 320 although it is filed under
        // both chapters asked for.
        some.disableIds = IdList{9030, 424242};
        QCOMPARE(dataIdsOf(QuestionQueries::getByChapterIds(*bank, {27, 26}, kCategory, some)), (IdList{301, 303}));
    }

    void getByPaperId_data()
    {
        // The belong list runs parallel to the rows, one value for each expected question. The
        // name stays empty where no question is expected, since no question is then there to carry
        // it.
        QTest::addColumn<qint64>("paper");
        QTest::addColumn<IdList>("rows");
        QTest::addColumn<QList<int>>("belong");
        QTest::addColumn<QString>("name");
        // 612 also links inactive row 404, child 407 and row 99999, which does not exist.
        QTest::newRow("past paper") << qint64(612) << IdList{401, 402, 405} << QList<int>{1, 1, 1}
                                    << QStringLiteral("2023年建筑实务真题");
        // A mock paper reads its questions whatever their belong value.
        QTest::newRow("mock paper") << qint64(608) << IdList{403, 410, 301} << QList<int>{1, 1, 0}
                                    << QStringLiteral("2024年考前密卷");
        QTest::newRow("paper without questions") << qint64(615) << IdList{} << QList<int>{} << QString();
        QTest::newRow("no such paper") << qint64(424242) << IdList{} << QList<int>{} << QString();
    }
    void getByPaperId()
    {
        QFETCH(qint64, paper);
        QFETCH(IdList, rows);
        QFETCH(QList<int>, belong);
        QFETCH(QString, name);
        // The order is again type before sort: in paper 612 that is 401 (type 0), 402 (type 3),
        // 405 (type 6), although 405 has the lowest sort value and is linked before 402.
        const auto list = QuestionQueries::getByPaperId(*bank, paper, kCategory);
        QCOMPARE(dataIdsOf(list), rows);
        for (qsizetype i = 0; i < list.size(); ++i) {
            const QuestionListData &q = list[i];
            QCOMPARE(q.paperId, paper);
            QCOMPARE(q.paperName, name);
            // Indexing belong is within its range because the ids, and with them the lengths, have
            // already been compared.
            QCOMPARE(q.belong, belong[i]);
            QVERIFY(!q.chapterId); // no chapter values from the filings (401 is filed under 27)
        }
        // 407 is linked to the paper in its own right and is a child of 405 too. It may appear
        // just here, under its case question, and not as a fourth result.
        if (paper == 612)
            QCOMPARE(dataIdsOf(list[2].subList), (IdList{406, 407}));
    }

    void getByCategoryId_data()
    {
        // An empty belong list in a data row means that currBelong is left unset, so that
        // withoutZti decides. When values are given they win: the third row passes withoutZti as
        // true and still expects the questions of belong 1.
        QTest::addColumn<bool>("withoutZti");
        QTest::addColumn<QList<int>>("belong");
        QTest::addColumn<bool>("group");
        QTest::addColumn<IdList>("questions");
        // Past-paper questions count only through a paper that is not a mock paper: 9110 is in the
        // mock paper only, 9120 in no paper; 9103 is in a mock paper and a past paper.
        const IdList withPast{9101, 9103, 9030, 9040, 9005, 9002, 9080, 9102, 9010, 9020, 9105, 9060};
        // The twelve questions of withPast are the eight of the default list plus 9101, 9102, 9103
        // and 9105. Ungrouped, 9103 still appears once, because its link to the mock paper adds no
        // combination.
        QTest::newRow("default: belong 0 and 2") << true << QList<int>{} << true << Expected::groupedByCategory;
        QTest::newRow("with past papers") << false << QList<int>{} << true << withPast;
        QTest::newRow("given belong values") << true << QList<int>{0, 1, 2} << true << withPast;
        QTest::newRow("only past papers") << true << QList<int>{1} << true << IdList{9101, 9103, 9102, 9105};
        // One object per filing and paper combination: 9030 and 9005 are filed twice.
        QTest::newRow("ungrouped") << false << QList<int>{} << false
                                   << IdList{9101, 9103, 9030, 9030, 9040, 9005, 9005, 9002, 9080, 9102, 9010,
                                             9020, 9105, 9060};
    }
    void getByCategoryId()
    {
        QFETCH(bool, withoutZti);
        QFETCH(QList<int>, belong);
        QFETCH(bool, group);
        QFETCH(IdList, questions);
        CategoryQueryOptions opts;
        opts.withoutZti = withoutZti;
        if (!belong.isEmpty())
            opts.currBelong = belong;
        opts.isGroup = group;
        // The options reach the query unchanged, and the comparison is by question id in result
        // order, so repeated questions count as often as they appear.
        QCOMPARE(questionIdsOf(QuestionQueries::getByCategoryId(*bank, kCategory, opts)), questions);
    }

    void getByCategoryIdOptions()
    {
        CategoryQueryOptions grouped;
        grouped.isGroup = true;
        CategoryQueryOptions limited = grouped;
        limited.limit = 4; // the first four by sort (9030, 9010, 9040, 9020), then by type
        QCOMPARE(questionIdsOf(QuestionQueries::getByCategoryId(*bank, kCategory, limited)), (IdList{9030, 9040, 9010, 9020}));
        // Limit 0 means no questions, not an unlimited read.
        limited.limit = 0;
        QVERIFY(QuestionQueries::getByCategoryId(*bank, kCategory, limited).isEmpty());
        CategoryQueryOptions disabled = grouped;
        // The type introduction 9070 is never in the result, so naming it changes nothing; 9030 is
        // the one question removed.
        disabled.disableIds = IdList{9070, 9030};
        QCOMPARE(questionIdsOf(QuestionQueries::getByCategoryId(*bank, kCategory, disabled)),
                 (IdList{9040, 9005, 9002, 9080, 9010, 9020, 9060}));
        disabled.disableIds = IdList{};
        QCOMPARE(questionIdsOf(QuestionQueries::getByCategoryId(*bank, kCategory, disabled)), Expected::groupedByCategory);
        // A random choice cannot be compared with a fixed list. The checks are the properties that
        // hold for each draw: the wanted number, order by type, no question twice, and none from
        // outside the pool.
        CategoryQueryOptions random = grouped;
        random.isRandom = true;
        random.limit = 5;
        const auto r = QuestionQueries::getByCategoryId(*bank, kCategory, random);
        QCOMPARE(r.size(), 5);
        QVERIFY(sortedByType(r));
        const IdList picked = sorted(questionIdsOf(r));
        // The ids are sorted first because adjacent_find sees equal values just where they stand
        // side by side.
        QVERIFY(std::adjacent_find(picked.begin(), picked.end()) == picked.end());
        for (qint64 id : picked)
            QVERIFY2(Expected::groupedByCategory.contains(id), qPrintable(QString::number(id)));
        // The limit is above the eight questions of the pool, so the draw must return the whole
        // pool once, and the result is fixed again apart from its order.
        random.limit = 100;
        QCOMPARE(sorted(questionIdsOf(QuestionQueries::getByCategoryId(*bank, kCategory, random))),
                 sorted(Expected::groupedByCategory));
    }

    void getByGroupType_data()
    {
        // -2 selects questions of each type; a value from 0 up selects that one. -1 is the stored
        // type of the introduction 9070, which is absent from the result for -2.
        QTest::addColumn<int>("type");
        QTest::addColumn<IdList>("questions");
        // Every belong value and every paper, the mock paper's and paperless questions included.
        QTest::newRow("every type") << -2 << Expected::everyType;
        QTest::newRow("true/false") << 3 << IdList{9102, 9120, 9010};
        QTest::newRow("case") << 6 << IdList{9105, 9060};
        QTest::newRow("none of the type") << 2 + 40 << IdList{};
    }
    void getByGroupType()
    {
        QFETCH(int, type);
        QFETCH(IdList, questions);
        const auto list = QuestionQueries::getByGroupType(*bank, kCategory, type);
        QCOMPARE(questionIdsOf(list), questions);
        // Both case questions must bring their active children, whichever belong value they have:
        // 9060 without its inactive child 352, and 9105 with 406 and 407.
        for (const auto &q : list)
            if (q.type == 6)
                QCOMPARE(dataIdsOf(q.subList), q.id == 9060 ? (IdList{351, 353, 354}) : (IdList{406, 407}));
    }

    void getZtiPaper()
    {
        const auto paper = QuestionQueries::getZtiPaperWithPaperId(*bank, 612);
        // The result is empty for an unknown paper, as the last line of this test shows, so it is
        // checked before it is dereferenced.
        QVERIFY(paper);
        QCOMPARE(paper->name, QStringLiteral("2023年建筑实务真题"));
        QCOMPARE(paper->paperYear, 2023);
        // The total is the stored column of the paper, 4, and not a count of its links:
        // getTotalByPaperIds finds 3 questions for the same paper.
        QCOMPARE(paper->total, 4);
        // The groups come from the JSON text in groupList and keep its order; qtype and groupName
        // there fill qType and name. Paper 615 has NULL in that column and gets an empty list
        // instead of an error.
        QCOMPARE(paper->groupList.size(), 3);
        QCOMPARE(paper->groupList[2].qType, 6);
        QCOMPARE(paper->groupList[2].name, QStringLiteral("案例分析题"));
        const auto undated = QuestionQueries::getZtiPaperWithPaperId(*bank, 615);
        QVERIFY(undated);
        QVERIFY(!undated->paperYear);
        QVERIFY(undated->groupList.isEmpty());
        QVERIFY(!QuestionQueries::getZtiPaperWithPaperId(*bank, 77));
    }

    void questionIdsByChapter()
    {
        const IdList chapters{26, 27, 10, 41};
        const auto map = QuestionQueries::getQuestionIdsByChapterIds(*bank, chapters, kCategory, {});
        QCOMPARE(sorted(map.keys()), (IdList{26, 27, 41})); // 10 holds no admitted question
        // Question 9030 is listed under 26 and again under 27. Unlike getByChapterIds, which gives
        // a question to its first filing, this map keeps each chapter complete.
        QCOMPARE(sorted(map.value(26)), (IdList{9010, 9030}));
        QCOMPARE(sorted(map.value(27)), (IdList{9020, 9030})); // not inactive 9050, nor past-paper 9101
        QCOMPARE(sorted(map.value(41)), (IdList{9060, 9080})); // not child 9061
        // With type 3 only 9010 matches. Chapters whose questions are all of other types get no
        // key at all, rather than a key with an empty list.
        const auto tf = QuestionQueries::getQuestionIdsByChapterIds(*bank, chapters, kCategory, {3});
        QCOMPARE(tf.keys(), (IdList{26}));
        QCOMPARE(tf.value(26), (IdList{9010}));
        QVERIFY(QuestionQueries::getQuestionIdsByChapterIds(*bank, {}, kCategory, {}).isEmpty());
    }

    // --- counts --------------------------------------------------------------------------

    void totalsByBelong()
    {
        // For belong 0 these are rows 301, 303, 305, 320, 331 and 350, for belong 1 rows 401, 402,
        // 403, 405, 410 and 420, for belong 2 rows 310 and 370. Category 5555 has no questions and
        // must be absent from the keys.
        const auto map = QuestionQueries::getTotalWithCategoryIdsGroupByBelong(*bank, {kCategory, kOtherCategory, 5555});
        QCOMPARE(sorted(map.keys()), (IdList{kCategory, kOtherCategory}));
        QCOMPARE(toMap(map.value(kCategory)), (QMap<int, qint64>{{0, 6}, {1, 6}, {2, 2}})); // 9070 is no question
        QCOMPARE(toMap(map.value(kOtherCategory)), (QMap<int, qint64>{{0, 2}, {1, 1}})); // no key without rows
        QVERIFY(QuestionQueries::getTotalWithCategoryIdsGroupByBelong(*bank, {}).isEmpty());
    }

    void totalsByChapter()
    {
        // Distinct questions: 305 is filed twice under 25. Only direct filings count (10, 30, 31
        // and 40 are parents), and 50 has none.
        QCOMPARE(toMap(QuestionQueries::getTotalByChapterIds(*bank, kAllChapters, kCategory)), Expected::totalsByChapter);
        // The unknown chapter 999 gets no key, so a caller has to read a missing key as no
        // questions.
        QCOMPARE(toMap(QuestionQueries::getTotalByChapterIds(*bank, {27, 999}, kCategory)), (QMap<qint64, qint64>{{27, 2}}));
        QVERIFY(QuestionQueries::getTotalByChapterIds(*bank, {}, kCategory).isEmpty());
    }

    void totalsByType_data()
    {
        QTest::addColumn<bool>("withoutZti");
        QTest::addColumn<TypeTotals>("totals");
        // The totals add up to the fourteen active top-level questions; without past papers eight
        // remain. Type 0 falls from 6 to 3 through 9101, 9103 and 9110, type 3 from 3 to 1 through
        // 9102 and 9120, and type 6 from 2 to 1 through 9105.
        QTest::newRow("all belong values") << false
                                           << TypeTotals{{0, 6}, {1, 1}, {2, 1}, {3, 3}, {4, 1}, {6, 2}};
        QTest::newRow("without past papers") << true
                                             << TypeTotals{{0, 3}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {6, 1}};
    }
    void totalsByType()
    {
        QFETCH(bool, withoutZti);
        QFETCH(TypeTotals, totals);
        const auto list = QuestionQueries::getTotalByCategoryIdGroupByType(*bank, kCategory, withoutZti);
        QMap<int, qint64> got;
        for (const TypeData &t : list) {
            QVERIFY(t.type);
            // Inserting a type twice would overwrite the first total without a sound, so a type
            // that came back in two entries has to be caught before the insert.
            QVERIFY(!got.contains(*t.type));
            // No snapshot is passed to this query, so the answered count has nothing to come from
            // and stays 0.
            QCOMPARE(t.com, 0);
            got.insert(*t.type, t.total);
        }
        QCOMPARE(got, totals);
        QVERIFY(QuestionQueries::getTotalByCategoryIdGroupByType(*bank, 4242, withoutZti).isEmpty());
    }

    void totalWithoutZti()
    {
        // Belong 0 and 2 filed under a chapter: the type introduction 9070 is filed under none.
        QCOMPARE(QuestionQueries::getTotalByCategoryIdWithoutZti(*bank, kCategory), 8);
        // Of the past-paper questions only 9101 is filed.
        QCOMPARE(QuestionQueries::getTotalByCategoryIdWithoutZti(*bank, kCategory, QList<int>{1}), 1);
        QCOMPARE(QuestionQueries::getTotalByCategoryIdWithoutZti(*bank, kOtherCategory), 2);
        QCOMPARE(QuestionQueries::getTotalByCategoryIdWithoutZti(*bank, 4242), 0);
    }

    void answeredCounts()
    {
        // A snapshot fixture with the columns the answered-question filter reads.
        QTemporaryDir snapDir;
        // The file lives in a directory of its own, declared before the connection, so the
        // connection is closed before the directory is removed.
        SqliteDatabase snap(snapDir.filePath(QStringLiteral("user_snapshot_1.db")));
        // The fixture has runs (app_user_paper) and answers (app_user_result), joined through
        // uuid. Both have their own type and deletion mark, and the rows inserted below spoil one
        // condition at a time.
        snap.exec(QStringLiteral(
            "CREATE TABLE app_user_paper (id INTEGER PRIMARY KEY AUTOINCREMENT, uuid TEXT NOT NULL, user_id INTEGER NOT NULL,"
            " type INTEGER, category_id INTEGER, deleted_at TEXT NULL);"
            "CREATE TABLE app_user_result (id INTEGER PRIMARY KEY AUTOINCREMENT, uuid TEXT NOT NULL, user_id INTEGER NOT NULL,"
            " paper_type INTEGER, topic_id INTEGER NOT NULL, data_id INTEGER, parent_id INTEGER DEFAULT 0,"
            " category_id INTEGER, deleted_at TEXT NULL);"));
        // The category's active top-level questions, every belong value (the type introduction
        // 9070 is none).
        const IdList all{9002, 9005, 9010, 9020, 9030, 9040, 9060, 9080, 9101, 9102, 9103, 9105, 9110, 9120};

        // No runs: nothing answered.
        QCOMPARE(QuestionQueries::getTotalByCategoryId(*bank, &snap, kCategory).com, 0);
        // The total is taken from the bank alone, so it is 14 with an empty snapshot and also
        // without a snapshot, where a null pointer is passed. With the null pointer the answered
        // count is 0, not an error.
        QCOMPARE(QuestionQueries::getTotalByCategoryId(*bank, &snap, kCategory).total, 14);
        QCOMPARE(sorted(QuestionQueries::getUnComIdsByCategoryId(*bank, &snap, kCategory)), all);
        QCOMPARE(QuestionQueries::getTotalByCategoryId(*bank, nullptr, kCategory).com, 0);
        QCOMPARE(QuestionQueries::getTotalByCategoryId(*bank, nullptr, kCategory).total, 14);
        QCOMPARE(QuestionQueries::getTotalByCategoryId(*bank, nullptr, kOtherCategory).total, 3);

        // Three of these runs are unfit as a whole: run-10 by its type, run-gone by its deletion
        // and the one with the empty uuid. run-other belongs to the second category.
        snap.exec(QStringLiteral(
            "INSERT INTO app_user_paper (uuid, user_id, type, category_id, deleted_at) VALUES"
            " ('run-1', 1, 2, 7001, NULL), ('run-2', 1, 1, 7001, NULL), ('run-10', 1, 10, 7001, NULL),"
            " ('run-gone', 1, 2, 7001, '2024-01-01 10:00:00'), ('', 1, 2, 7001, NULL), ('run-other', 1, 2, 7002, NULL);"));
        // Question 9080 is tried three times, through a deleted run, a deleted answer and an empty
        // uuid, and must remain unanswered. 9002 and 9010 test type 10 on either side of the join:
        // 9002 has it in the answer although its run is of type 2, and 9010 has it in its run.
        snap.exec(QStringLiteral(
            "INSERT INTO app_user_result (uuid, user_id, paper_type, topic_id, parent_id, category_id, deleted_at) VALUES"
            " ('run-1', 1, 2, 9005, 0, 7001, NULL),"      // answered
            " ('run-2', 1, 1, 9005, 0, 7001, NULL),"      // again in another run: counts once
            " ('run-1', 1, 2, 9060, 0, 7001, NULL),"      // the case question itself
            " ('run-1', 1, 2, 9061, 7, 7001, NULL),"      // its child: not a question of its own
            " ('run-10', 1, 10, 9010, 0, 7001, NULL),"    // run of practice type 10
            " ('run-1', 1, 10, 9002, 0, 7001, NULL),"     // answer of paper type 10
            " ('run-gone', 1, 2, 9080, 0, 7001, NULL),"   // run deleted
            " ('run-1', 1, 2, 9080, 0, 7001, '2024-01-01 10:00:00')," // answer deleted
            " ('', 1, 2, 9080, 0, 7001, NULL),"           // no run uuid
            " ('run-1', 1, 2, 0, 0, 7001, NULL),"         // topic 0
            " ('run-other', 1, 2, 9010, 0, 7002, NULL);")); // other category
        // Compared without sorting, so the ids must come back in rising order and once each,
        // although 9005 was answered in two runs.
        QCOMPARE(QuestionQueries::answeredTopicIds(&snap, kCategory), (IdList{9005, 9060}));
        const CategoryTotal t = QuestionQueries::getTotalByCategoryId(*bank, &snap, kCategory);
        QCOMPARE(t.total, 14);
        QCOMPARE(t.com, 2);
        IdList unanswered = all;
        // The unanswered ids are the complement within the fourteen questions: what the count
        // reports as answered, and nothing else, is missing from this list.
        unanswered.removeOne(9005);
        unanswered.removeOne(9060);
        QCOMPARE(sorted(QuestionQueries::getUnComIdsByCategoryId(*bank, &snap, kCategory)), unanswered);
    }

    void topicList()
    {
        const auto list = QuestionQueries::getTopicListByCategoryId(*bank, kCategory);
        QCOMPARE(list.size(), Expected::topicCount);
        // One filing per question (by its row id), with a test point: not 303, whose filing names
        // none, nor inactive 340, child 351 or the other category's 500 and 501.
        QMap<qint64, qint64> topics;
        QMap<qint64, QString> names;
        for (const auto &t : list) {
            // The map would silently replace an entry for a question that came back twice, so this
            // is checked before the insert; together with the size above it shows one entry per
            // question.
            QVERIFY(!topics.contains(t.questionId));
            topics.insert(t.questionId, t.topicId);
            names.insert(t.topicId, t.topicName);
        }
        QCOMPARE(topics.keys(), (QList<qint64>{301, 305, 310, 320, 331, 350, 370, 401}));
        QVERIFY(topics.value(320) == 502 || topics.value(320) == 506); // filed twice, either filing
        // Row 320 is taken out once its two valid answers have been accepted, so that the
        // remaining seven can be compared exactly.
        topics.remove(320);
        QCOMPARE(topics, (QMap<qint64, qint64>{{301, 503}, {305, 501}, {310, 501}, {331, 505}, {350, 508}, {370, 509}, {401, 510}}));
        // A test point shared by several questions keeps one id and name.
        QSet<qint64> pointIds;
        // Rows 305 and 310 share this test point. Collecting the ids in a set shows whether a
        // point was numbered anew for each question that uses it: the set would then hold more
        // than one id.
        for (const auto &t : list)
            if (t.topicName == QStringLiteral("民用建筑的分类"))
                pointIds.insert(t.topicId);
        QCOMPARE(pointIds, (QSet<qint64>{501}));
        QCOMPARE(names.value(510), QStringLiteral("水泥的性能"));
        QVERIFY(QuestionQueries::getTopicListByCategoryId(*bank, 4242).isEmpty());
    }

    void names_data()
    {
        QTest::addColumn<qint64>("question");
        QTest::addColumn<QString>("name");
        // The name is looked for in two steps, the chapter of a filing before the name of a paper,
        // and a dash stands for neither. 9101 has both a filing and a past paper and must give the
        // chapter.
        QTest::newRow("filed and in a paper: the chapter") << qint64(9101) << QStringLiteral("水泥");
        QTest::newRow("filed and in a mock paper") << qint64(9010) << QStringLiteral("设计使用年限");
        QTest::newRow("in a paper only") << qint64(9102) << QStringLiteral("2023年建筑实务真题");
        QTest::newRow("in a mock paper only") << qint64(9110) << QStringLiteral("2024年考前密卷");
        QTest::newRow("neither: type introduction") << qint64(9070) << QStringLiteral("-");
        QTest::newRow("neither: past-paper question in no paper") << qint64(9120) << QStringLiteral("-");
        QTest::newRow("no such question") << qint64(1) << QStringLiteral("-");
    }
    void names()
    {
        QFETCH(qint64, question);
        QFETCH(QString, name);
        QCOMPARE(QuestionQueries::getNameById(*bank, question), name);
    }

    void paperLists()
    {
        auto idsOf = [](const QList<PaperListData> &papers) {
            IdList out;
            for (const auto &p : papers)
                out << p.id.value_or(-1);
            return out;
        };
        // Newest first; a paper without a year comes last.
        const auto all = QuestionQueries::getAllPaperListWithCategoryId(*bank, kCategory);
        // The years are 2024, 2023, 2021 and NULL, so the order differs from that of the ids. The
        // papers of all types are listed here, the mock paper 608 among them.
        QCOMPARE(idsOf(all), (IdList{608, 612, 604, 615}));
        QCOMPARE(all[0].paperYear, 2024);
        QCOMPARE(all[0].remark, QStringLiteral("密卷"));
        QCOMPARE(all[1].com, 120);
        QCOMPARE(all[1].answerTime, 240);
        QCOMPARE(all[1].paperScore, 160.0);
        QCOMPARE(all[1].groupList.size(), 3);
        // The past-paper list drops 608, which has type 4, but keeps 615 in spite of its missing
        // year.
        QCOMPARE(idsOf(QuestionQueries::getZtiPaperListWithCategoryId(*bank, kCategory)), (IdList{612, 604, 615}));
        QCOMPARE(idsOf(QuestionQueries::getZtiPaperListWithCategoryId(*bank, kOtherCategory)), (IdList{630}));
        QVERIFY(QuestionQueries::getZtiPaperListWithCategoryId(*bank, 7003).isEmpty());
        QVERIFY(QuestionQueries::getAllPaperListWithCategoryId(*bank, 7003).isEmpty());
    }

    void totalsByPaper()
    {
        // Past-paper (belong 1) top-level active questions: not 612's inactive 404, child 407 or
        // missing row 99999, nor mock paper 608's belong-0 question 301.
        QCOMPARE(toMap(QuestionQueries::getTotalByPaperIds(*bank, {612, 604, 608, 615, 999})), Expected::totalsByPaper);
        QVERIFY(QuestionQueries::getTotalByPaperIds(*bank, {}).isEmpty());
    }

    // A bank that grows columns of the same names in its other tables answers the same.
    void grownSchemaAnswersTheSame()
    {
        // Added columns give existing rows their defaults, and these are chosen to be wrong for a
        // question: status 0 looks inactive, belong 3 and 5 match nothing, parentId 5 looks like a
        // child. A query that joins these tables and names such a column without its table would
        // fail as ambiguous or lose rows, so each column in the joins needs its table.
        const auto grown = changedCopy(QStringLiteral("grown.db"), QStringLiteral(
            "ALTER TABLE app_paper ADD COLUMN belong INTEGER DEFAULT 3;"
            "ALTER TABLE app_paper ADD COLUMN sort INTEGER DEFAULT 9;"
            "ALTER TABLE app_paper ADD COLUMN parentId INTEGER DEFAULT 5;"
            "ALTER TABLE app_paper ADD COLUMN questionId INTEGER DEFAULT 5;"
            "ALTER TABLE app_topic_question ADD COLUMN status INTEGER DEFAULT 0;"
            "ALTER TABLE app_topic_question ADD COLUMN sort INTEGER DEFAULT 0;"
            "ALTER TABLE app_topic_question ADD COLUMN belong INTEGER DEFAULT 5;"
            "ALTER TABLE app_paper_question ADD COLUMN categoryId INTEGER DEFAULT 0;"));
        CategoryQueryOptions grouped;
        grouped.isGroup = true;
        QCOMPARE(questionIdsOf(QuestionQueries::getByCategoryId(*grown, kCategory, grouped)), Expected::groupedByCategory);
        QCOMPARE(dataIdsOf(QuestionQueries::getByChapterIds(*grown, kAllChapters, kCategory)), Expected::allChapters);
        QCOMPARE(questionIdsOf(QuestionQueries::getByGroupType(*grown, kCategory, -2)), Expected::everyType);
        QCOMPARE(dataIdsOf(QuestionQueries::getByPaperId(*grown, 612, kCategory)), (IdList{401, 402, 405}));
        QCOMPARE(toMap(QuestionQueries::getTotalByPaperIds(*grown, {612, 604, 608})), Expected::totalsByPaper);
        QCOMPARE(QuestionQueries::getTopicListByCategoryId(*grown, kCategory).size(), Expected::topicCount);
        QCOMPARE(toMap(QuestionQueries::getTotalByChapterIds(*grown, kAllChapters, kCategory)), Expected::totalsByChapter);
        QCOMPARE(QuestionQueries::getNameById(*grown, 9101), QStringLiteral("水泥"));
    }

    void textsCleanedOnceByEveryRead_data()
    {
        // "&&nbsp;nbsp;" reads "&nbsp;" cleaned once and "" cleaned twice: the texts of 305 (its
        // analysis NULL), 310 and 401, and 305's option A, as each read returns them.
        QTest::addColumn<QString>("read");
        QTest::addColumn<IdList>("rows"); // of 305, 310, 401: those the read returns
        QTest::newRow("by question ids") << "ids" << IdList{305, 310, 401};
        QTest::newRow("by row ids") << "rows" << IdList{305, 310, 401};
        QTest::newRow("by chapter") << "chapter" << IdList{305, 310};
        QTest::newRow("by paper") << "paper" << IdList{401};
        QTest::newRow("by category, once per filing") << "category" << IdList{305, 305, 310};
        QTest::newRow("by type") << "type" << IdList{305, 310, 401};
    }
    void textsCleanedOnceByEveryRead()
    {
        QFETCH(QString, read);
        QFETCH(IdList, rows);
        // Removing the inner entity from the marked text leaves its two outer parts, which then
        // join to form a new one. A second pass would remove that too, so the text tells how often
        // it was cleaned.
        const auto copy = changedCopy(QStringLiteral("cleaned.db"),
                                      QStringLiteral("update app_question set content = '&&nbsp;nbsp;题' where id in (305, 401);"
                                                     "update app_question set analysisText = NULL where id = 305;"
                                                     "update app_question set analysisText = '&&nbsp;nbsp;析' where id = 310;"
                                                     "update app_option set content = '&&nbsp;nbsp;10' where id = 12;"));
        // The data row's word picks one query; the checks after it are the same for each. The last
        // branch takes any other word as the read by type.
        QList<QuestionListData> list;
        if (read == QLatin1String("ids"))
            list = QuestionQueries::getByIds(*copy, {9005, 9002, 9101}, kCategory);
        else if (read == QLatin1String("rows"))
            list = QuestionQueries::getByDataIds(*copy, {305, 310, 401}, kCategory);
        else if (read == QLatin1String("chapter"))
            list = QuestionQueries::getByChapterIds(*copy, {25}, kCategory);
        else if (read == QLatin1String("paper"))
            list = QuestionQueries::getByPaperId(*copy, 612, kCategory);
        else if (read == QLatin1String("category"))
            list = QuestionQueries::getByCategoryId(*copy, kCategory);
        else
            list = QuestionQueries::getByGroupType(*copy, kCategory, -2);
        IdList found;
        for (const QuestionListData &q : list) {
            if (q.dataId == 305) {
                QCOMPARE(q.content, QStringLiteral("&nbsp;题"));
                QVERIFY(q.analysisText && q.analysisText->isEmpty());
                // value(0) returns an empty option when the list has none, so a missing list fails
                // the comparison instead of reading past the end.
                QCOMPARE(q.optionList.value(0).id, 12);
                QCOMPARE(q.optionList.value(0).content, QStringLiteral("&nbsp;10"));
            } else if (q.dataId == 310) {
                QCOMPARE(q.analysisText, QStringLiteral("&nbsp;析"));
            } else if (q.dataId == 401) {
                QCOMPARE(q.content, QStringLiteral("&nbsp;题"));
            } else {
                // Reads by type, chapter or category return other rows too; those are skipped and
                // not counted as found.
                continue;
            }
            found << *q.dataId;
        }
        // The list of rows found is compared at the end because the loop alone would also pass if
        // none of the three rows had been returned.
        QCOMPARE(sorted(found), rows);
    }

    void filingTextsOfManyQuestions()
    {
        // 700 questions (rows 10000.., type 4, so without options) filed under chapter 25 once
        // each: test points interleaved, more distinct ones than the reader keeps apart, NULL and
        // empty among them; every tenth filing names the chapter otherwise, every 50th gives its
        // path as a number.
        const auto copy = changedCopy(
            QStringLiteral("filings.db"),
            QStringLiteral(
                "with recursive n(i) as (select 0 union all select i + 1 from n where i < 699)"
                " insert into app_question (id, questionId, topicId, parentId, categoryId, status, belong, type, sort,"
                " content, answerOption) select 10000 + i, 20000 + i, NULL, 0, 7001, 1, 0, 4, 100 + i, 'q', NULL from n;"
                "with recursive n(i) as (select 0 union all select i + 1 from n where i < 699)"
                " insert into app_topic_question (questionId, chapterId, chapterName, chapterIds, topicId, topicName)"
                " select 10000 + i, 25, case when i % 10 = 9 then '分类' || (i % 3) else '民用建筑分类' end,"
                " case when i % 50 = 7 then 25 else '10,30,25' end, NULL,"
                " case i % 7 when 0 then NULL when 1 then '' else '考点' || (i * 37 % 301) end from n;"));
        const auto list = QuestionQueries::getByChapterIds(*copy, {25}, kCategory);
        // The type 4 rows have higher sort values than the bank's own and follow them, but the
        // test looks each up by its id and does not depend on the order.
        QCOMPARE(list.size(), 703); // with 331, 305 and 310
        int checked = 0;
        for (const QuestionListData &q : list) {
            if (*q.dataId < 10000)
                continue;
            // The row id gives back the counter the row was made from, and the expected texts
            // follow from it as in the SQL. For i = 9 the chapter is named with 9 % 3 = 0 and the
            // test point has the number 9 * 37 % 301 = 32; for i = 7 the path is just 25 and the
            // test point is NULL.
            const qint64 i = *q.dataId - 10000;
            QCOMPARE(q.chapterId, 25);
            QCOMPARE(q.chapterName, i % 10 == 9 ? QStringLiteral("分类%1").arg(i % 3) : QStringLiteral("民用建筑分类"));
            QCOMPARE(q.chapterPath, (i % 50 == 7 ? QList<qint64>{25} : QList<qint64>{10, 30, 25}));
            switch (i % 7) {
            case 0: QVERIFY(!q.topicName); break;
            // An empty test point name must remain a present, empty text and not turn into the
            // missing one of the case above; the second check tells them apart.
            case 1: QCOMPARE(q.topicName, QString()); QVERIFY(q.topicName); break;
            default: QCOMPARE(q.topicName, QStringLiteral("考点%1").arg(i * 37 % 301));
            }
            ++checked;
        }
        QCOMPARE(checked, 700);
    }

    void idPlaces_data()
    {
        QTest::addColumn<IdList>("ids"); // kept in this order, places 1, 2, ...
        // 0 and -1 are ordinary ids here, so the table cannot use either of them as its mark for
        // an unused entry.
        QTest::newRow("zero, negative and large ids") << IdList{0, -1, qint64(1) << 40, -(qint64(1) << 62), 7};
        IdList strided; // more than the room asked for: the table grows while ids are kept
        for (qint64 i = 0; i < 3000; ++i)
            strided << 1000000 + 30 * i;
        QTest::newRow("many, one stride apart") << strided;
        IdList sameLowBits;
        // Each id is a multiple of 2 to the 32nd, so the lower 32 bits are 0 for all 300. A table
        // that picked its entry from those bits alone would put them all in the same spot.
        for (qint64 i = 0; i < 300; ++i)
            sameLowBits << (i << 32);
        QTest::newRow("same low bits") << sameLowBits;
    }
    void idPlaces()
    {
        QFETCH(IdList, ids);
        // Room for 4 is a starting size and no limit: the longer rows keep 300 and 3000 ids in the
        // same table.
        IdPlaces places(4);
        for (qsizetype i = 0; i < ids.size(); ++i) {
            // The lookup hands out a reference that is 0 for a new id, and storing a place there
            // keeps the id. The reference is used up before the next lookup, since the table can
            // grow then; do not hold one over a later call. Places start at 1 because 0 means not
            // kept.
            qsizetype &place = places[ids[i]];
            QCOMPARE(place, 0);
            place = i + 1;
        }
        QCOMPARE(places[ids.first()], 1); // kept once: asking again finds it
        places[424242424242]; // asked for and left at 0: not kept
        // All ids are read again after the growth and after the lookup that was left at 0, so
        // neither may have lost or moved an entry.
        for (qsizetype i = 0; i < ids.size(); ++i)
            QCOMPARE(places.value(ids[i]), i + 1);
        QCOMPARE(places.value(424242424242), 0);
        QCOMPARE(places.value(3), 0);
    }

    void rowReadersMatchMapParsing()
    {
        // 27 is the number of rows in app_question, both categories, inactive rows and children
        // included, so it has to change with each question added to the bank.
        QCOMPARE(checkRowReaders(*bank), 27);
    }

    void repeatedShortTextsReadAsStored()
    {
        // Short texts that repeat in many forms (more distinct ones than the reader keeps, at the
        // length where it stops keeping them, empty, NULL, one character, not ASCII) read on every
        // row as the map reader reads them.
        auto st = bank->prepare(QStringLiteral(
            "with recursive n(i) as (select 0 union all select i + 1 from n where i < 599)"
            " select i as id, 'A,' || (i % 97) as answerOption,"
            " case i % 5 when 0 then NULL when 1 then '' when 2 then char(65 + i % 3) else '考点' || (i % 41) end as topicName,"
            " substr('abcdefghijklmnopqrstuvwxyz', 1, 22 + i % 4) || (i % 2) as paperName from n"));
        // The statement makes up its 600 rows itself and needs no table. Row 7, for example, has
        // the answer A,7, the test point B, and a paper name of the letters a to y followed by 1;
        // the paper names are 23 to 26 characters long.
        QuestionRowReader direct(st);
        RowReader maps(st);
        int rows = 0;
        while (st.step()) {
            const QuestionListData a = direct.read();
            const QuestionListData b = QuestionListData::fromJson(maps.row());
            QCOMPARE(a.answerOption, b.answerOption);
            QCOMPARE(a.topicName, b.topicName);
            QCOMPARE(a.paperName, b.paperName);
            // Comparing the two readers would not notice a mistake they share, so this text is
            // also worked out from the row number: row 100 must read A,3.
            QCOMPARE(a.answerOption, QStringLiteral("A,%1").arg(*a.dataId % 97));
            ++rows;
        }
        QCOMPARE(rows, 600);
    }

    void chapterPathForms_data()
    {
        QTest::addColumn<QString>("value"); // an SQL expression
        QTest::addColumn<QList<qint64>>("path");
        // A piece that cannot be read as a number becomes 0 and keeps its place, so the path has
        // as many entries as the text has pieces: the comma at the end of '1,,2,' adds a last 0.
        // An empty text and NULL count as one empty piece.
        QTest::newRow("digits") << "'12,0,15'" << QList<qint64>{12, 0, 15};
        QTest::newRow("empty") << "''" << QList<qint64>{0};
        QTest::newRow("NULL") << "NULL" << QList<qint64>{0};
        QTest::newRow("empty pieces") << "'1,,2,'" << QList<qint64>{1, 0, 2, 0};
        QTest::newRow("blanks and signs") << "' 3 , +4,-5'" << QList<qint64>{3, 4, -5};
        QTest::newRow("not a number") << "'a,7'" << QList<qint64>{0, 7};
        QTest::newRow("eighteen digits") << "'123456789012345678'" << QList<qint64>{123456789012345678};
        // Twenty digits do not fit into 64 bits; the piece reads as 0, not as a cut or wrapped
        // number, and the piece after it is read as usual.
        QTest::newRow("too long") << "'99999999999999999999,1'" << QList<qint64>{0, 1};
        QTest::newRow("integer") << "42" << QList<qint64>{42};
        QTest::newRow("real") << "4.0" << QList<qint64>{4};
    }
    void chapterPathForms()
    {
        // Read from the row as the map reader converts it.
        QFETCH(QString, value);
        QFETCH(QList<qint64>, path);
        // The value is pasted in as SQL and not bound, because the rows differ in the type the
        // database gives the column: text, NULL, integer or real.
        auto st = bank->prepare(QStringLiteral("select %1 as chapterPath").arg(value));
        QuestionRowReader direct(st);
        RowReader maps(st);
        QVERIFY(st.step());
        QCOMPARE(direct.read().chapterPath, path);
        QCOMPARE(QuestionListData::fromJson(maps.row()).chapterPath, path);
    }

    // A chapter row read straight from the statement reads as its map does through fromJson,
    // and fails where that fails, with the same message.
    void chapterRowForms_data()
    {
        QTest::addColumn<QString>("columns"); // SQL expressions named as the chapter columns
        QTest::addColumn<QString>("chapter"); // name|parentId|sort|parentIds|id, or the error
        // parentIds drops the 0 in front, whereas the chapterPath of a question keeps a 0. The two
        // lists are read by different rules.
        QTest::newRow("as stored") << "'第一章' as name, 0 as parentId, 3 as sort, '0,12' as parentIds, 5 as id"
                                   << "第一章|0|3|12|5";
        QTest::newRow("nulls") << "NULL as name, NULL as parentId, NULL as sort, NULL as parentIds, NULL as id"
                               << "-|-|-||-";
        QTest::newRow("no columns but the id") << "5 as id" << "-|-|-||5";
        // Blanks around a number are allowed and a negative one is kept, while 0, the empty piece
        // and the x are dropped, so three of the six pieces remain.
        QTest::newRow("odd parent lists") << "'0,,7, 8 ,x,-2' as parentIds, 5 as id" << "-|-|-|7,8,-2|5";
        // Reals with a whole value pass as integers, as 4.0 does here. A sort of 0.5 in the last
        // row is an error, but a parent list of 4.5 in the next row just gives an empty list.
        QTest::newRow("parent list as a number") << "12 as parentIds, 4.0 as sort, 5.0 as id" << "-|-|4|12|5";
        QTest::newRow("parent list as a real") << "4.5 as parentIds" << "-|-|-||-";
        QTest::newRow("name as bytes") << "x'41' as name" << "A|-|-||-";
        QTest::newRow("a later column wins") << "'a' as name, 'b' as name, 1 as id, 2 as id" << "b|-|-||2";
        QTest::newRow("text id") << "'5' as id" << "error";
        // Two columns are wrong at once, so the readers must also agree on which of them they
        // report.
        QTest::newRow("number as name") << "3 as name, 'x' as id" << "error";
        QTest::newRow("real sort") << "0.5 as sort" << "error";
    }
    void chapterRowForms()
    {
        QFETCH(QString, columns);
        QFETCH(QString, chapter);
        // Turns a read into one line of text, either the chapter or the error message, so that
        // both readers can be compared with a single comparison. The read is passed as a function
        // because it has to run inside the try block; called beforehand, its exception would end
        // the test.
        auto describe = [](const std::function<ChapterData()> &read) {
            try {
                const ChapterData c = read();
                QStringList parents;
                for (qint64 p : c.parentIds)
                    parents << QString::number(p);
                auto number = [](const std::optional<qint64> &v) { return v ? QString::number(*v) : QStringLiteral("-"); };
                // A dash marks a value that is missing, while an empty parent list leaves nothing
                // between its bars: a row of nulls gives -|-|-||-.
                return QStringList{c.name.value_or(QStringLiteral("-")), number(c.parentId), number(c.sort),
                                   parents.join(','), number(c.id)}
                    .join('|');
            } catch (const BankModelError &e) {
                return QStringLiteral("error: ") + QString::fromUtf8(e.what());
            }
        };
        auto st = bank->prepare(QStringLiteral("select ") + columns);
        ChapterRowReader direct(st);
        RowReader maps(st);
        QVERIFY(st.step());
        const QString read = describe([&] { return direct.read(); });
        // The full texts are compared here, messages included. The next line shortens an error to
        // one word, so the data rows need not repeat the wording.
        QCOMPARE(read, describe([&] { return ChapterData::fromJson(maps.row()); }));
        QCOMPARE(read.startsWith("error: ") ? QStringLiteral("error") : read, chapter);
    }

    void brokenRowsFail_data()
    {
        QTest::addColumn<QString>("update");
        // Each statement spoils one column of a row that the query returns, 305 or the case
        // question 350.
        QTest::newRow("text question id") << "update app_question set questionId = 'abc' where id = 305";
        QTest::newRow("text level") << "update app_question set level = 'hard' where id = 305";
        QTest::newRow("score no number") << "update app_question set score = 'viel' where id = 305";
        QTest::newRow("real type") << "update app_question set type = 0.5 where id = 350";
    }
    void brokenRowsFail()
    {
        QFETCH(QString, update);
        const auto broken = changedCopy(QStringLiteral("broken.db"), update);
        // Type -2 reads the whole category, so the broken row is met whatever its type. One bad
        // row fails the whole read; it is not skipped.
        QVERIFY_THROWS_EXCEPTION(BankModelError, QuestionQueries::getByGroupType(*broken, kCategory, -2));
    }

    void brokenFilingsFail_data()
    {
        QTest::addColumn<QString>("update");
        // 331 is chapter 25's first row by sort, 305 its last.
        QTest::newRow("number as chapter name, last row")
            << "update app_topic_question set chapterName = 5 where questionId = 305";
        QTest::newRow("number as test point, first row")
            << "update app_topic_question set topicName = 2.5 where questionId = 331";
    }
    void brokenFilingsFail()
    {
        QFETCH(QString, update);
        // The filings in a table whose columns take any value as given (no declared types).
        const auto broken = changedCopy(
            QStringLiteral("broken_filing.db"),
            QStringLiteral("alter table app_topic_question rename to old_filings;"
                           "create table app_topic_question (questionId, chapterId, chapterName, chapterIds, topicId, topicName);"
                           "insert into app_topic_question select * from old_filings; drop table old_filings;")
                + update);
        // Rows 331 and 305 are the first and the last of this chapter by sort, so the error must
        // come through from either end of the read.
        QVERIFY_THROWS_EXCEPTION(BankModelError, QuestionQueries::getByChapterIds(*broken, {25}, kCategory));
        // A question whose filing is not the broken one's reads as ever.
        QCOMPARE(dataIdsOf(QuestionQueries::getByChapterIds(*broken, {26}, kCategory)), (IdList{320, 301}));
    }

    void noBankTables()
    {
        // A file that is no bank fails with the database's error, not with an empty answer.
        SqliteDatabase empty(dir.filePath(QStringLiteral("empty.db")));
        // Opening the path gives a database without tables, so the query fails on the missing
        // table. An empty result would look the same as a category without questions.
        QVERIFY_THROWS_EXCEPTION(SqliteError, QuestionQueries::getByCategoryId(empty, kCategory));
        QVERIFY_THROWS_EXCEPTION(SqliteError, QuestionQueries::getTotalByCategoryIdGroupByType(empty, kCategory));
    }

    // --- the generated sample bank --------------------------------------------------------

    // Every row of the sample bank of exam 101 reads the same both ways.
    void sampleBankRowReaders()
    {
        // Stops the test with the path as its message when the sample was not generated, before
        // the attempt to open it gives a less telling error.
        QVERIFY2(QFile::exists(sampleBank(101)), qPrintable(sampleBank(101)));
        SqliteDatabase sample(sampleBank(101), SqliteDatabase::Mode::ReadOnly);
        // A mismatch returns -1 and fails this check too; the bound also makes sure that the
        // sample was not nearly empty.
        QVERIFY(checkRowReaders(sample) > 50);
    }

    void sampleBankTextsCleanedOnRead()
    {
        // Every text of the assembled questions reads (and is written out) as the clean-up of
        // the row's text; a child question's text is cleaned once more with its question.
        SqliteDatabase sample = QuestionQueries::openBank(sampleBank(101));
        // The raw texts by row id, read directly from the tables, from which the expected results
        // are worked out with clearHtml.
        QHash<qint64, QString> content, analysis, option;
        IdList top;
        {
            // The columns are read by position: 0 id, 1 parentId, 2 status, 3 content, 4
            // analysisText, 5 type. Texts are kept for all rows, children included, but only
            // active top-level rows other than headings are asked for. Keep the numbers below in
            // step when changing the select.
            auto st = sample.prepare(QStringLiteral("select id, parentId, status, content, analysisText, type from app_question"));
            while (st.step()) {
                content.insert(st.int64(0), st.text(3));
                analysis.insert(st.int64(0), st.text(4));
                // Headings are read with their paper only, not by row id.
                if (st.int64(1) == 0 && st.int64(2) == 1 && st.int64(5) != -1)
                    top << st.int64(0);
            }
            auto opts = sample.prepare(QStringLiteral("select id, content from app_option"));
            while (opts.step())
                option.insert(opts.int64(0), opts.text(1));
        }
        // The category is given as 0, and still each row asked for has to come back, as the size
        // check on the next line demands.
        const auto list = QuestionQueries::getByDataIds(sample, top, 0);
        QCOMPARE(list.size(), top.size());
        int options = 0, children = 0;
        auto clean = &QuestionQueries::clearHtml;
        for (const QuestionListData &q : list) {
            const qint64 id = *q.dataId;
            QCOMPARE(*q.content, clean(content.value(id)));
            QCOMPARE(*q.analysisText, clean(analysis.value(id)));
            // The JSON form is checked separately from the field, since it too must carry the
            // cleaned text and not the stored one.
            const Json j = q.toJson();
            QCOMPARE(QString::fromStdString(j["content"].get<std::string>()), clean(content.value(id)));
            for (const QuestionOptionData &o : q.optionList) {
                QCOMPARE(*o.content, clean(option.value(*o.id)));
                ++options;
            }
            for (const QuestionListData &c : q.subList) {
                // The content of a child passes through the clean-up twice, its analysis once. The
                // difference shows only in a text where one pass leaves something for the next, so
                // the two lines are not interchangeable.
                QCOMPARE(*c.content, clean(clean(content.value(*c.dataId))));
                QCOMPARE(*c.analysisText, clean(analysis.value(*c.dataId)));
                ++children;
            }
        }
        // The checks sit inside loops that would pass without doing anything if the sample had no
        // options or no case children, so the number of each is checked at the end.
        QVERIFY(options > 50);
        QVERIFY(children > 0);
    }
};

// Supplies a main function with an application object that needs no display. The moc file is
// included below it because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestBankQueries)
#include "tst_bank_queries.moc"
