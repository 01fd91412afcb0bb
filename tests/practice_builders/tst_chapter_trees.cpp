// Chapter trees with counts on the sample bank of exam 101, whose chapter table has four levels
// and a branch whose ids fall as it goes deeper (101130 > 101140 > 101125 > 101123): every
// figure is checked against plain SQL over the bank and the snapshot ("题型介绍" headings,
// filed among the chapters' questions, are no questions and count nowhere).
#include "../bank_queries/hand_bank.h"
#include "builder_fixture.h"

#include "practice/trees/chapter_trees.h"

using namespace testsupport;

namespace {

void flatten(const QList<ChapterData> &tree, QList<ChapterData> &out)
{
    for (const ChapterData &c : tree) {
        out.append(c);
        flatten(c.children, out);
    }
}

const ChapterData *findIn(const QList<ChapterData> &list, qint64 id)
{
    for (const ChapterData &c : list)
        if (c.id == id)
            return &c;
    return nullptr;
}

// One line per chapter of a tree, depth first: "id:questions:answered:right" indented by level.
QStringList outline(const QList<ChapterData> &tree, int depth = 0)
{
    QStringList out;
    for (const ChapterData &c : tree) {
        out << QString(depth * 2, QLatin1Char(' '))
                   + QStringLiteral("%1:%2:%3:%4").arg(*c.id).arg(c.questionCount).arg(c.com).arg(c.correct);
        out += outline(c.children, depth + 1);
    }
    return out;
}

// One line per chapter of a tree, depth first: "id: chapter ids" indented by level.
QStringList structure(const QList<ChapterData> &tree, int depth = 0)
{
    QStringList out;
    for (const ChapterData &c : tree) {
        QStringList ids;
        for (qint64 id : c.chapterIds)
            ids << QString::number(id);
        out << QString(depth * 2, QLatin1Char(' ')) + QString::number(*c.id) + QStringLiteral(": ") + ids.join(u',');
        out += structure(c.children, depth + 1);
    }
    return out;
}

} // namespace

class TestChapterTrees : public QObject
{
    Q_OBJECT

    // The chapter and every chapter below it, by the bank's ancestor lists.
    static QString subtree(qint64 chapterId)
    {
        return QStringLiteral("(select id from app_chapter where id = %1 or ',' || parentIds || ',' like '%,%1,%')")
            .arg(chapterId);
    }
    static QList<qint64> idsIn(const BuilderWorld &w, qint64 chapterId)
    {
        return w.column(subtree(chapterId).mid(1).chopped(1));
    }
    // What the tree should count, worked out in C++ from the bank's rows read whole, without the
    // filters of the code's statements: the chapters below a chapter follow the table's parent
    // links (not its ancestor texts), and a row is admitted when it is an active top-level
    // question (no heading) of the chapter-practice pool (belong 0 or 2) of an admitted type.
    struct Expected
    {
        QHash<qint64, QSet<qint64>> chapters;  // chapter -> itself and every chapter below it
        QHash<qint64, QSet<qint64>> questions; // chapter -> question ids admitted in them
    };
    static Expected expectedFromRows(const BuilderWorld &w, qint64 categoryId, const QList<int> &types)
    {
        Expected e;
        QHash<qint64, qint64> parentOf;
        auto chapters = w.bank->prepare(QStringLiteral("select id, parentId from app_chapter where categoryId = %1").arg(categoryId));
        while (chapters.step())
            parentOf.insert(chapters.int64(0), chapters.isNull(1) ? 0 : chapters.int64(1));
        // Each chapter with its ancestors, itself first.
        auto lineOf = [&parentOf](qint64 id) {
            QList<qint64> line;
            for (qint64 c = id; c != 0 && parentOf.contains(c) && !line.contains(c); c = parentOf.value(c))
                line << c;
            return line;
        };
        for (auto it = parentOf.cbegin(); it != parentOf.cend(); ++it)
            for (qint64 above : lineOf(it.key()))
                e.chapters[above].insert(it.key());

        QHash<qint64, qint64> admittedQuestionOfRow;
        auto rows = w.bank->prepare(QStringLiteral("select id, questionId, parentId, status, type, belong from app_question"));
        while (rows.step()) {
            const qint64 type = rows.int64(4), belong = rows.int64(5);
            const bool admitted = rows.int64(2) == 0 && rows.int64(3) == 1 && type != -1 && (belong == 0 || belong == 2)
                                  && (types.isEmpty() || types.contains(int(type)));
            if (admitted)
                admittedQuestionOfRow.insert(rows.int64(0), rows.int64(1));
        }
        auto filings = w.bank->prepare(QStringLiteral("select questionId, chapterId from app_topic_question"));
        while (filings.step()) {
            const auto q = admittedQuestionOfRow.constFind(filings.int64(0));
            if (q == admittedQuestionOfRow.cend() || filings.isNull(1) || !parentOf.contains(filings.int64(1)))
                continue;
            for (qint64 above : lineOf(filings.int64(1)))
                e.questions[above].insert(*q);
        }
        return e;
    }

    // Chapter-practice answers (top-level history) of the chapter and those below it.
    static std::pair<qint64, qint64> expectedAnswers(BuilderWorld &w, qint64 chapterId)
    {
        QStringList ids;
        for (qint64 id : idsIn(w, chapterId))
            ids << QString::number(id);
        auto st = w.db().prepare(QStringLiteral("select count(*), coalesce(sum(result = 1), 0) from app_user_result"
                                                " where paper_type = 2 and is_history = 1 and parent_id = 0"
                                                " and chapter_id in (%1)").arg(ids.join(',')));
        st.step();
        return {st.int64(0), st.int64(1)};
    }

    // Answers in chapters at every level, plus rows that must not count.
    static void seedAnswers(BuilderWorld &w)
    {
        int n = 0;
        for (qint64 chapter : {101103, 101106, 101123, 101124, 101135, 101140, 101129, 101120}) {
            const auto rows = w.column(QStringLiteral("select q.questionId from app_topic_question t join app_question q"
                                                      " on q.id = t.questionId where t.chapterId = %1 and q.parentId = 0"
                                                      " and q.status = 1 and q.type <> -1 limit 3").arg(chapter));
            for (qint64 q : rows)
                w.answer(Json{{"uuid", "c"}, {"category_id", 1011}, {"paper_type", 2}, {"chapter_id", chapter},
                              {"topic_id", q}, {"data_id", q}, {"result", ++n % 3 ? 1 : 0}});
        }
        // A child answer, a daily answer and a cleared one count nowhere.
        w.answer(Json{{"category_id", 1011}, {"chapter_id", 101123}, {"parent_id", 5}, {"topic_id", 1}, {"data_id", 1}});
        w.answer(Json{{"category_id", 1011}, {"paper_type", 1}, {"chapter_id", 101123}, {"topic_id", 2}});
        w.answer(Json{{"category_id", 1011}, {"chapter_id", 101123}, {"topic_id", 3}, {"is_history", 0}});
    }

private slots:
    void initTestCase()
    {
        useShanghaiTime();
        fixClock(fixedNow());
        QVERIFY(QFile::exists(sampleBankPath(101)));
    }

    // The hand-written bank of the query tests (its rows are listed in hand_bank.h). Counted per
    // chapter, active top-level questions of belong 0 and 2 only, each question once:
    //   25 民用建筑分类  9005 (filed twice), 9002, 9040 (its old inactive row also filed) = 3
    //   26 设计使用年限  9030, 9010 = 2
    //   27 水泥          9030, 9020 (9050 is inactive, 9101 a past-paper question) = 2
    //   30 = 25 + 26 = 5, 31 = 27 = 2, 10 = 6 (9030 once), 41 案例分析 9060, 9080 = 2 (child
    //   351 is filed too), 40 = 2; 50 has nothing and is left out.
    // Chapter-practice answers: 25 two (one right), 27 one right, 41 one wrong.
    void handBankTree_data()
    {
        QTest::addColumn<QList<int>>("typeList");
        QTest::addColumn<QStringList>("tree");
        QTest::addColumn<QList<qint64>>("questionsOf10");
        QTest::newRow("every type") << QList<int>{}
                                    << QStringList{"10:6:3:2", "  30:5:2:1", "    25:3:2:1", "    26:2:0:0",
                                                   "  31:2:1:1", "    27:2:1:1", "40:2:1:0", "  41:2:1:0"};
        // Answers of the admitted types only: the right single-choice answer in 25, not the
        // wrong multiple-choice one; in 27 the right fill-in answer.
        QTest::newRow("single choice and true/false")
            << QList<int>{0, 3}
            << QStringList{"10:4:1:1", "  30:4:1:1", "    25:2:1:1", "    26:2:0:0", "  31:1:0:0", "    27:1:0:0"};
        QTest::newRow("fill-in only") << QList<int>{4} << QStringList{"10:1:1:1", "  31:1:1:1", "    27:1:1:1"};
        QTest::newRow("a type no question has") << QList<int>{5} << QStringList{};
    }
    void handBankTree()
    {
        QFETCH(QList<int>, typeList);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("questions_70.db"));
        HandBank::write(path);
        BuilderWorld w(path, 70, HandBank::kCategory);
        const auto answer = [&](qint64 chapter, qint64 question, qint64 dataId, int type, int result) {
            w.answer(Json{{"category_id", HandBank::kCategory}, {"paper_type", 2}, {"chapter_id", chapter},
                          {"topic_id", question}, {"data_id", dataId}, {"type", type}, {"result", result}});
        };
        answer(25, 9005, 305, 0, 1);
        answer(25, 9002, 310, 1, 0);
        answer(27, 9020, 303, 4, 1);
        answer(41, 9080, 370, 2, 0);
        // A child's answer, a daily answer and a cleared one count nowhere.
        w.answer(Json{{"category_id", HandBank::kCategory}, {"chapter_id", 41}, {"parent_id", 350}, {"topic_id", 9061},
                      {"data_id", 351}});
        w.answer(Json{{"category_id", HandBank::kCategory}, {"paper_type", 1}, {"chapter_id", 25}, {"topic_id", 9040},
                      {"data_id", 331}});
        w.answer(Json{{"category_id", HandBank::kCategory}, {"chapter_id", 26}, {"topic_id", 9010}, {"data_id", 301},
                      {"is_history", 0}});
        ChapterSetting setting;
        setting.typeList = typeList;
        w.settings.chapters[HandBank::kCategory] = setting;

        const QList<ChapterData> tree = wait(ChapterTrees::getChapterData(HandBank::kCategory, w.context()));
        QTEST(outline(tree), "tree");
        // The shape (the daily set's task list) has the same chapters, children and chapter ids
        // in the same order, and counts nothing.
        const QList<ChapterData> shape = wait(ChapterTrees::getChapterShape(HandBank::kCategory, w.context()));
        QCOMPARE(structure(shape), structure(tree));
        QList<ChapterData> shapeChapters;
        flatten(shape, shapeChapters);
        for (const ChapterData &c : shapeChapters) {
            QCOMPARE(c.questionCount, 0);
            QCOMPARE(c.com, 0);
            QVERIFY(c.questionIds.isEmpty());
        }
        if (typeList.isEmpty()) {
            QVERIFY(!tree.isEmpty());
            const QSet<qint64> distinct(tree[0].questionIds.begin(), tree[0].questionIds.end());
            QCOMPARE(sortedIds(distinct.values()), (QList<qint64>{9002, 9005, 9010, 9020, 9030, 9040}));
            QCOMPARE(sortedIds(tree[0].chapterIds), (QList<qint64>{10, 25, 26, 27, 30, 31}));
            QCOMPARE(tree[0].chapterIds.first(), 10);
            QCOMPARE(tree[0].name, std::optional<QString>("总论"));
        }
    }

    // The map counts a question once in a chapter and its descendants, as the tree does: 9030,
    // filed in 26 and 27, is one question of 10; its answers are the same figures.
    void handBankMap()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("questions_70.db"));
        HandBank::write(path);
        BuilderWorld w(path, 70, HandBank::kCategory);
        w.answer(Json{{"category_id", HandBank::kCategory}, {"paper_type", 2}, {"chapter_id", 26}, {"topic_id", 9030},
                      {"data_id", 320}});
        const auto map = wait(ChapterTrees::getChapterMap(HandBank::kCategory));
        QStringList figures;
        for (const ChapterData &c : map.values())
            figures << QStringLiteral("%1:%2:%3:%4").arg(*c.id).arg(c.ownCount).arg(c.questionCount).arg(c.com);
        std::sort(figures.begin(), figures.end());
        QCOMPARE(figures, (QStringList{"10:0:6:1", "25:3:3:0", "26:2:2:1", "27:2:2:0", "30:0:5:1", "31:0:2:0",
                                       "40:0:2:0", "41:2:2:0", "50:0:0:0"}));
    }

    void treeCountsMatchTheBankRows_data()
    {
        QTest::addColumn<QList<int>>("typeList");
        QTest::newRow("every type") << QList<int>{};
        QTest::newRow("single choice and true/false") << QList<int>{0, 3};
        QTest::newRow("fill-in only") << QList<int>{4};
    }
    void treeCountsMatchTheBankRows()
    {
        QFETCH(QList<int>, typeList);
        BuilderWorld w;
        seedAnswers(w);
        ChapterSetting setting;
        setting.typeList = typeList;
        w.settings.chapters[1011] = setting;

        const QList<ChapterData> tree = wait(ChapterTrees::getChapterData(1011, w.context()));
        QList<ChapterData> all;
        flatten(tree, all);
        const Expected expected = expectedFromRows(w, 1011, typeList);
        QSet<qint64> shown;
        for (const ChapterData &c : all)
            shown.insert(*c.id);
        // Every chapter with admitted questions is in the tree, and only those.
        QVERIFY(!expected.chapters.isEmpty());
        for (auto it = expected.chapters.cbegin(); it != expected.chapters.cend(); ++it)
            QVERIFY2(shown.contains(it.key()) == !expected.questions.value(it.key()).isEmpty(),
                     qPrintable(QStringLiteral("chapter %1").arg(it.key())));
        for (const ChapterData &c : all) {
            const QSet<qint64> admitted = expected.questions.value(*c.id);
            QCOMPARE(QSet<qint64>(c.questionIds.begin(), c.questionIds.end()), admitted);
            QCOMPARE(qsizetype(c.questionCount), admitted.size());
            const QSet<qint64> below = expected.chapters.value(*c.id);
            QCOMPARE(QSet<qint64>(c.chapterIds.begin(), c.chapterIds.end()), below);
            QCOMPARE(c.chapterIds.size(), below.size());
            QCOMPARE(c.chapterIds.first(), *c.id);
            if (typeList.isEmpty()) {
                const auto [com, right] = expectedAnswers(w, *c.id);
                QCOMPARE(qint64(c.com), com);
                QCOMPARE(qint64(c.correct), right);
            }
            for (qsizetype i = 1; i < c.children.size(); ++i)
                QVERIFY(c.children[i - 1].sort.value_or(0) <= c.children[i].sort.value_or(0));
            for (const ChapterData &child : c.children)
                QCOMPARE(child.parentId, c.id);
        }
        for (const ChapterData &top : tree)
            QCOMPARE(top.parentId.value_or(0), 0);
        if (typeList.isEmpty()) {
            // The deepest chapter, whose id is below all of its ancestors', counts in each of them.
            const ChapterData *top = findIn(tree, 101130);
            QVERIFY(top);
            QVERIFY(top->chapterIds.contains(101123));
            QVERIFY(top->com > 0);
        }
    }

    void mapCountsDistinctQuestionsAsTheTreeDoes()
    {
        BuilderWorld w;
        seedAnswers(w);
        const auto map = wait(ChapterTrees::getChapterMap(1011));
        QCOMPARE(sortedIds(map.keys()), sortedIds(w.column("select id from app_chapter where categoryId = 1011")));
        for (const ChapterData &c : map.values()) {
            const qint64 own = w.count(QStringLiteral("select count(distinct q.questionId) from app_topic_question t join"
                                                      " app_question q on q.id = t.questionId where t.chapterId = %1"
                                                      " and q.parentId = 0 and q.status = 1 and q.type <> -1 and q.belong in (0, 2)").arg(*c.id));
            QCOMPARE(qint64(c.ownCount), own);
            QStringList below;
            for (qint64 id : idsIn(w, *c.id))
                below << QString::number(id);
            const qint64 distinct = w.count(QStringLiteral("select count(distinct q.questionId) from app_topic_question t join"
                                                           " app_question q on q.id = t.questionId where t.chapterId in (%1)"
                                                           " and q.parentId = 0 and q.status = 1 and q.type <> -1 and q.belong in (0, 2)")
                                                .arg(below.join(u',')));
            QCOMPARE(qint64(c.questionCount), distinct);
            QCOMPARE(qint64(c.com), expectedAnswers(w, *c.id).first);
            QVERIFY(c.children.isEmpty());
        }
        // One question is filed under both 101106 and 101107: their parent counts it once, as the tree does.
        const QList<ChapterData> tree = wait(ChapterTrees::getChapterData(1011, w.context()));
        QList<ChapterData> all;
        flatten(tree, all);
        const ChapterData *inTree = findIn(all, 101105);
        QVERIFY(inTree);
        QCOMPARE(map.value(101105).questionCount, inTree->questionCount);
    }

    void favouritesAndErrorsKeepOnlyCountedChapters()
    {
        BuilderWorld w;
        // Two favourites and one error-book question, all filed in the deepest chapter only.
        const auto deep = w.column("select q.questionId from app_topic_question t join app_question q on q.id = t.questionId"
                                   " where t.chapterId = 101123 and q.parentId = 0 and q.status = 1 and q.type <> -1 and q.questionId not in"
                                   " (select q2.questionId from app_topic_question t2 join app_question q2 on q2.id = t2.questionId"
                                   " where t2.chapterId <> 101123) limit 2");
        QCOMPARE(deep.size(), 2);
        for (qint64 q : deep)
            insertRow(w.db(), "app_user_collect", Json{{"question_id", q}, {"user_id", 7}, {"bundle_id", "com.example.bundle"},
                                                       {"category_id", 1011}});
        w.answer(Json{{"category_id", 1011}, {"chapter_id", 101123}, {"topic_id", deep[0]}, {"result", 0}, {"is_error", 1}});
        w.answer(Json{{"category_id", 1011}, {"chapter_id", 101123}, {"topic_id", deep[0]}, {"result", 0}, {"is_error", 1},
                      {"uuid", "again"}});

        const QList<qint64> path{101130, 101140, 101125, 101123};
        for (const auto &[what, counts] : {std::pair{"favourites", wait(ChapterTrees::getChapterCollectWithCategoryId(1011))},
                                           std::pair{"errors", wait(ChapterTrees::getChapterErrorWithCategoryId(1011))}}) {
            const int expected = QByteArray(what) == "favourites" ? 2 : 1;
            QList<qint64> listed;
            for (const ChapterData &c : counts.list) {
                listed << *c.id;
                QCOMPARE(c.questionCount, expected);
                QCOMPARE(c.ownCount, c.id == 101123 ? expected : 0);
            }
            QCOMPARE(sortedIds(listed), sortedIds(path));
            // The tree is the single path down to the counted chapter.
            QCOMPARE(counts.tree.size(), 1);
            const ChapterData *node = &counts.tree.first();
            for (qint64 id : path) {
                QCOMPARE(node->id, id);
                QCOMPARE(node->children.size(), id == 101123 ? 0 : 1);
                if (!node->children.isEmpty())
                    node = &node->children.first();
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestChapterTrees)
#include "tst_chapter_trees.moc"
