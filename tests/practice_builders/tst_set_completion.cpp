// Every set kind can be finished: on exam 1 of the shared shaped bank (../support/shaped_bank.h,
// "题型介绍" headings inside its past papers, mock paper and chapters), each builder makes its set
// the way its page does, every answerable question is answered through the run's answering
// API (choices with the right letters, typed answers written and judged "已掌握", case questions
// child by child), the run is handed in, and the figures the pages show for the set must say
// it is done: the run record's success + error reach its total, which is the number of
// questions the run holds, and the set's own card (chapter row, "继续上次", past-paper card,
// high-frequency card with "查看报告", daily task and check-in, test point, type tile) reads
// n/n. A heading is never a question of a set, a tile or a total. A failing row names the set
// kind.
#include "../support/shaped_bank.h"
#include "run_answers.h"
#include "run_fixture.h"

#include "bank/query/question_queries.h"
#include "catalogue/chapter_practice.h"
#include "catalogue/errorbook/review_lists.h"
#include "catalogue/home/home_dashboard.h"
#include "catalogue/papers/quality_cards.h"
#include "catalogue/special/special_practice.h"
#include "practice/assembly/question_database.h"
#include "practice/builders/chapter_builders.h"
#include "practice/builders/paper_builders.h"
#include "practice/builders/quality_sets.h"
#include "practice/result/result_breakdown.h"
#include "practice/run/answer_card.h"
#include "practice/run/practice_type.h"
#include "practice/trees/chapter_trees.h"
#include "progress/stores/history_database.h"
#include "progress/stores/result_database.h"
#include "progress/sync/local_record_manager.h"

#include <QTemporaryDir>

using namespace testsupport;

namespace {

const ShapedBank::Exam kExam{1};
const qint64 kCat = kExam.categoryId();

// The run's answer records reach the snapshot as the outbox would apply them (upserts: a
// record applied twice is one row); the other records are only kept.
struct ApplyingSink : RecordingSink
{
    bool addRecord(Json properties, const QString &type) override
    {
        if (type == QLatin1String("add_result") || type == QLatin1String("del_error"))
            LocalRecordManager::instance().applyNow(
                Json::array({Json{{"type", json::s(type)}, {"properties", properties}}}));
        return RecordingSink::addRecord(std::move(properties), type);
    }
};

struct World : RunWorld
{
    ApplyingSink applying;
    ProgressWiring sinkWiring;

    explicit World(const QString &bankFile) : RunWorld(bankFile, int(kExam.examId()), kCat)
    {
        sinkWiring.change([this](ProgressContext &c) { c.records = &applying; });
        // The category's belong totals as sign-in reads them from the bank, and a paper layout
        // for the smart paper.
        const auto totals = QuestionQueries::getTotalWithCategoryIdsGroupByBelong(*bank, {kCat});
        editCategory(kCat, [&](CategoryListData &c) {
            std::map<int, qint64> byBelong;
            if (const auto *t = totals.find(kCat))
                for (int belong : t->keys())
                    byBelong[belong] = t->value(belong);
            c.belongTotals = byBelong;
            c.questionType.score = 30;
            c.questionType.total = 20;
            c.questionType.answerTime = 60;
            c.questionType.groupList = {layoutGroup(0, 10, 1), layoutGroup(1, 5, 2), layoutGroup(3, 5, 1)};
        });
    }
};

QList<qint64> questionIdsOf(const QList<qint64> &rows)
{
    QList<qint64> out;
    for (qint64 r : rows)
        out << kExam.qid(r);
    return out;
}

bool holdsHeading(QuestionHandler *run)
{
    for (const QuestionListData &q : run->questionList())
        if (q.type == QuestionType::Introduction)
            return true;
    return false;
}

const ChapterData *findChapter(const QList<ChapterData> &tree, qint64 id)
{
    for (const ChapterData &c : tree) {
        if (c.id == id)
            return &c;
        if (const ChapterData *d = findChapter(c.children, id))
            return d;
    }
    return nullptr;
}

// The options the chapter page starts a chapter's run with (a chapter not found: an empty run's).
ChapterRunOptions chapterRunOptions(const ChapterData *chapter, qint64 chapterId)
{
    ChapterRunOptions o;
    o.chapterIds = chapter ? chapter->chapterIds : QList<qint64>{};
    o.categoryId = kCat;
    o.chapterId = chapterId;
    o.chapterName = chapter ? chapter->name.value_or(QString()) : QString();
    o.total = chapter ? chapter->questionCount : 0;
    return o;
}

} // namespace

class TestSetCompletion : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString bankFile;

    // Answers everything, hands the run in and checks what every set shares: nothing left to
    // answer, and a saved run's record at its total, which is what the run holds.
    void finish(QuestionHandler *run, int expectedQuestions)
    {
        QVERIFY(run);
        QCOMPARE(RunScoring::questionIdCount(run->questionList()), expectedQuestions);
        QVERIFY(answerAll(run) > 0);
        QCOMPARE(run->counts().unanswered, 0);
        awaitTask(run->endExam());
        QCOMPARE(run->outcome().answered(), expectedQuestions);
        const bool saved = run->questionDetail().isSave && !run->isTemp();
        if (!saved)
            return;
        const std::optional<Paper> record = awaitTask(PaperDatabase::getWithUuid(run->uuid()));
        QVERIFY2(record, "the run left no record");
        QCOMPARE(record->total, qint64(expectedQuestions));
        QCOMPARE(record->success + record->error, record->total);
    }

    void chapterSet(qint64 chapterId, int expected)
    {
        World w(bankFile);
        QList<ChapterData> tree = awaitTask(ChapterTrees::getChapterData(kCat, w.context()));
        const ChapterData *chapter = findChapter(tree, chapterId);
        QVERIFY(chapter);
        QCOMPARE(chapter->questionCount, expected);
        QuestionHandler *run =
            w.take(ChapterBuilders::getQuestionByChapters(chapterRunOptions(chapter, chapterId), w.context()));
        QVERIFY(run);
        QVERIFY(!holdsHeading(run));
        finish(run, expected);
        if (QTest::currentTestFailed())
            return;
        // The chapter row reads n/n ("重新练习") and the "继续上次" card has nothing to continue.
        tree = awaitTask(ChapterTrees::getChapterData(kCat, w.context()));
        chapter = findChapter(tree, chapterId);
        QVERIFY(chapter);
        QCOMPARE(chapter->com, expected);
        QVERIFY(ChapterPractice::isFinished(*chapter));
        const std::optional<Paper> latest =
            awaitTask(PaperDatabase::getPrev(fixedNow().addSecs(3600), kCat));
        QVERIFY(latest);
        QCOMPARE(latest->chapterId, std::optional<qint64>(chapterId));
        QVERIFY(!ChapterPractice::findContinueChapter(tree, chapterId));
    }

    void dailySet(int getType, int expected)
    {
        World w(bankFile);
        DailySetting setting;
        setting.number = 300; // more than the category holds: the set takes every question
        setting.getType = getType;
        w.settings.dailySetting = setting;
        QuestionHandler *run = w.take(ChapterBuilders::getDailyQuestionByCategory({kCat}, w.context()));
        QVERIFY(run);
        QVERIFY(!holdsHeading(run));
        finish(run, expected);
        if (QTest::currentTestFailed())
            return;
        // The home page's daily task reads n/n and the day is checked in.
        HomeDashboardReads reads;
        reads.dailyRuns = awaitTask(PaperDatabase::getWithType(PracticeType::Daily, kCat));
        const HomeDashboard d = HomeDashboardLoader::fold({}, reads, w.catalogue.category(kCat),
                                                          setting, fixedNow().date());
        QVERIFY(d.todaysRun);
        QCOMPARE(d.todaysRun->success + d.todaysRun->error, qint64(expected));
        QCOMPARE(d.todaysRun->total, qint64(expected));
        QCOMPARE(d.checkInDays, std::optional<int>(1));
    }

    void pastPaper(qint64 paperId, bool exam, int expected)
    {
        World w(bankFile);
        PaperRunOptions o;
        o.paperId = paperId;
        o.categoryId = kCat;
        o.type = exam ? int(PracticeType::PastPaperExam) : int(PracticeType::PastPaperPractice);
        o.isZti = exam;
        QuestionHandler *run = w.take(PaperBuilders::getPaperData(o, w.context()));
        finish(run, expected);
        if (QTest::currentTestFailed())
            return;
        // The past-paper card: every question done ("重新练习"), or the exam's score.
        for (const PaperListData &p : awaitTask(PaperBuilders::getZTiData(kCat, w.context()))) {
            if (p.id != paperId)
                continue;
            QCOMPARE(p.total, qint64(expected));
            if (exam)
                QVERIFY(p.lastScore.has_value());
            else
                QCOMPARE(p.doneCount, p.total);
            return;
        }
        QFAIL("the paper is not on the past-paper page");
    }

private slots:
    void initTestCase()
    {
        useShanghaiTime();
        fixClock(fixedNow());
        QVERIFY(dir.isValid());
        bankFile = dir.filePath(QStringLiteral("questions_81.db"));
        ShapedBank::write(bankFile, kExam.n);
    }

    // A chapter run taken up again after two answers, every answer right: the breakdown of its
    // result counts right and answered over the same answers (the earlier two included), so it
    // reads 100 % and agrees with the chapter page, its total without the chapter's heading.
    void resumedChapterBreakdownAgreesWithTheChapterPage()
    {
        World w(bankFile);
        const qint64 chapterId = kExam.chapterB();
        // A chapter run started as the chapter page starts it, from the page's tree as it is now.
        const auto chapterRun = [&] {
            const QList<ChapterData> tree = awaitTask(ChapterTrees::getChapterData(kCat, w.context()));
            return w.take(ChapterBuilders::getQuestionByChapters(chapterRunOptions(findChapter(tree, chapterId), chapterId),
                                                                 w.context()));
        };
        QuestionHandler *first = chapterRun();
        QVERIFY(first);
        QCOMPARE(answerAll(first, 2), 2);
        first->discard();

        QuestionHandler *resumed = chapterRun();
        QVERIFY(resumed);
        QCOMPARE(resumed->counts().unanswered, first->questionList().size() - 2);
        QVERIFY(answerAll(resumed, 3) >= 3);
        awaitTask(resumed->endExam());

        const QList<ChapterData> rows = awaitTask(ResultBreakdown::load(FinishedRun::of(*resumed)));
        const ChapterData *row = findChapter(rows, chapterId);
        QVERIFY2(row, "the breakdown has no row of the chapter");
        const QList<ChapterData> tree = awaitTask(ChapterTrees::getChapterData(kCat, w.context()));
        const ChapterData *page = findChapter(tree, chapterId);
        QVERIFY(page);
        const ResultChapterFigures shown = ResultChapterFigures::of(*row);
        QCOMPARE(shown.accuracy, 100);
        QCOMPARE(shown.correct, shown.done);
        QCOMPARE(shown.done, page->com);
        QCOMPARE(shown.count, page->questionCount);
        QCOMPARE(shown.count, 41);
    }

    // A case question answered one child at a time, the run left in between: while a child is
    // open the case is no answer anywhere (the counter, the answer card, the store, the chapter
    // page), and the run taken up again judges it with its last child, stored as the run shows it.
    void aCaseLeftWithAnOpenChildIsNotAnswered()
    {
        World w(bankFile);
        const qint64 chapterId = kExam.chapterB();
        const qint64 caseId = kExam.qid(9);
        // A chapter run started as the chapter page starts it, from the page's tree as it is now.
        const auto chapterRun = [&] {
            const QList<ChapterData> tree = awaitTask(ChapterTrees::getChapterData(kCat, w.context()));
            return w.take(ChapterBuilders::getQuestionByChapters(chapterRunOptions(findChapter(tree, chapterId), chapterId),
                                                                 w.context()));
        };
        const auto indexOfCase = [&](QuestionHandler *run) {
            for (int i = 0; i < run->questionList().size(); ++i)
                if (run->questionList().at(i).id == caseId)
                    return i;
            return -1;
        };
        const auto chapterDone = [&] {
            const ChapterData *c = findChapter(awaitTask(ChapterTrees::getChapterData(kCat, w.context())), chapterId);
            return c ? c->com : -1;
        };
        const auto storedCase = [&]() -> QStringList {
            QStringList out;
            for (const History &h : awaitTask(HistoryDatabase::getWithChapterIds({chapterId})))
                if (h.topicId == caseId)
                    out << QStringLiteral("%1:%2").arg(h.parentId).arg(h.result);
            return out;
        };

        QuestionHandler *first = chapterRun();
        QVERIFY(first);
        const int at = indexOfCase(first);
        QVERIFY(at >= 0);
        QVERIFY(answerOne(first, at, 0)); // the first child, right
        QCOMPARE(first->judgementAt(at), std::nullopt);
        QCOMPARE(first->counts().right, 0);
        QCOMPARE(AnswerCard::state(false, first->resultList().at(at)), AnswerCard::State::Open);
        first->handleback();
        QCOMPARE(storedCase(), QStringList());
        QCOMPARE(chapterDone(), 0);

        QuestionHandler *resumed = chapterRun();
        QVERIFY(resumed);
        const int again = indexOfCase(resumed);
        QVERIFY(again >= 0);
        QCOMPARE(resumed->childResultAt(again, 0)->result, std::optional<bool>(true));
        QCOMPARE(resumed->judgementAt(again), std::nullopt);
        QCOMPARE(resumed->counts().answered, 0);
        // The second child, a question-and-answer child, judged "未掌握".
        resumed->setAnswerText(again, 1, QStringLiteral("按规范作答"));
        QuestionHandler::Answer notMastered;
        notMastered.mastered = false;
        QVERIFY(resumed->answer(again, 1, notMastered).taken);
        QCOMPARE(resumed->judgementAt(again), std::optional<bool>(false));
        QCOMPARE(resumed->counts().wrong, 1);
        QCOMPARE(storedCase(), QStringList{"0:0"});
        QCOMPARE(chapterDone(), 1);
    }

    // Two bank rows sharing a question id, filed under the two sub-chapters of one chapter (as
    // real banks hold them): the question counts once on the home page's total, on the chapter
    // page and in the breakdown of a chapter run, so the three agree.
    void aQuestionIdOfTwoRowsCountsOnceOnEveryPage()
    {
        const QString file = dir.filePath(QStringLiteral("questions_shared_id.db"));
        ShapedBank::write(file, kExam.n);
        {
            // Row 500 repeats the question id of bulk row 101 (filed under A1), under A2.
            SqliteDatabase db(file, SqliteDatabase::Mode::ReadWrite);
            db.exec(QStringLiteral("INSERT INTO app_question (id, questionId, topicId, parentId, categoryId, status,"
                                   " belong, type, sort, content, answerOption, score) VALUES (500, %1, %2, 0, %3, 1,"
                                   " 0, 0, 500, '练习第1题（另一行）', 'B', 1);"
                                   "INSERT INTO app_topic_question (questionId, chapterId, chapterName, chapterIds,"
                                   " topicId, topicName) VALUES (500, %4, '第二节 建筑材料', '%5,%4', NULL, NULL);")
                        .arg(kExam.qid(101)).arg(kExam.topic(500)).arg(kCat).arg(kExam.chapterA2()).arg(kExam.chapterA()));
        }
        World w(file);
        const QList<ChapterData> tree = awaitTask(ChapterTrees::getChapterData(kCat, w.context()));
        const ChapterData *page = findChapter(tree, kExam.chapterA());
        QVERIFY(page);
        QCOMPARE(page->questionCount, 86);
        int roots = 0;
        for (const ChapterData &root : tree)
            roots += root.questionCount;
        QCOMPARE(roots, 127);
        // The home page's "练习进度" total.
        QCOMPARE(QuestionQueries::getTotalByCategoryIdWithoutZti(*w.bank, kCat), qint64(roots));

        QuestionHandler *run =
            w.take(ChapterBuilders::getQuestionByChapters(chapterRunOptions(page, kExam.chapterA()), w.context()));
        QVERIFY(run);
        QCOMPARE(RunScoring::questionIdCount(run->questionList()), 86);
        QVERIFY(answerAll(run) > 0);
        awaitTask(run->endExam());
        const QList<ChapterData> rows = awaitTask(ResultBreakdown::load(FinishedRun::of(*run)));
        const ChapterData *row = findChapter(rows, kExam.chapterA());
        QVERIFY2(row, "the breakdown has no row of the chapter");
        const ResultChapterFigures shown = ResultChapterFigures::of(*row);
        QCOMPARE(shown.count, page->questionCount);
        QCOMPARE(shown.unanswered, 0);
    }

    void everySetCanBeFinished_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char *kind :
             {"chapter with sub-chapters", "chapter with a heading and a case question", "daily set by chapter",
              "daily set at random with past papers", "past paper as practice", "second past paper as practice",
              "past paper as exam", "mock paper", "smart paper", "high-frequency set", "special practice by type",
              "special practice by test point", "special practice of unanswered questions", "favourites",
              "error review", "top errors"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }

    void everySetCanBeFinished()
    {
        QFETCH(QString, kind);
        // Questions of exam 1: the chapters hold 127 of belong 0 and 2 (A1 42, A2 44, B 41), the
        // past papers 6, the mock paper 2; 7 headings are none.
        if (kind == QLatin1String("chapter with sub-chapters"))
            return chapterSet(kExam.chapterA(), 86);
        if (kind == QLatin1String("chapter with a heading and a case question"))
            return chapterSet(kExam.chapterB(), 41);
        if (kind == QLatin1String("daily set by chapter"))
            return dailySet(1, 127);
        if (kind == QLatin1String("daily set at random with past papers"))
            return dailySet(2, 133); // the mock paper's two are no past-paper questions
        if (kind == QLatin1String("past paper as practice"))
            return pastPaper(kExam.pastPaper1(), false, 4);
        if (kind == QLatin1String("second past paper as practice"))
            return pastPaper(kExam.pastPaper2(), false, 2);
        if (kind == QLatin1String("past paper as exam"))
            return pastPaper(kExam.pastPaper1(), true, 4);

        World w(bankFile);
        if (kind == QLatin1String("mock paper")) {
            // The paper as the service lists it: its total counts the heading.
            PaperListData paper;
            paper.id = kExam.mockPaper();
            paper.categoryId = kCat;
            paper.name = QStringLiteral("2024年考前密卷");
            paper.paperScore = 2;
            paper.total = 3;
            paper.groupList = {layoutGroup(0, 1, 1), layoutGroup(3, 1, 1)};
            QuestionHandler *run = w.take(PaperBuilders::getPaperWithPaperInfo({paper, kCat}, w.context()));
            QVERIFY(run);
            QCOMPARE(run->practiceType(), int(PracticeType::MockPaper));
            return finish(run, 2);
        }
        if (kind == QLatin1String("smart paper")) {
            SmartPaperOptions o;
            o.categoryId = kCat;
            o.pastPaperShare = 20;
            QuestionHandler *run = w.take(PaperBuilders::getUTiData(o, w.context()));
            QVERIFY(run);
            QVERIFY(!holdsHeading(run));
            return finish(run, 20);
        }
        if (kind == QLatin1String("high-frequency set")) {
            QVERIFY(awaitTask(QualitySets::generateQualityQuestionByCategory(kCat, w.context())));
            const QList<QualityEntry> sets = QualityCards::read(w.prefs, kCat);
            QCOMPARE(sets.size(), 1);
            const QualityEntry &set = sets.first();
            for (qint64 heading : questionIdsOf(ShapedBank::headingRows()))
                QVERIFY2(!set.ids.contains(heading), qPrintable(QStringLiteral("the set holds heading %1").arg(heading)));
            // As its card starts it: the set's ids under its uuid.
            QuestionByIdsOptions o;
            o.ids = set.ids;
            o.categoryId = kCat;
            o.practiceType = PracticeType::Quality;
            o.name = QStringLiteral("高频100题-试卷1");
            o.uuid = set.uuid;
            QuestionHandler *run = w.take(QuestionDatabase::getQuestionByIds(o, w.context()));
            finish(run, int(set.ids.size()));
            if (QTest::currentTestFailed())
                return;
            // The card reads n/n, so it offers "查看报告" and "重新练习".
            const QualityData card = awaitTask(QualityCards::load(set));
            QCOMPARE(card.done, card.total);
            QCOMPARE(card.total, int(set.ids.size()));
            QVERIFY(card.finished());
            // A second set made of what the pool has left (the questions of belong 0 and 2 in
            // no set) is short, and topping up finds nothing more for it: the special-practice
            // card's "考点题数" is what the two sets hold, as their own cards say.
            QList<qint64> left;
            for (qint64 row : QList<qint64>{2, 3, 4, 5, 6, 7, 9})
                left << kExam.qid(row);
            for (int i = 0; i < ShapedBank::kBulkCount; ++i)
                left << kExam.qid(ShapedBank::kBulkFirst + i);
            left.removeIf([&](qint64 id) { return set.ids.contains(id); });
            QVERIFY(!left.isEmpty() && left.size() < 100);
            QualitySets::storeSets(w.prefs, kCat, {QualitySet{set.uuid, set.ids}, QualitySet{QStringLiteral("short-set"), left}});
            ExpandCardData feature;
            feature.id = PracticeType::Quality;
            feature.values = {ExpandCardInfoData(), ExpandCardInfoData()};
            feature = awaitTask(SpecialPractice::qualityFigures(feature, kCat, w.context()));
            const QList<QualityEntry> both = QualityCards::read(w.prefs, kCat);
            QCOMPARE(both.size(), 2);
            QCOMPARE(both.last().ids.size(), left.size());
            QCOMPARE(awaitTask(QualityCards::load(both.last())).total, qint64(left.size()));
            QCOMPARE(feature.values[0].value, qint64(card.total + left.size()));
            QCOMPARE(feature.values[1].value, qint64(100)); // every answer right
            return;
        }
        if (kind == QLatin1String("special practice by type")) {
            const QList<TypeData> tiles = awaitTask(SpecialPractice::questionTypes(kCat));
            QStringList shown;
            for (const TypeData &t : tiles)
                shown << QStringLiteral("%1:%2").arg(t.type.value_or(-9)).arg(t.total);
            // No "题型介绍" tile: the headings are no questions of any type.
            QCOMPARE(shown, (QStringList{"0:65", "1:32", "2:1", "3:33", "4:1", "5:1", "6:2"}));
            for (const TypeData &t : tiles) {
                const int type = t.type.value_or(0);
                QuestionHandler *run = w.take(QuestionDatabase::getQuestionByType(
                    {kCat, QuestionDatabase::typeLabel(type), int(t.total), type}, w.context()));
                finish(run, int(t.total));
                if (QTest::currentTestFailed())
                    QFAIL(qPrintable(QStringLiteral("the tile of type %1").arg(type)));
            }
            // A type of headings only opens no run and leaves no record.
            QCOMPARE(awaitTask(QuestionDatabase::getQuestionByType({kCat, QStringLiteral("题型介绍"), 7, -1}, w.context())),
                     nullptr);
            return;
        }
        if (kind == QLatin1String("special practice by test point")) {
            const qint64 point = kExam.testPoint(1); // 民用建筑分类: the heading of A1, rows 2 and 21
            const auto figures = [&]() -> std::optional<TopicData> {
                for (const TopicData &t : awaitTask(SpecialPractice::topics(kCat)))
                    if (t.topicId == point)
                        return t;
                return std::nullopt;
            };
            std::optional<TopicData> topic = figures();
            QVERIFY(topic);
            QCOMPARE(topic->count, 2);
            QuestionByIdsOptions o;
            o.ids = awaitTask(TopicDatabase::getQuestionIdsByCategoryId(point));
            o.categoryId = kCat;
            o.practiceType = PracticeType::Special;
            o.name = SpecialPractice::runName(topic->name, w.context());
            o.useDataId = true;
            QuestionHandler *run = w.take(QuestionDatabase::getQuestionByIds(o, w.context()));
            finish(run, 2);
            if (QTest::currentTestFailed())
                return;
            topic = figures();
            QVERIFY(topic);
            QCOMPARE(topic->done, topic->count);
            QCOMPARE(SpecialPractice::mastery(*topic), int(SpecialPractice::Mastered));
            return;
        }
        if (kind == QLatin1String("special practice of unanswered questions")) {
            QuestionByIdsOptions o;
            o.ids = awaitTask(SpecialPractice::stateIds(QStringLiteral("undone"), kCat));
            o.categoryId = kCat;
            o.practiceType = PracticeType::Special;
            o.name = SpecialPractice::runName(SpecialPractice::stateLabel(QStringLiteral("undone")), w.context());
            o.withHistory = false;
            // Every question of the category: the chapters' 127, the past papers' 6, the mock
            // paper's 2.
            QCOMPARE(o.ids.size(), 135);
            QuestionHandler *run = w.take(QuestionDatabase::getQuestionByIds(o, w.context()));
            finish(run, 135);
            if (QTest::currentTestFailed())
                return;
            const QuestionStateCounts c = awaitTask(SpecialPractice::questionStateCounts(kCat));
            QCOMPARE(c.total, std::optional<qint64>(135));
            QCOMPARE(c.com, c.total);
            QVERIFY(awaitTask(SpecialPractice::stateIds(QStringLiteral("undone"), kCat)).isEmpty());
            return;
        }
        if (kind == QLatin1String("favourites")) {
            // Two questions and a heading starred elsewhere.
            const QList<qint64> starred = questionIdsOf({2, 21, 1});
            for (qint64 q : starred)
                insertRow(w.db(), "app_user_collect",
                          Json{{"question_id", q}, {"user_id", 7}, {"bundle_id", "com.example.bundle"},
                               {"category_id", kCat}, {"question_type", q == kExam.qid(1) ? -1 : 0}, {"paper_type", 2},
                               {"created_at", "2024-03-01 09:00:00"}, {"updated_at", "2024-03-01 09:00:00"}});
            StoreReviewSource s([&w] { return w.context(); });
            QuestionHandler *run = w.take(s.collectRun(starred, kCat));
            QVERIFY(run);
            QVERIFY(!holdsHeading(run));
            return finish(run, 2);
        }
        if (kind == QLatin1String("error review")) {
            for (qint64 row : {4, 31})
                w.answer({{"uuid", "seed-1"}, {"topic_id", kExam.qid(row)}, {"data_id", row}, {"category_id", kCat},
                          {"paper_type", row == 4 ? int(PracticeType::TopError) : int(PracticeType::SmartPaper)},
                          {"chapter_id", nullptr}, {"paper_id", nullptr}, {"type", 3},
                          {"result", 0}, {"checked", "B"}, {"is_error", 1}, {"created_at", "2024-03-05 10:00:00"}});
            StoreReviewSource s([&w] { return w.context(); });
            // Neither record names a chapter or a paper (answered in runs of neither): the
            // distribution files each where the bank files its question (row 4 under A2, row 31
            // under the second past paper), so every error the counter counts is reached.
            QCOMPARE(awaitTask(s.errorTotals(kCat))->total, 2);
            const QList<ChapterData> tree = ReviewLists::keepCounted(awaitTask(s.errorTree(kCat)));
            QCOMPARE(tree.size(), 1);
            const ChapterData *a2 = findChapter(tree, kExam.chapterA2());
            QVERIFY(a2);
            QCOMPARE(a2->questionCount, 1);
            QCOMPARE(tree.first().questionCount, 1);
            QCOMPARE(awaitTask(s.errorIdsOfChapters(kCat, tree.first().chapterIds)), questionIdsOf({4}));
            const QList<ReviewPaperGroup> papers = awaitTask(s.errorPapers(kCat));
            QCOMPARE(papers.size(), 1);
            QCOMPARE(papers.first().id, kExam.pastPaper2());
            QCOMPARE(papers.first().total, 1);
            QCOMPARE(awaitTask(s.errorIdsOfPaper(kCat, kExam.pastPaper2())), questionIdsOf({31}));
            QuestionHandler *run = w.take(s.errorRun(questionIdsOf({4, 31}), kCat, true));
            return finish(run, 2);
        }
        if (kind == QLatin1String("top errors")) {
            // The service's list: two questions, a case question and an id the bank does not hold.
            QuestionByIdsOptions o;
            o.ids = questionIdsOf({2, 24, 9});
            o.ids << 9999999;
            o.categoryId = kCat;
            o.practiceType = PracticeType::TopError;
            o.name = QStringLiteral("高频错题");
            QuestionHandler *run = w.take(QuestionDatabase::getQuestionByIds(o, w.context()));
            return finish(run, 3);
        }
        QFAIL(qPrintable(QStringLiteral("no such set kind: ") + kind));
    }
};

QTEST_GUILESS_MAIN(TestSetCompletion)
#include "tst_set_completion.moc"
