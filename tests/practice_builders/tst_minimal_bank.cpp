// Every builder and every catalogue load on the small hand-written bank (category 7001 of
// ../bank_queries/hand_bank.h), which has the service's tables and columns only: link and
// filing rows without an id of their own. The user of the snapshot has, in run "seed-1" of
// category 7001:
//   9005 (row 305, chapter 25)  right, chapter practice
//   9030 (row 320, chapter 26)  wrong, chapter practice, in the error book
//   9101 (row 401, paper 612)   wrong, past-paper practice, in the error book
// and the favourites 9002 (row 310, chapter 25) and 9102 (row 402, paper 612).
#include "../bank_queries/hand_bank.h"
#include "run_fixture.h"

#include "catalogue/errorbook/review_lists.h"
#include "catalogue/special/special_practice.h"
#include "practice/assembly/question_database.h"
#include "practice/builders/chapter_builders.h"
#include "practice/builders/paper_builders.h"
#include "practice/builders/quality_sets.h"
#include "practice/run/practice_type.h"
#include "practice/trees/chapter_trees.h"

#include <QTemporaryDir>
#include <tuple>

using namespace testsupport;

namespace {

// The category of the hand-written bank, under which the seeded records and the options of the
// runs are all filed.
constexpr qint64 kCat = HandBank::kCategory;

int restored(QuestionHandler *run)
{
    // Looks at the top-level questions only; an earlier answer to the child of a case question
    // would not be counted.
    int n = 0;
    for (const QuestionListData &q : run->questionList())
        n += q.hasResult ? 1 : 0;
    return n;
}

void setLayout(BuilderWorld &w, const QList<PaperGroupData> &groups)
{
    // The total stays at 5 whatever groups are passed. The smart-paper row that asks for 5 and 1
    // still expects six questions, so it is the groups that set the size of the paper.
    w.editCategory(kCat, [&](CategoryListData &c) {
        c.questionType.score = 100;
        c.questionType.total = 5;
        c.questionType.groupList = groups;
    });
}

// "chapter id:count" of a tree, depth first.
QStringList treeCounts(const QList<ChapterData> &tree)
{
    QStringList out;
    for (const ChapterData &c : tree) {
        // The parent is written before its children, so the order of the list shows the nesting:
        // "10:6", "30:5", "25:3" is a chain of three levels.
        out << QStringLiteral("%1:%2").arg(c.id.value_or(-1)).arg(c.questionCount);
        out << treeCounts(c.children);
    }
    return out;
}

} // namespace

// The bank file is written once for the class, while each test makes its own world and has the
// user's records seeded anew. Records added by one test are thus not part of another's
// expectations.
class TestMinimalBank : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString bankFile;

    std::unique_ptr<RunWorld> world()
    {
        // Opens the bank and seeds the user's records straight into the snapshot tables, without
        // practising a run.
        auto w = std::make_unique<RunWorld>(bankFile, 70, kCat);
        // The run's figures agree with the three answers below: one right (9005) and two wrong
        // (9030 and 9101). A change to those answers has to be carried over here.
        insertRow(w->db(), "app_user_paper",
                  Json{{"uuid", "seed-1"}, {"user_id", 7}, {"bundle_id", "com.example.bundle"}, {"category_id", kCat},
                       {"type", 2}, {"success", 1}, {"error", 2}, {"created_at", "2024-03-05 09:00:00"}});
        // The error flag follows from the result: 0 gives is_error 1, and 1 gives 0. Chapter and
        // paper are passed as Json so that either can be null; a chapter answer has no paper and a
        // past-paper answer no chapter.
        const auto answer = [&](qint64 question, qint64 row, int result, int paperType, Json chapter, Json paper) {
            w->answer({{"uuid", "seed-1"}, {"topic_id", question}, {"data_id", row}, {"category_id", kCat},
                       {"paper_type", paperType}, {"chapter_id", chapter}, {"paper_id", paper}, {"type", 0},
                       {"result", result}, {"is_error", result == 0 ? 1 : 0}, {"created_at", "2024-03-05 10:00:00"}});
        };
        answer(9005, 305, 1, 2, 25, nullptr);
        answer(9030, 320, 0, 2, 26, nullptr);
        answer(9101, 401, 0, 3, nullptr, 612);
        // Both favourites carry the same paper_type and name neither chapter nor paper. That 9002
        // shows under chapter 25 and 9102 under paper 612 has to be worked out from the bank.
        for (qint64 q : {9002, 9102})
            insertRow(w->db(), "app_user_collect",
                      Json{{"question_id", q}, {"user_id", 7}, {"bundle_id", "com.example.bundle"}, {"category_id", kCat},
                           {"question_type", 1}, {"paper_type", 2}, {"created_at", "2024-03-01 09:00:00"},
                           {"updated_at", "2024-03-01 09:00:00"}});
        return w;
    }

private slots:
    void initTestCase()
    {
        useShanghaiTime();
        fixClock(fixedNow());
        QVERIFY(dir.isValid());
        // The path is shared by the tests, and world() opens it as exam 70, the number in the file
        // name.
        bankFile = dir.filePath(QStringLiteral("questions_70.db"));
        HandBank::write(bankFile);
    }

    void chapterRun()
    {
        auto w = world();
        ChapterRunOptions o;
        // The parent chapter 30 is listed with its children 25 and 26. Those two hold three and
        // two questions, which is exactly the total of 5 asked for below, so nothing is left to
        // chance in the choice.
        o.chapterIds = {30, 25, 26};
        o.categoryId = kCat;
        o.chapterId = 30;
        o.chapterName = QStringLiteral("建筑构造");
        o.total = 5;
        QuestionHandler *run = w->take(ChapterBuilders::getQuestionByChapters(o, w->context()));
        QVERIFY(run);
        // Each entry reads "type:count". The three single-choice questions are 9005, 9030 and
        // 9040, the one of type 1 is 9002, and the true/false question is 9010.
        QCOMPARE(groupShape(run->questionDetail()), (QStringList{"0:3", "1:1", "3:1"}));
        // Compared in sorted order, so the test does not tie down the sequence in which the
        // questions are picked.
        QCOMPARE(sortedIds(runIds(run)), (QList<qint64>{9002, 9005, 9010, 9030, 9040}));
        QCOMPARE(restored(run), 2); // 9005 and 9030 from chapter practice
    }

    void dailyRun()
    {
        auto w = world();
        QuestionHandler *run = w->take(ChapterBuilders::getDailyQuestionByCategory({kCat}, w->context()));
        QVERIFY(run);
        QCOMPARE(run->questionDetail().type, int(PracticeType::Daily));
        // The eight questions filed under the chapters, task after task; the type introduction
        // 9070 (filed nowhere) is no question, so the set holds what it can and its total is 8.
        QCOMPARE(sortedIds(runIds(run)), (QList<qint64>{9002, 9005, 9010, 9020, 9030, 9040, 9060, 9080}));
        // The total is an optional, so this also requires that it has been set.
        QCOMPARE(run->questionDetail().total, std::optional<int>(8));
    }

    void pastPaper_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("exam");
        QTest::addColumn<int>("restoredAnswers");
        // The snapshot is the same for both rows. Practice brings back the seeded answer to 9101,
        // while the exam run has to open blank.
        QTest::newRow("practice") << 3 << false << 1;
        QTest::newRow("exam") << 4 << true << 0;
    }
    void pastPaper()
    {
        QFETCH(int, type);
        QFETCH(bool, exam);
        QFETCH(int, restoredAnswers);
        auto w = world();
        QuestionHandler *run = w->take(PaperBuilders::getPaperData({612, kCat, type, exam}, w->context()));
        QVERIFY(run);
        // Paper 612 links 401, 405 (a case question with two children), 402, the inactive 404
        // and a row that does not exist.
        QCOMPARE(groupShape(run->questionDetail()), (QStringList{"0:1", "3:1", "6:1"}));
        // The ids are compared unsorted: the run follows the groups, not the links. The paper
        // links 401, 405, 402, but the case question 9105 moves behind 9102 because its group
        // comes last.
        QCOMPARE(runIds(run), (QList<qint64>{9101, 9102, 9105}));
        // Index 2 is the case question 9105, and its two children hang below it instead of
        // counting as questions of the run.
        QCOMPARE(run->questionList().at(2).subList.size(), 2);
        QCOMPARE(restored(run), restoredAnswers);
    }

    void mockPaper()
    {
        auto w = world();
        PaperListData paper;
        paper.id = 608;
        paper.categoryId = kCat;
        paper.name = QStringLiteral("2024年考前密卷");
        paper.paperScore = 160;
        // The layout asks for 10 and 5 questions, but the paper has only 2 and 1 to give. The run
        // is built with what there is, unlike a smart paper, which is refused when its groups
        // cannot be filled.
        paper.groupList = {layoutGroup(0, 10, 1), layoutGroup(3, 5, 1)};
        QuestionHandler *run = w->take(PaperBuilders::getPaperWithPaperInfo({paper, kCat}, w->context()));
        QVERIFY(run);
        QCOMPARE(run->questionDetail().type, int(PracticeType::MockPaper));
        QCOMPARE(groupShape(run->questionDetail()), (QStringList{"0:2", "3:1"}));
        QCOMPARE(runIds(run), (QList<qint64>{9103, 9110, 9010}));
    }

    void smartPaper_data()
    {
        QTest::addColumn<int>("singles");
        QTest::addColumn<int>("level");
        QTest::addColumn<QList<qint64>>("ids");
        // The single-choice questions filed under a chapter are 9005, 9030, 9040 and 9101, and
        // 9103 sits in past paper 604 only; the true/false question filed is 9010.
        QTest::newRow("every filed question") << 4 << 0 << QList<qint64>{9005, 9030, 9040, 9101, 9010};
        // The four filed singles and 9103 make five, one short of the six asked for. The empty
        // list stands for "no run at all", not for a run without questions.
        QTest::newRow("more singles than the pool holds") << 6 << 0 << QList<qint64>{};
        QTest::newRow("filled up with a past-paper question") << 5 << 0
                                                             << QList<qint64>{9005, 9030, 9040, 9101, 9103, 9010};
    }
    void smartPaper()
    {
        QFETCH(int, singles);
        QFETCH(int, level);
        QFETCH(QList<qint64>, ids);
        auto w = world();
        setLayout(*w, {layoutGroup(0, singles, 1), layoutGroup(3, 1, 1)});
        SmartPaperOptions o;
        o.categoryId = kCat;
        o.level = level;
        // No share of past-paper questions is asked for, yet 9103 still fills the gap when the
        // filed singles run out, as the row with five singles shows.
        o.pastPaperShare = 0;
        QuestionHandler *run = w->take(PaperBuilders::getUTiData(o, w->context()));
        // A paper that cannot be filled must give no run, so there are no ids to compare and the
        // test ends here for that row.
        if (ids.isEmpty()) {
            QCOMPARE(run, nullptr);
            return;
        }
        QVERIFY(run);
        // The order counts here: the singles come by ascending id, then the true/false question.
        QCOMPARE(runIds(run), ids);
    }

    void highFrequencySets()
    {
        auto w = world();
        // Eleven questions of the category are no set of 100 (fewer than 50 picked).
        QVERIFY(awaitTask(QualitySets::generateQualityQuestionByCategory(kCat, w->context())));
        // The call above succeeds although nothing is stored: a bank too small for a set is an
        // ordinary outcome, not an error.
        QCOMPARE(QualitySets::storedSets(w->prefs, kCat).size(), 0);
    }

    void topErrors()
    {
        auto w = world();
        QuestionByIdsOptions o;
        // The id 424242 is not in the bank. It must drop out without costing the run its two other
        // questions.
        o.ids = {9120, 9101, 424242};
        o.categoryId = kCat;
        o.practiceType = PracticeType::TopError;
        o.name = QStringLiteral("高频错题");
        QuestionHandler *run = w->take(QuestionDatabase::getQuestionByIds(o, w->context()));
        QVERIFY(run);
        QCOMPARE(sortedIds(runIds(run)), (QList<qint64>{9101, 9120}));
    }

    void chapterTree()
    {
        auto w = world();
        // Counts are of different questions, not sums over the children. Chapter 30 has 3 + 2 = 5
        // and chapter 31 has 2, but chapter 10 above them has 6 and not 7, because 9030 lies in
        // both 26 and 27.
        const QList<ChapterData> tree = awaitTask(ChapterTrees::getChapterData(kCat, w->context()));
        // 30 holds 9005, 9002, 9040 (25) and 9030, 9010 (26); 27 holds 9020 and 9030 (9101 is
        // a past-paper question); 41 holds 9060 and 9080.
        QCOMPARE(treeCounts(tree),
                 (QStringList{"10:6", "30:5", "25:3", "26:2", "31:2", "27:2", "40:2", "41:2"}));
    }

    void specialCounts()
    {
        auto w = world();
        const QuestionStateCounts c = awaitTask(SpecialPractice::questionStateCounts(kCat));
        QCOMPARE(c.total, std::optional<qint64>(14)); // the type introduction 9070 is none
        QCOMPARE(c.com, std::optional<qint64>(3));
        // The two errors are 9030 and 9101; the right answer to 9005 counts as answered above but
        // not here.
        QCOMPARE(c.errorTotal, std::optional<qint64>(2));
        QCOMPARE(c.collectTotal, std::optional<qint64>(2));

        QStringList types;
        for (const TypeData &t : awaitTask(SpecialPractice::questionTypes(kCat)))
            types << QStringLiteral("%1:%2").arg(t.type.value_or(-9)).arg(t.total);
        // The types add up to the total checked above: 6 + 1 + 1 + 3 + 1 + 2 = 14.
        QCOMPARE(types, (QStringList{"0:6", "1:1", "2:1", "3:3", "4:1", "6:2"})); // no "题型介绍" tile

        QStringList undone;
        for (qint64 id : sortedIds(awaitTask(SpecialPractice::stateIds(QStringLiteral("undone"), kCat))))
            undone << QString::number(id);
        // These are the 14 questions less the three answered ones, which leaves 11.
        QCOMPARE(undone.join(u','), QStringLiteral("9002,9010,9020,9040,9060,9080,9102,9103,9105,9110,9120"));
    }

    void testPoints()
    {
        auto w = world();
        QMap<qint64, QString> shown;
        qint64 filed = 0;
        for (const TopicData &t : awaitTask(SpecialPractice::topics(kCat))) {
            // The text reads "name done/count correct", so "1/2 1" means one of two questions
            // answered, and that one right.
            shown.insert(t.topicId, QStringLiteral("%1 %2/%3 %4").arg(t.name).arg(t.done).arg(t.count).arg(t.correct));
            filed += t.count;
        }
        // 9030 is filed under 502 and 506: either may name its test point.
        QCOMPARE(filed, 8);
        QCOMPARE(shown.value(501), QStringLiteral("民用建筑的分类 1/2 1"));
        QCOMPARE(shown.value(503), QStringLiteral("临时性建筑 0/1 0"));
        QCOMPARE(shown.value(505), QStringLiteral("建筑高度 0/1 0"));
        QCOMPARE(shown.value(508), QStringLiteral("案例 0/1 0"));
        QCOMPARE(shown.value(509), QStringLiteral("基坑支护 0/1 0"));
        QCOMPARE(shown.value(510), QStringLiteral("水泥的性能 1/1 0"));
        // Comparing the two flags with != demands that exactly one of the points is shown; both or
        // neither would fail.
        QVERIFY(shown.contains(502) != shown.contains(506));
        QCOMPARE(shown.size(), 7);
    }

    void errorBookAndFavourites()
    {
        auto w = world();
        StoreReviewSource s([&w] { return w->context(); });
        // 9030 is also filed under chapter 27, but it counts only along 10, 30, 26, the chapter
        // its answer was recorded with.
        QCOMPARE(treeCounts(ReviewLists::keepCounted(awaitTask(s.errorTree(kCat)))), (QStringList{"10:1", "30:1", "26:1"}));
        QCOMPARE(treeCounts(ReviewLists::keepCounted(awaitTask(s.collectTree(kCat)))), (QStringList{"10:1", "30:1", "25:1"}));
        QStringList papers;
        for (const ReviewPaperGroup &p : awaitTask(s.errorPapers(kCat)))
            papers << QStringLiteral("%1 %2 %3").arg(p.id).arg(p.name).arg(p.total);
        QCOMPARE(papers, QStringList{"612 2023年建筑实务真题 1"});
        papers.clear();
        for (const ReviewPaperGroup &p : awaitTask(s.collectPapers(kCat)))
            papers << QStringLiteral("%1 %2 %3").arg(p.id).arg(p.name).arg(p.total);
        QCOMPARE(papers, QStringList{"612 2023年建筑实务真题 1"});
        // Only the chapter error comes back; 9101 was made in a past paper and is reached through
        // paper 612 instead.
        QCOMPARE(awaitTask(s.errorIdsOfChapters(kCat, {30, 25, 26})), QList<qint64>{9030});
        QCOMPARE(awaitTask(s.errorIdsOfPaper(kCat, 612)), QList<qint64>{9101});
        QCOMPARE(awaitTask(s.collectIdsOfChapters(kCat, {30, 25, 26})), QList<qint64>{9002});
        QCOMPARE(awaitTask(s.collectIdsOfPaper(kCat, 612)), QList<qint64>{9102});

        // One run takes an error from a chapter together with one from a paper.
        QuestionHandler *errors = w->take(s.errorRun({9030, 9101}, kCat, false));
        QVERIFY(errors);
        QCOMPARE(sortedIds(runIds(errors)), (QList<qint64>{9030, 9101}));
        QuestionHandler *favourites = w->take(s.collectRun({9002, 9102}, kCat));
        QVERIFY(favourites);
        QCOMPARE(sortedIds(runIds(favourites)), (QList<qint64>{9002, 9102}));
    }

    // Errors whose records name neither chapter nor paper (a top-error and a smart-paper run)
    // are filed where the bank files their questions: 9010 under its chapter 26 though it is
    // also in the mock paper, 9110 (in the mock paper alone) under 608, and 9103 (in 604, then
    // 608) under its first paper; each is practised from its row, and nothing stored changes.
    void errorsOutsideChaptersAndPapersAreFiledByTheBank()
    {
        auto w = world();
        // Each tuple holds the question, its row and the kind of run. Chapter and paper are stored
        // as null, so the records themselves give no hint of where the error belongs.
        for (const auto &[question, row, paperType] :
             {std::tuple{9010, 301, int(PracticeType::TopError)}, std::tuple{9110, 410, int(PracticeType::SmartPaper)},
              std::tuple{9103, 403, int(PracticeType::SmartPaper)}})
            w->answer({{"uuid", "seed-2"}, {"topic_id", question}, {"data_id", row}, {"category_id", kCat},
                       {"paper_type", paperType}, {"chapter_id", nullptr}, {"paper_id", nullptr}, {"type", 0},
                       {"result", 0}, {"is_error", 1}, {"created_at", "2024-03-06 10:00:00"}});
        StoreReviewSource s([&w] { return w->context(); });
        // The two seeded errors plus the three added here.
        QCOMPARE(awaitTask(s.errorTotals(kCat))->total, 5);
        QCOMPARE(treeCounts(ReviewLists::keepCounted(awaitTask(s.errorTree(kCat)))), (QStringList{"10:2", "30:2", "26:2"}));
        // Both errors of chapter 26: 9030 by its record and 9010 by the bank.
        QCOMPARE(sortedIds(awaitTask(s.errorIdsOfChapters(kCat, {30, 25, 26}))), (QList<qint64>{9010, 9030}));
        QStringList papers;
        for (const ReviewPaperGroup &p : awaitTask(s.errorPapers(kCat)))
            papers << QStringLiteral("%1 %2 %3").arg(p.id).arg(p.name).arg(p.total);
        // Sorted by text, so the test leaves open the order in which the papers are listed.
        papers.sort();
        // Each error is filed exactly once: one in each of these three papers and two under
        // chapter 26 make the five of the total.
        QCOMPARE(papers, (QStringList{"604 2021年建筑实务真题 1", "608 2024年考前密卷 1", "612 2023年建筑实务真题 1"}));
        QCOMPARE(awaitTask(s.errorIdsOfPaper(kCat, 608)), QList<qint64>{9110});
        QCOMPARE(awaitTask(s.errorIdsOfPaper(kCat, 604)), QList<qint64>{9103});
        // Reads the stored rows after the lists have been loaded. All three must still have null
        // in both columns, which shows that the filing is worked out on reading and not written
        // back.
        auto stored = w->db().prepare(QStringLiteral("select count(*) from app_user_result where uuid = 'seed-2'"
                                                     " and chapter_id is null and paper_id is null"));
        QVERIFY(stored.step());
        QCOMPARE(stored.int64(0), qint64(3));
    }
};

// As no window is needed, the test runs on a plain core application.
QTEST_GUILESS_MAIN(TestMinimalBank)
#include "tst_minimal_bank.moc"
