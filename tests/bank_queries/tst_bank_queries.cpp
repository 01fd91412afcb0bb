// The question-bank queries on the sample bank of exam 101: orders, belong filtering, inactive
// rows, case children, papers, test points, counts checked against plain SQL, and the answered
// counts joined with a small snapshot fixture.
#include "bank/query/question_queries.h"
#include "bank/query/question_rows.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <memory>

namespace {

QString sampleBank(int examId)
{
    return QDir(qEnvironmentVariable("QUORVEL_BUILD_DIR")).filePath(QStringLiteral("samples/questions_%1.db").arg(examId));
}

IdList dataIdsOf(const QList<QuestionListData> &list)
{
    IdList out;
    for (const auto &q : list)
        out << q.dataId.value_or(-1);
    return out;
}

IdList questionIdsOf(const QList<QuestionListData> &list)
{
    IdList out;
    for (const auto &q : list)
        out << q.id.value_or(-1);
    return out;
}

IdList sorted(IdList ids)
{
    std::sort(ids.begin(), ids.end());
    return ids;
}

bool sortedByType(const QList<QuestionListData> &list)
{
    return std::is_sorted(list.begin(), list.end(), [](const QuestionListData &a, const QuestionListData &b) {
        return a.type.value_or(-1) < b.type.value_or(-1);
    });
}

} // namespace

class TestBankQueries : public QObject
{
    Q_OBJECT

    std::unique_ptr<SqliteDatabase> bank;

    // Plain-SQL helpers, independent of the code under test.
    IdList column(const QString &sql)
    {
        IdList out;
        auto st = bank->prepare(sql);
        while (st.step())
            out << st.int64(0);
        return out;
    }
    qint64 one(const QString &sql)
    {
        const IdList v = column(sql);
        return v.isEmpty() ? -1 : v.first();
    }
    qint64 rowOf(const char *key)
    {
        return one(QStringLiteral("select id from app_question where content like '%%1%' order by status desc limit 1")
                       .arg(QString::fromUtf8(key)));
    }
    qint64 questionOf(const char *key)
    {
        return one(QStringLiteral("select questionId from app_question where content like '%%1%' order by status desc limit 1")
                       .arg(QString::fromUtf8(key)));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(sampleBank(101)), qPrintable(sampleBank(101)));
        bank = std::make_unique<SqliteDatabase>(sampleBank(101), SqliteDatabase::Mode::ReadOnly);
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
        QTest::newRow("blanks joined by removal") << "a &nbsp; b<br> <br/> c" << "a b c";
        QTest::newRow("ampersand kept") << "A&amp;B &lt;" << "A&amp;B &lt;";
        QTest::newRow("double-quoted style") << "<p style=\"color: red\">x</p>" << "<p >x</p>";
        QTest::newRow("single-quoted style") << "<span style='color:#333'>x</span>" << "<span >x</span>";
        QTest::newRow("table attributes") << "<table border=\"1\" width=\"100%\"><tr><td height=\"20\">1</td></tr></table>"
                                          << "<table ><tr><td >1</td></tr></table>";
        QTest::newRow("comment") << "a<!-- note -->b" << "ab";
        QTest::newRow("blank paragraph") << "<p> </p>x" << "x";
        QTest::newRow("empty span paragraph") << "<p><span></span></p>x" << "x";
        QTest::newRow("nbsp paragraph") << "x<p>&nbsp;</p>" << "x";
        QTest::newRow("image paragraph stays") << "<p><img src=\"a.png\"></p>" << "<p><img src=\"a.png\"></p>";
        QTest::newRow("text paragraph stays") << "<p>字</p><p></p>" << "<p>字</p>";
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
        QCOMPARE(QuestionQueries::belongList(1011, true), (QList<int>{0, 2}));
        QCOMPARE(QuestionQueries::belongList(42, false), (QList<int>{0, 2, 1}));
    }

    // --- row assembly ------------------------------------------------------------------------

    void assemblyLookups()
    {
        QVERIFY(QuestionQueries::generateOptionMap(*bank, {}).isEmpty());
        QVERIFY(QuestionQueries::generateChildMap(*bank, {}).isEmpty());

        // Options stored as C, A, D, B come back sorted A..D.
        const auto q = QuestionQueries::getByDataIds(*bank, {rowOf("超高层建筑")}, 1011);
        QCOMPARE(q.size(), 1);
        QStringList seqs;
        for (const auto &o : q[0].optionList)
            seqs << o.seq.value_or(QString());
        QCOMPARE(seqs, (QStringList{"A", "B", "C", "D"}));
        QCOMPARE(q[0].optionList[3].content, QStringLiteral("100"));
        QVERIFY(!q[0].content->contains(QLatin1String("style=")));
        QVERIFY(!q[0].content->contains(QLatin1String("&nbsp;")));

        // A fill-in question with option rows under its topic gets none.
        const auto fill = QuestionQueries::getByDataIds(*bank, {rowOf("初凝时间均不得短于")}, 1011);
        QCOMPARE(fill.size(), 1);
        QCOMPARE(fill[0].type, 4);
        QVERIFY(fill[0].optionList.isEmpty());
        QVERIFY(one(QStringLiteral("select count(*) from app_option where topicId = %1").arg(*fill[0].topicId)) > 0);
    }

    void caseChildren()
    {
        const qint64 parent = rowOf("某新建办公楼工程");
        const auto list = QuestionQueries::getByDataIds(*bank, {parent}, 1011);
        QCOMPARE(list.size(), 1);
        const QuestionListData &c = list[0];
        QCOMPARE(c.type, 6);
        QVERIFY(c.optionList.isEmpty());
        // Active children in table order; the inactive one is left out.
        const IdList expected = column(QStringLiteral("select id from app_question where parentId = %1 and status = 1 order by id").arg(parent));
        QCOMPARE(expected.size(), 3);
        QCOMPARE(dataIdsOf(c.subList), expected);
        QCOMPARE(c.subList[0].type, 5);
        QCOMPARE(c.subList[1].type, 0);
        QCOMPARE(c.subList[1].optionList.size(), 4);
        QCOMPARE(c.subList[1].optionList[0].seq, QStringLiteral("A"));
        QVERIFY(c.subList[2].optionList.isEmpty());
        for (const auto &child : c.subList)
            QCOMPARE(child.parentId, parent);
        // A child question is never a result of its own.
        QVERIFY(QuestionQueries::getByDataIds(*bank, {expected[1]}, 1011).isEmpty());
        QVERIFY(QuestionQueries::getByIds(*bank, {*c.subList[1].id}, 1011).isEmpty());
    }

    // --- question queries ----------------------------------------------------------------

    void getByIdsOrder()
    {
        const qint64 a = questionOf("终凝时间不得长于"); // single choice
        const qint64 b = questionOf("临时性建筑结构");   // true/false
        const qint64 c = questionOf("影响建筑构造的因素"); // multiple choice
        const auto list = QuestionQueries::getByIds(*bank, {b, a, b, c}, 1011);
        // b keeps its last position (2): a, b, c.
        QCOMPARE(questionIdsOf(list), (IdList{a, b, c}));
        QCOMPARE(list[1].index, 2);
        const auto typed = QuestionQueries::getByIds(*bank, {b, a, b, c}, 1011, true);
        QCOMPARE(questionIdsOf(typed), (IdList{a, c, b}));
        QVERIFY(QuestionQueries::getByIds(*bank, {}, 1011).isEmpty());
        QVERIFY(QuestionQueries::getByIds(*bank, {-5, 0}, 1011).isEmpty());
    }

    void getByIdsSharedQuestionId()
    {
        // Two rows carry the question id of the height question; only the active one is read.
        const qint64 qid = questionOf("建筑高度大于27.0m");
        QCOMPARE(one(QStringLiteral("select count(*) from app_question where questionId = %1").arg(qid)), 2);
        const auto list = QuestionQueries::getByIds(*bank, {qid}, 1011);
        QCOMPARE(list.size(), 1);
        QCOMPARE(list[0].dataId, rowOf("建筑高度大于27.0m"));
        // An inactive-only question id gives nothing.
        QVERIFY(QuestionQueries::getByIds(*bank, {questionOf("每日砌筑高度")}, 1011).isEmpty());
    }

    void longIdLists()
    {
        // Beyond a thousand ids the list is bound as JSON; the result must not change.
        const IdList all = column(QStringLiteral("select questionId from app_question where categoryId = 1011 and parentId = 0"));
        IdList longList;
        for (int i = 0; i < 40000; ++i)
            longList << 100000000 + i;
        longList += all;
        const auto shortResult = QuestionQueries::getByIds(*bank, all, 1011);
        const auto longResult = QuestionQueries::getByIds(*bank, longList, 1011);
        QCOMPARE(questionIdsOf(longResult), questionIdsOf(shortResult));
        QVERIFY(shortResult.size() > 20);
        // A long disable list excludes the same questions as a short one.
        const IdList chapters = column(QStringLiteral("select id from app_chapter where categoryId = 1011"));
        ChapterQueryOptions opts;
        opts.disableIds = longList;
        QVERIFY(QuestionQueries::getByChapterIds(*bank, chapters, 1011, opts).isEmpty());
        IdList longChapters;
        for (int i = 0; i < 2000; ++i)
            longChapters << 1 + i;
        longChapters += chapters;
        QCOMPARE(dataIdsOf(QuestionQueries::getByChapterIds(*bank, longChapters, 1011)),
                 dataIdsOf(QuestionQueries::getByChapterIds(*bank, chapters, 1011)));
    }

    void getByDataIds()
    {
        const IdList rows = {rowOf("超高层建筑"), rowOf("终凝时间不得长于"), rowOf("每日砌筑高度"), 999999};
        const auto list = QuestionQueries::getByDataIds(*bank, rows, 1011);
        QCOMPARE(sorted(dataIdsOf(list)), sorted(IdList{rows[0], rows[1]}));
        QVERIFY(QuestionQueries::getByDataIds(*bank, {}, 1011).isEmpty());
    }

    void getByChapterIds_data()
    {
        QTest::addColumn<IdList>("chapters");
        QTest::addColumn<QList<int>>("types");
        QTest::addColumn<bool>("useTypes");
        QTest::addColumn<int>("limit");
        QTest::newRow("leaf chapter") << IdList{101103} << QList<int>{} << false << -1;
        QTest::newRow("several chapters") << IdList{101109, 101113, 101116} << QList<int>{} << false << -1;
        QTest::newRow("empty type list reads all") << IdList{101109, 101113, 101116} << QList<int>{} << true << -1;
        QTest::newRow("choice types") << IdList{101109, 101113, 101116, 101117} << QList<int>{0, 1} << true << -1;
        QTest::newRow("limit") << IdList{101109, 101113, 101116, 101117} << QList<int>{} << false << 3;
        QTest::newRow("limit zero") << IdList{101103} << QList<int>{} << false << 0;
        QTest::newRow("no chapters") << IdList{} << QList<int>{} << false << -1;
        QTest::newRow("chapter without questions") << IdList{101101} << QList<int>{} << false << -1;
    }
    void getByChapterIds()
    {
        QFETCH(IdList, chapters);
        QFETCH(QList<int>, types);
        QFETCH(bool, useTypes);
        QFETCH(int, limit);
        ChapterQueryOptions opts;
        if (useTypes)
            opts.typeList = types;
        if (limit >= 0)
            opts.limit = limit;
        const auto list = QuestionQueries::getByChapterIds(*bank, chapters, 1011, opts);

        QStringList chapterText, typeText;
        for (qint64 c : chapters)
            chapterText << QString::number(c);
        for (int t : types)
            typeText << QString::number(t);
        QString sql = QStringLiteral(
            "select q.id from app_question q where q.parentId = 0 and q.status = 1 and q.belong in (0, 2)"
            " and exists (select 1 from app_topic_question t where t.questionId = q.id and t.chapterId in (%1))")
                          .arg(chapterText.join(','));
        if (!typeText.isEmpty())
            sql += QStringLiteral(" and q.type in (%1)").arg(typeText.join(','));
        sql += QStringLiteral(" order by q.sort");
        if (limit >= 0)
            sql += QStringLiteral(" limit %1").arg(limit);
        QCOMPARE(sorted(dataIdsOf(list)), sorted(column(sql)));
        QVERIFY(sortedByType(list));
        for (const auto &q : list) {
            QVERIFY(q.belong != 1);
            QVERIFY(q.chapterId && chapters.contains(*q.chapterId));
            QVERIFY(q.chapterPath.size() == 3 && q.chapterPath.last() == *q.chapterId);
        }
    }

    void getByChapterIdsFirstFiling()
    {
        // The design-life question is filed under 101106 and 101107; the filing read first wins.
        const qint64 row = rowOf("普通房屋和构筑物的设计使用年限");
        auto list = QuestionQueries::getByChapterIds(*bank, {101107, 101106}, 1011);
        auto it = std::find_if(list.begin(), list.end(), [&](const QuestionListData &q) { return q.dataId == row; });
        QVERIFY(it != list.end());
        const qint64 firstRead = one(QStringLiteral(
            "select chapterId from app_topic_question where chapterId in (101107, 101106) and questionId = %1 limit 1").arg(row));
        QCOMPARE(it->chapterId, firstRead);
        QCOMPARE(it->topicName, QStringLiteral("设计使用年限"));
        QCOMPARE(it->chapterPath, (QList<qint64>{101101, 101105, firstRead}));
        // Each question appears once, even filed twice.
        QCOMPARE(std::count_if(list.begin(), list.end(), [&](const QuestionListData &q) { return q.dataId == row; }), 1);

        // Disabled ids leave those questions out; an empty list leaves everything in.
        ChapterQueryOptions none;
        none.disableIds = IdList{};
        QCOMPARE(QuestionQueries::getByChapterIds(*bank, {101107, 101106}, 1011, none).size(), list.size());
        ChapterQueryOptions some;
        some.disableIds = IdList{*it->id};
        QCOMPARE(QuestionQueries::getByChapterIds(*bank, {101107, 101106}, 1011, some).size(), list.size() - 1);
    }

    void getByPaperId()
    {
        const auto list = QuestionQueries::getByPaperId(*bank, 10101, 1011);
        const IdList expected = column(QStringLiteral(
            "select q.id from app_paper_question pq join app_question q on q.id = pq.questionId"
            " where pq.paperId = 10101 and q.parentId = 0 and q.status = 1"));
        QCOMPARE(sorted(dataIdsOf(list)), sorted(expected));
        QVERIFY(sortedByType(list));
        for (const auto &q : list) {
            QCOMPARE(q.paperId, 10101);
            QCOMPARE(q.paperName, QStringLiteral("2023年一级建造师《建筑工程管理与实务》真题"));
            QCOMPARE(q.belong, 1);
            QVERIFY(!q.chapterId); // no chapter values from the filings
        }
        const auto caseQ = std::find_if(list.begin(), list.end(), [](const QuestionListData &q) { return q.type == 6; });
        QVERIFY(caseQ != list.end());
        QCOMPARE(caseQ->subList.size(), 2);
        QVERIFY(QuestionQueries::getByPaperId(*bank, 424242, 1011).isEmpty());
    }

    void getByCategoryId_data()
    {
        QTest::addColumn<bool>("withoutZti");
        QTest::addColumn<QList<int>>("belong");
        QTest::addColumn<bool>("group");
        QTest::newRow("default: belong 0 and 2") << true << QList<int>{} << true;
        QTest::newRow("with past papers") << false << QList<int>{} << true;
        QTest::newRow("given belong values") << true << QList<int>{0, 1, 2} << true;
        QTest::newRow("only past papers") << true << QList<int>{1} << true;
        QTest::newRow("ungrouped") << false << QList<int>{} << false;
    }
    void getByCategoryId()
    {
        QFETCH(bool, withoutZti);
        QFETCH(QList<int>, belong);
        QFETCH(bool, group);
        CategoryQueryOptions opts;
        opts.withoutZti = withoutZti;
        if (!belong.isEmpty())
            opts.currBelong = belong;
        opts.isGroup = group;
        const auto list = QuestionQueries::getByCategoryId(*bank, 1011, opts);
        QList<int> admitted = belong.isEmpty() ? (withoutZti ? QList<int>{0, 2} : QList<int>{0, 2, 1}) : belong;
        QStringList a;
        for (int b : admitted)
            a << QString::number(b);
        // Past-paper questions count only through a paper that is not a mock paper.
        const IdList expected = column(QStringLiteral(
            "select q.questionId from app_question q where q.parentId = 0 and q.categoryId = 1011 and q.status = 1"
            " and q.belong in (%1) and (q.belong != 1 or exists (select 1 from app_paper_question pq join app_paper p"
            " on p.id = pq.paperId where pq.questionId = q.id and p.type != 4))").arg(a.join(',')));
        if (group) {
            QCOMPARE(sorted(questionIdsOf(list)), sorted(expected));
        } else {
            IdList distinct = questionIdsOf(list);
            std::sort(distinct.begin(), distinct.end());
            distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
            QCOMPARE(distinct, sorted(expected));
            QVERIFY(list.size() > distinct.size()); // one object per filing and paper combination
        }
        QVERIFY(sortedByType(list));
        const qint64 mock = questionOf("【模拟】砌筑砂浆");
        const qint64 orphan = questionOf("临时用电设备在5台及以上");
        QVERIFY(!questionIdsOf(list).contains(mock));
        QVERIFY(!questionIdsOf(list).contains(orphan));
    }

    void getByCategoryIdOptions()
    {
        CategoryQueryOptions grouped;
        grouped.isGroup = true;
        const auto all = QuestionQueries::getByCategoryId(*bank, 1011, grouped);
        CategoryQueryOptions limited = grouped;
        limited.limit = 4;
        const auto four = QuestionQueries::getByCategoryId(*bank, 1011, limited);
        QCOMPARE(four.size(), 4);
        limited.limit = 0;
        QVERIFY(QuestionQueries::getByCategoryId(*bank, 1011, limited).isEmpty());
        CategoryQueryOptions disabled = grouped;
        disabled.disableIds = IdList{*all[0].id, *all[1].id};
        QCOMPARE(QuestionQueries::getByCategoryId(*bank, 1011, disabled).size(), all.size() - 2);
        disabled.disableIds = IdList{};
        QCOMPARE(QuestionQueries::getByCategoryId(*bank, 1011, disabled).size(), all.size());
        CategoryQueryOptions random = grouped;
        random.isRandom = true;
        random.limit = 5;
        const auto r = QuestionQueries::getByCategoryId(*bank, 1011, random);
        QCOMPARE(r.size(), 5);
        QVERIFY(sortedByType(r));
    }

    void getByGroupType_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("every type") << -2;
        QTest::newRow("true/false") << 3;
        QTest::newRow("case") << 6;
        QTest::newRow("none of the type") << 2 + 40;
    }
    void getByGroupType()
    {
        QFETCH(int, type);
        const auto list = QuestionQueries::getByGroupType(*bank, 1011, type);
        QString sql = QStringLiteral("select distinct questionId from app_question where parentId = 0 and categoryId = 1011"
                                     " and status = 1 and belong in (0, 1, 2)");
        if (type != -2)
            sql += QStringLiteral(" and type = %1").arg(type);
        QCOMPARE(sorted(questionIdsOf(list)), sorted(column(sql)));
        QVERIFY(sortedByType(list));
    }

    void getZtiPaper()
    {
        const auto paper = QuestionQueries::getZtiPaperWithPaperId(*bank, 10101);
        QVERIFY(paper);
        QCOMPARE(paper->name, QStringLiteral("2023年一级建造师《建筑工程管理与实务》真题"));
        QCOMPARE(paper->paperYear, 2023);
        QCOMPARE(paper->groupList.size(), 3);
        QVERIFY(!QuestionQueries::getZtiPaperWithPaperId(*bank, 77));
    }

    void questionIdsByChapter()
    {
        const IdList chapters{101106, 101107, 101101, 101122};
        const auto map = QuestionQueries::getQuestionIdsByChapterIds(*bank, chapters, 1011, {});
        QVERIFY(!map.contains(101101)); // holds no admitted question
        for (qint64 ch : chapters) {
            const IdList expected = column(QStringLiteral(
                "select q.questionId from app_topic_question t join app_question q on q.id = t.questionId"
                " where t.chapterId = %1 and q.parentId = 0 and q.status = 1 and q.belong in (0, 2)").arg(ch));
            QCOMPARE(sorted(map.value(ch)), sorted(expected));
        }
        const auto tf = QuestionQueries::getQuestionIdsByChapterIds(*bank, chapters, 1011, {3});
        QCOMPARE(tf.value(101106), (IdList{questionOf("临时性建筑结构")}));
        QVERIFY(QuestionQueries::getQuestionIdsByChapterIds(*bank, {}, 1011, {}).isEmpty());
    }

    // --- counts --------------------------------------------------------------------------

    void totalsByBelong()
    {
        const auto map = QuestionQueries::getTotalWithCategoryIdsGroupByBelong(*bank, {1011, 1012, 5555});
        QVERIFY(!map.contains(5555));
        for (qint64 cat : {1011, 1012})
            for (int b : {0, 1, 2}) {
                const qint64 n = one(QStringLiteral("select count(*) from app_question where parentId = 0 and status = 1"
                                                    " and categoryId = %1 and belong = %2").arg(cat).arg(b));
                QCOMPARE(map.value(cat).value(b, 0), n);
                QCOMPARE(map.value(cat).contains(b), n > 0);
            }
        QVERIFY(QuestionQueries::getTotalWithCategoryIdsGroupByBelong(*bank, {}).isEmpty());
    }

    void totalsByChapter()
    {
        const IdList chapters = column(QStringLiteral("select id from app_chapter where categoryId = 1011"));
        const auto map = QuestionQueries::getTotalByChapterIds(*bank, chapters, 1011);
        for (qint64 ch : chapters) {
            const qint64 n = one(QStringLiteral(
                "select count(distinct q.questionId) from app_topic_question t join app_question q on q.id = t.questionId"
                " where t.chapterId = %1 and q.parentId = 0 and q.status = 1 and q.belong in (0, 2)").arg(ch));
            QCOMPARE(map.value(ch, 0), n);
        }
        QVERIFY(!map.contains(101101)); // only direct filings count
        QVERIFY(QuestionQueries::getTotalByChapterIds(*bank, {}, 1011).isEmpty());
    }

    void totalsByType_data()
    {
        QTest::addColumn<bool>("withoutZti");
        QTest::newRow("all belong values") << false;
        QTest::newRow("without past papers") << true;
    }
    void totalsByType()
    {
        QFETCH(bool, withoutZti);
        const auto list = QuestionQueries::getTotalByCategoryIdGroupByType(*bank, 1011, withoutZti);
        const QString belong = withoutZti ? QStringLiteral("0, 2") : QStringLiteral("0, 1, 2");
        const IdList types = column(QStringLiteral("select distinct type from app_question where parentId = 0"
                                                   " and categoryId = 1011 and status = 1 and belong in (%1) order by type").arg(belong));
        QCOMPARE(list.size(), types.size());
        for (const TypeData &t : list) {
            QVERIFY(t.type);
            QCOMPARE(t.total, one(QStringLiteral("select count(distinct questionId) from app_question where parentId = 0"
                                                 " and categoryId = 1011 and status = 1 and belong in (%1) and type = %2")
                                      .arg(belong).arg(*t.type)));
        }
    }

    void totalWithoutZti()
    {
        const qint64 expected = one(QStringLiteral(
            "select count(*) from app_question q where q.parentId = 0 and q.categoryId = 1011 and q.status = 1"
            " and q.belong in (0, 2) and exists (select 1 from app_topic_question t where t.questionId = q.id)"));
        QCOMPARE(QuestionQueries::getTotalByCategoryIdWithoutZti(*bank, 1011), expected);
        // The type introduction is filed under no chapter and does not count.
        const qint64 unfiled = one(QStringLiteral(
            "select count(*) from app_question q where q.parentId = 0 and q.categoryId = 1011 and q.status = 1"
            " and q.belong in (0, 2)")) - expected;
        QVERIFY(unfiled >= 1);
        QCOMPARE(QuestionQueries::getTotalByCategoryIdWithoutZti(*bank, 1011, QList<int>{1}),
                 one(QStringLiteral("select count(*) from app_question q where q.parentId = 0 and q.categoryId = 1011"
                                    " and q.status = 1 and q.belong = 1 and exists (select 1 from app_topic_question t"
                                    " where t.questionId = q.id)")));
        QCOMPARE(QuestionQueries::getTotalByCategoryIdWithoutZti(*bank, 4242), 0);
    }

    void answeredCounts()
    {
        // A snapshot fixture with the columns the answered-question filter reads.
        QTemporaryDir dir;
        SqliteDatabase snap(dir.filePath(QStringLiteral("user_snapshot_1.db")));
        snap.exec(QStringLiteral(
            "CREATE TABLE app_user_paper (id INTEGER PRIMARY KEY AUTOINCREMENT, uuid TEXT NOT NULL, user_id INTEGER NOT NULL,"
            " type INTEGER, category_id INTEGER, deleted_at TEXT NULL);"
            "CREATE TABLE app_user_result (id INTEGER PRIMARY KEY AUTOINCREMENT, uuid TEXT NOT NULL, user_id INTEGER NOT NULL,"
            " paper_type INTEGER, topic_id INTEGER NOT NULL, data_id INTEGER, parent_id INTEGER DEFAULT 0,"
            " category_id INTEGER, deleted_at TEXT NULL);"));
        const qint64 total = one(QStringLiteral("select count(distinct questionId) from app_question where parentId = 0"
                                                " and categoryId = 1011 and status = 1"));

        // No runs: nothing answered.
        QCOMPARE(QuestionQueries::getTotalByCategoryId(*bank, &snap, 1011).com, 0);
        QCOMPARE(QuestionQueries::getTotalByCategoryId(*bank, &snap, 1011).total, total);
        QCOMPARE(QuestionQueries::getUnComIdsByCategoryId(*bank, &snap, 1011).size(),
                 one(QStringLiteral("select count(*) from app_question where parentId = 0 and categoryId = 1011 and status = 1")));
        QCOMPARE(QuestionQueries::getTotalByCategoryId(*bank, nullptr, 1011).com, 0);

        const qint64 a = questionOf("终凝时间不得长于");
        const qint64 b = questionOf("临时性建筑结构");
        const qint64 c = questionOf("影响建筑构造的因素");
        const qint64 d = questionOf("无支护结构的是");
        const qint64 e = questionOf("某新建办公楼工程");
        const qint64 child = one(QStringLiteral("select questionId from app_question where parentId = %1 limit 1").arg(rowOf("某新建办公楼工程")));
        snap.exec(QStringLiteral(
            "INSERT INTO app_user_paper (uuid, user_id, type, category_id, deleted_at) VALUES"
            " ('run-1', 1, 2, 1011, NULL), ('run-2', 1, 1, 1011, NULL), ('run-10', 1, 10, 1011, NULL),"
            " ('run-gone', 1, 2, 1011, '2024-01-01 10:00:00'), ('', 1, 2, 1011, NULL), ('run-other', 1, 2, 1012, NULL);"));
        snap.exec(QStringLiteral(
            "INSERT INTO app_user_result (uuid, user_id, paper_type, topic_id, parent_id, category_id, deleted_at) VALUES"
            " ('run-1', 1, 2, %1, 0, 1011, NULL),"      // a: answered
            " ('run-2', 1, 1, %1, 0, 1011, NULL),"      // a again in another run: counts once
            " ('run-1', 1, 2, %5, 0, 1011, NULL),"      // e: the case question itself
            " ('run-1', 1, 2, %6, 7, 1011, NULL),"      // its child: not a question of its own
            " ('run-10', 1, 10, %2, 0, 1011, NULL),"    // b: run of practice type 10
            " ('run-1', 1, 10, %3, 0, 1011, NULL),"     // c: answer of paper type 10
            " ('run-gone', 1, 2, %4, 0, 1011, NULL),"   // d: run deleted
            " ('run-1', 1, 2, %4, 0, 1011, '2024-01-01 10:00:00')," // d: answer deleted
            " ('', 1, 2, %4, 0, 1011, NULL),"           // d: no run uuid
            " ('run-1', 1, 2, 0, 0, 1011, NULL),"       // topic 0
            " ('run-other', 1, 2, %2, 0, 1012, NULL);") // other category
                      .arg(a).arg(b).arg(c).arg(d).arg(e).arg(child));
        QCOMPARE(QuestionQueries::answeredTopicIds(&snap, 1011), (IdList{a, e}));
        const CategoryTotal t = QuestionQueries::getTotalByCategoryId(*bank, &snap, 1011);
        QCOMPARE(t.total, total);
        QCOMPARE(t.com, 2);
        const IdList uncom = QuestionQueries::getUnComIdsByCategoryId(*bank, &snap, 1011);
        QVERIFY(!uncom.contains(a) && !uncom.contains(e));
        QVERIFY(uncom.contains(b) && uncom.contains(c) && uncom.contains(d));
        QCOMPARE(uncom.size(), one(QStringLiteral("select count(*) from app_question where parentId = 0 and categoryId = 1011"
                                                  " and status = 1")) - 2);
    }

    void topicList()
    {
        const auto list = QuestionQueries::getTopicListByCategoryId(*bank, 1011);
        const IdList expected = column(QStringLiteral(
            "select distinct q.questionId from app_topic_question t join app_chapter c on c.id = t.chapterId"
            " join app_question q on q.id = t.questionId where c.categoryId = 1011 and q.parentId = 0 and q.status = 1"
            " and t.topicId is not null"));
        IdList rows;
        for (const auto &t : list)
            rows << t.questionId;
        IdList listed = column(QStringLiteral("select questionId from app_question where id in (%1)")
                                   .arg([&] { QStringList s; for (qint64 r : rows) s << QString::number(r); return s.join(','); }()));
        QCOMPARE(sorted(listed), sorted(expected));
        QCOMPARE(rows.size(), expected.size()); // one filing per question
        // Inactive questions are not listed.
        QVERIFY(!rows.contains(rowOf("每日砌筑高度")));
        // A test point shared by several questions keeps one id and name.
        QSet<qint64> pointIds;
        for (const auto &t : list)
            if (t.topicName == QStringLiteral("民用建筑的分类"))
                pointIds.insert(t.topicId);
        QCOMPARE(pointIds.size(), 1);
        QVERIFY(QuestionQueries::getTopicListByCategoryId(*bank, 4242).isEmpty());
    }

    void names()
    {
        // Filed under a chapter and in a paper: the chapter's name.
        QCOMPARE(QuestionQueries::getNameById(*bank, questionOf("水化热最大的是")), QStringLiteral("水泥的性能和应用"));
        QCOMPARE(QuestionQueries::getNameById(*bank, questionOf("单项选择题：每题的备选项中")), QStringLiteral("-"));
        QCOMPARE(QuestionQueries::getNameById(*bank, 1), QStringLiteral("-"));
    }

    void paperLists()
    {
        const auto all = QuestionQueries::getAllPaperListWithCategoryId(*bank, 1011);
        QCOMPARE(all.size(), 3);
        QCOMPARE(all[0].paperYear, 2024);
        for (qsizetype i = 1; i < all.size(); ++i)
            QVERIFY(all[i - 1].paperYear.value_or(0) >= all[i].paperYear.value_or(0));
        const auto past = QuestionQueries::getZtiPaperListWithCategoryId(*bank, 1011);
        QCOMPARE(past.size(), 2);
        QCOMPARE(past[0].id, 10101);
        QCOMPARE(past[1].id, 10102);
        QVERIFY(QuestionQueries::getZtiPaperListWithCategoryId(*bank, 1013).isEmpty());
    }

    void totalsByPaper()
    {
        const auto map = QuestionQueries::getTotalByPaperIds(*bank, {10101, 10102, 10103, 999});
        for (qint64 p : {10101, 10102, 10103}) {
            const qint64 n = one(QStringLiteral(
                "select count(*) from app_paper_question pq join app_question q on q.id = pq.questionId"
                " where pq.paperId = %1 and q.parentId = 0 and q.status = 1 and q.belong = 1").arg(p));
            QCOMPARE(map.value(p, 0), n);
        }
        QVERIFY(!map.contains(999));
        QVERIFY(QuestionQueries::getTotalByPaperIds(*bank, {}).isEmpty());
    }

    // A bank that grows columns of the same names in its other tables answers the same.
    void grownSchemaAnswersTheSame()
    {
        QTemporaryDir dir;
        const QString copy = dir.filePath(QStringLiteral("questions_101.db"));
        QVERIFY(QFile::copy(sampleBank(101), copy));
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
        {
            SqliteDatabase w(copy);
            w.exec(QStringLiteral("ALTER TABLE app_paper ADD COLUMN belong INTEGER DEFAULT 3;"
                                  "ALTER TABLE app_paper ADD COLUMN sort INTEGER DEFAULT 9;"
                                  "ALTER TABLE app_paper ADD COLUMN parentId INTEGER DEFAULT 5;"
                                  "ALTER TABLE app_paper ADD COLUMN questionId INTEGER DEFAULT 5;"
                                  "ALTER TABLE app_topic_question ADD COLUMN status INTEGER DEFAULT 0;"
                                  "ALTER TABLE app_topic_question ADD COLUMN sort INTEGER DEFAULT 0;"
                                  "ALTER TABLE app_topic_question ADD COLUMN belong INTEGER DEFAULT 5;"
                                  "ALTER TABLE app_paper_question ADD COLUMN categoryId INTEGER DEFAULT 0;"));
        }
        SqliteDatabase grown(copy, SqliteDatabase::Mode::ReadOnly);
        const IdList chapters = column(QStringLiteral("select id from app_chapter where categoryId = 1011"));
        CategoryQueryOptions grouped;
        grouped.isGroup = true;
        QCOMPARE(questionIdsOf(QuestionQueries::getByCategoryId(grown, 1011, grouped)),
                 questionIdsOf(QuestionQueries::getByCategoryId(*bank, 1011, grouped)));
        QCOMPARE(dataIdsOf(QuestionQueries::getByChapterIds(grown, chapters, 1011)),
                 dataIdsOf(QuestionQueries::getByChapterIds(*bank, chapters, 1011)));
        QCOMPARE(dataIdsOf(QuestionQueries::getByGroupType(grown, 1011, -2)),
                 dataIdsOf(QuestionQueries::getByGroupType(*bank, 1011, -2)));
        QCOMPARE(QuestionQueries::getTotalByPaperIds(grown, {10101, 10102}).values(),
                 QuestionQueries::getTotalByPaperIds(*bank, {10101, 10102}).values());
        QCOMPARE(QuestionQueries::getTopicListByCategoryId(grown, 1011).size(),
                 QuestionQueries::getTopicListByCategoryId(*bank, 1011).size());
        QCOMPARE(QuestionQueries::getTotalByChapterIds(grown, chapters, 1011).values(),
                 QuestionQueries::getTotalByChapterIds(*bank, chapters, 1011).values());
        QCOMPARE(QuestionQueries::getNameById(grown, questionOf("水化热最大的是")), QStringLiteral("水泥的性能和应用"));
    }

    // Rows read straight from a statement give the same models as their maps through fromJson.
    void rowReadersMatchMapParsing()
    {
        {
            auto st = bank->prepare(QStringLiteral("select q.*, 'x' as topicName, '1,2' as chapterPath from app_question q"));
            QuestionRowReader direct(st);
            RowReader maps(st);
            int n = 0;
            while (st.step()) {
                QCOMPARE(QString::fromStdString(direct.read().toJson().dump()),
                         QString::fromStdString(QuestionListData::fromJson(maps.row()).toJson().dump()));
                ++n;
            }
            QVERIFY(n > 50);
        }
        auto st = bank->prepare(QStringLiteral("select * from app_option"));
        OptionRowReader direct(st);
        RowReader maps(st);
        while (st.step())
            QCOMPARE(QString::fromStdString(direct.read().toJson().dump()),
                     QString::fromStdString(QuestionOptionData::fromJson(maps.row()).toJson().dump()));
    }

    void brokenRowsFail_data()
    {
        QTest::addColumn<QString>("update");
        QTest::newRow("text question id") << "update app_question set questionId = 'abc' where id = (select min(id) from app_question)";
        QTest::newRow("text level") << "update app_question set level = 'hard' where id = (select min(id) from app_question)";
        QTest::newRow("score no number") << "update app_question set score = 'viel' where id = (select min(id) from app_question)";
        QTest::newRow("real type") << "update app_question set type = 0.5 where id = (select max(id) from app_question where categoryId = 1011)";
    }
    void brokenRowsFail()
    {
        QFETCH(QString, update);
        QTemporaryDir dir;
        const QString copy = dir.filePath(QStringLiteral("broken.db"));
        QVERIFY(QFile::copy(sampleBank(101), copy));
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
        {
            SqliteDatabase w(copy);
            w.exec(update);
        }
        SqliteDatabase broken(copy, SqliteDatabase::Mode::ReadOnly);
        QVERIFY_THROWS_EXCEPTION(BankModelError, QuestionQueries::getByGroupType(broken, 1011, -2));
    }

    void noBankTables()
    {
        // A file that is no bank fails with the database's error, not with an empty answer.
        QTemporaryDir dir;
        SqliteDatabase empty(dir.filePath(QStringLiteral("empty.db")));
        QVERIFY_THROWS_EXCEPTION(SqliteError, QuestionQueries::getByCategoryId(empty, 1011));
        QVERIFY_THROWS_EXCEPTION(SqliteError, QuestionQueries::getTotalByCategoryIdGroupByType(empty, 1011));
    }
};

QTEST_GUILESS_MAIN(TestBankQueries)
#include "tst_bank_queries.moc"
