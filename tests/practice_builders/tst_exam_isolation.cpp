// No figure of one exam counts another exam's answers. Exams A and B are the shaped bank of
// two exams: the same bank row ids, every id the service gives out once (questions, categories,
// chapters, papers, test points) the exam's own. The user practises every kind of set in A
// through its run, right and wrong, and keeps favourites; then moves to B, where every figure
// reads as for a new user and no run restores an answer. A failure names each set kind or
// figure that counted A.
#include "run_fixture.h"
#include "shaped_bank.h"

#include "catalogue/errorbook/review_lists.h"
#include "catalogue/home/home_dashboard.h"
#include "catalogue/papers/quality_cards.h"
#include "catalogue/special/special_practice.h"
#include "practice/assembly/question_database.h"
#include "practice/builders/chapter_builders.h"
#include "practice/builders/paper_builders.h"
#include "practice/builders/quality_sets.h"
#include "practice/run/practice_type.h"
#include "practice/trees/chapter_trees.h"
#include "progress/snapshot/snapshot_database_provider.h"
#include "progress/stores/collect_database.h"
#include "progress/stores/result_database.h"

#include <QTemporaryDir>

using namespace testsupport;

namespace {

// The exam number is what tells the two exams apart: ShapedBank::write takes it, and the ids used
// below are asked of the Exam. That lets sets() build the same list of sets for either exam.
const ShapedBank::Exam kA{1}, kB{2};

// One question (or child) answered as a user would: "B" ticked on a choice question, "未掌握"
// on the others. False when the run takes no answer there.
bool answerOne(QuestionHandler *run, int index, std::optional<int> child)
{
    // An entry that takes no answer is skipped here, so answerAll counts only entries whose answer
    // was accepted.
    if (!run->takesAnswers(index, child))
        return false;
    // The ticked option is tried first. A question that refuses it reports taken as false, and
    // only then is the "未掌握" verdict given, so no question type has to be looked up here.
    if (run->answer(index, child, {QStringList{QStringLiteral("B")}, std::nullopt}).taken)
        return true;
    return run->answer(index, child, {std::nullopt, false}).taken;
}

// Every question of the run that takes an answer, case children included.
int answerAll(QuestionHandler *run)
{
    int n = 0;
    for (int i = 0; i < run->questionList().size(); ++i) {
        // A question with children is answered through its children alone, a plain one by itself.
        // A case question with two children can therefore add 2 to the count, never 3.
        const int children = int(run->questionList().at(i).subList.size());
        if (children == 0)
            n += answerOne(run, i, std::nullopt) ? 1 : 0;
        for (int c = 0; c < children; ++c)
            n += answerOne(run, i, c) ? 1 : 0;
    }
    return n;
}

// The records the runs and stores queued, applied to the snapshot as the outbox applies them
// when it sends them.
void applyQueued(RecordingSink &sink)
{
    // Each record becomes one object with its type and properties, kept in the order in which it
    // was queued.
    Json batch = Json::array();
    for (const auto &[type, properties] : std::as_const(sink.records))
        batch.push_back(Json{{"type", json::s(type)}, {"properties", properties}});
    // The records are already copied into the batch, so emptying the sink here means a further
    // call would apply only what was queued since.
    sink.records.clear();
    SnapshotDatabaseProvider::db().track(batch);
}

// Questions (and children) of the run that open with an earlier answer.
int restored(QuestionHandler *run)
{
    // The question's own flag and those of its children count separately: a case question with its
    // own flag and two children set adds 3. The caller only needs to know whether the sum is zero.
    int n = 0;
    for (const QuestionListData &q : run->questionList()) {
        n += q.hasResult ? 1 : 0;
        for (const QuestionListData &c : q.subList)
            n += c.hasResult ? 1 : 0;
    }
    return n;
}

// "name: figure" for every figure that is not what a new user sees.
struct Leaks
{
    // Findings pile up here instead of stopping the test at the first one, so a single run names
    // all the figures that leak. The list is checked once, at the end of the test.
    QStringList found;
    void expectZero(const QString &figure, qint64 value)
    {
        // Anything but zero is noted, a negative figure included, for example "home daily runs:
        // 1".
        if (value != 0)
            found << QStringLiteral("%1: %2").arg(figure).arg(value);
    }
    void expectNone(const QString &figure, bool present, const QString &what = {})
    {
        // Without a description the entry just says that the value is there, as in "continue card:
        // present".
        if (present)
            found << figure + QStringLiteral(": ") + (what.isEmpty() ? QStringLiteral("present") : what);
    }
};

// Walks the whole tree and checks each chapter by itself, so a leak is reported with the id of the
// chapter that shows it. A parent and its child can both be listed for the same answer.
void treeFigures(Leaks &leaks, const QString &figure, const QList<ChapterData> &tree)
{
    for (const ChapterData &c : tree) {
        const QString at = QStringLiteral("%1 %2").arg(figure).arg(c.id.value_or(-1));
        leaks.expectZero(at + QStringLiteral(" answered"), c.com);
        leaks.expectZero(at + QStringLiteral(" right"), c.correct);
        treeFigures(leaks, figure, c.children);
    }
}

qint64 treeAnswered(const QList<ChapterData> &tree)
{
    // Adds up the top level without descending. That is enough for the caller, which only asks
    // whether the sum is above zero.
    qint64 n = 0;
    for (const ChapterData &c : tree)
        n += c.com;
    return n;
}

// The smart paper's layout of the exam's category: two singles and a true/false question.
void setSmartLayout(BuilderWorld &w, qint64 categoryId)
{
    // The counts of the two groups, 2 and 1, add up to the total of 3; a new count in one place
    // needs the other changed with it.
    w.editCategory(categoryId, [](CategoryListData &c) {
        c.questionType.score = 3;
        c.questionType.total = 3;
        c.questionType.groupList = {layoutGroup(0, 2), layoutGroup(3, 1)};
    });
}

ExpandCardData card(int id)
{
    // Two blank entries, because the test reads the accuracy from index 1 of the card that comes
    // back.
    ExpandCardData c;
    c.id = id;
    c.values = {ExpandCardInfoData{}, ExpandCardInfoData{}};
    return c;
}

// Answers the service's questions from memory: the same ids for whichever category is asked, and
// no secret paper count. The ids belong to the object, so it has to outlive a task started on it;
// the test awaits that task in the same statement.
class FixedSpecialSource : public SpecialSource
{
public:
    explicit FixedSpecialSource(QList<qint64> ids) : m_ids(std::move(ids)) {}
    QCoro::Task<std::optional<QList<qint64>>> topErrorIds(qint64) override { co_return m_ids; }
    QCoro::Task<std::optional<int>> secretPaperCount(qint64) override { co_return std::nullopt; }

private:
    QList<qint64> m_ids;
};

} // namespace

class TestExamIsolation : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Both files lie inside the temporary directory and are removed together with it.
    QString bankA, bankB;

    using Build = std::function<QCoro::Task<QuestionHandler *>()>;

    // Every kind of set of the exam the user can practise, with the kind a failure names.
    static QList<std::pair<QString, Build>> sets(const ShapedBank::Exam &e, RunWorld &w)
    {
        // The context is fetched once, when the list is made, and copied into the builders. So
        // sets() has to be called after the world has been moved to the exam it is given.
        const RunContext context = w.context();
        const qint64 cat = e.categoryId();
        QList<std::pair<QString, Build>> out;
        for (const auto &[name, ids] : {std::pair{QStringLiteral("chapter A"), QList<qint64>{e.chapterA(), e.chapterA1(), e.chapterA2()}},
                                        std::pair{QStringLiteral("chapter B"), QList<qint64>{e.chapterB()}}}) {
            // The set of chapter A spans three chapter ids, the first of which also serves as the
            // chapterId of the run; chapter B has a single id.
            ChapterRunOptions o;
            o.chapterIds = ids;
            o.categoryId = cat;
            o.chapterId = ids.first();
            o.chapterName = name;
            o.total = 50;
            out.append({name, [o, context] { return ChapterBuilders::getQuestionByChapters(o, context); }});
        }
        out.append({QStringLiteral("daily set"), [cat, context] { return ChapterBuilders::getDailyQuestionByCategory({cat}, context); }});
        // The name keeps the last three digits of the paper id: an id of 1612 would read "past
        // paper 612".
        for (qint64 paper : {e.pastPaper1(), e.pastPaper2()})
            out.append({QStringLiteral("past paper %1").arg(paper % 1000), [cat, paper, context] {
                            // The last value is the exam flag. It stays false because practice
                            // restores earlier answers, whereas an exam run opens without them and
                            // could not show a leak.
                            return PaperBuilders::getPaperData({paper, cat, PracticeType::PastPaperPractice, false}, context);
                        }});
        // The paper's description is made up here and not read from the bank: one single-choice
        // and one true/false question, asked for under the exam's own mock paper id.
        out.append({QStringLiteral("mock paper"), [cat, e, context] {
                        PaperListData paper;
                        paper.id = e.mockPaper();
                        paper.categoryId = cat;
                        paper.name = QStringLiteral("2024年考前密卷");
                        paper.paperScore = 2;
                        paper.groupList = {layoutGroup(0, 1), layoutGroup(3, 1)};
                        return PaperBuilders::getPaperWithPaperInfo({paper, cat}, context);
                    }});
        // The layout is written when the set is built, not when the list is made. The lambda holds
        // the world by reference, so the list must not outlive it.
        out.append({QStringLiteral("smart paper"), [cat, context, &w] {
                        setSmartLayout(w, cat);
                        SmartPaperOptions o;
                        o.categoryId = cat;
                        return PaperBuilders::getUTiData(o, context);
                    }});
        for (int type : {0, 1, 3, 6})
            out.append({QStringLiteral("special type %1").arg(type), [cat, type, context] {
                            return QuestionDatabase::getQuestionByType({cat, QStringLiteral("专项"), 50, type}, context);
                        }});
        // This lambda is a coroutine, and its captures stay in the lambda object, not in the
        // coroutine's frame. The list returned by sets() must therefore live until the task is
        // done, which holds in the test because each build is finished inside the loop over that
        // list.
        for (int point : {1, 3, 5, 10})
            out.append({QStringLiteral("test point %1").arg(point), [cat, e, point, context]() -> QCoro::Task<QuestionHandler *> {
                            // The ids come from TopicDatabase for one test point, and useDataId is
                            // switched on for them. The top-error set passes question ids from
                            // qid() and leaves it alone.
                            QuestionByIdsOptions o;
                            o.ids = co_await TopicDatabase::getQuestionIdsByCategoryId(e.testPoint(point));
                            o.categoryId = cat;
                            o.practiceType = PracticeType::Special;
                            o.useDataId = true;
                            o.name = QStringLiteral("考点");
                            co_return co_await QuestionDatabase::getQuestionByIds(o, context);
                        }});
        // These four rows are used again for the top-error card of exam B, so the card is asked
        // about the counterparts of questions answered in A.
        out.append({QStringLiteral("top errors"), [cat, e, context] {
                        QuestionByIdsOptions o;
                        o.ids = {e.qid(2), e.qid(21), e.qid(101), e.qid(104)};
                        o.categoryId = cat;
                        o.practiceType = PracticeType::TopError;
                        o.name = QStringLiteral("高频错题");
                        return QuestionDatabase::getQuestionByIds(o, context);
                    }});
        // The sets must be generated before they can be read back from the preferences, and the
        // first one is practised. With nothing stored the result is null, which exam A reports as
        // unanswered and exam B as "no run".
        out.append({QStringLiteral("high-frequency set"), [cat, context]() -> QCoro::Task<QuestionHandler *> {
                        co_await QualitySets::generateQualityQuestionByCategory(cat, context);
                        const QList<QualitySet> stored = QualitySets::storedSets(context.preferences(), cat);
                        if (stored.isEmpty())
                            co_return nullptr;
                        // The run gets the uuid of the stored set along with its ids, the same
                        // pair from which the high-frequency card is loaded later.
                        QuestionByIdsOptions o;
                        o.ids = stored.first().ids;
                        o.categoryId = cat;
                        o.practiceType = PracticeType::Quality;
                        o.uuid = stored.first().uuid;
                        o.name = QStringLiteral("高频100题-试卷1");
                        co_return co_await QuestionDatabase::getQuestionByIds(o, context);
                    }});
        return out;
    }

private slots:
    void initTestCase()
    {
        // The time zone and the clock are pinned before any set is built, so figures that depend
        // on the day do not change with the time or place of the test run.
        useShanghaiTime();
        fixClock(fixedNow());
        QVERIFY(dir.isValid());
        bankA = dir.filePath(QStringLiteral("questions_%1.db").arg(kA.examId()));
        bankB = dir.filePath(QStringLiteral("questions_%1.db").arg(kB.examId()));
        ShapedBank::write(bankA, kA.n);
        ShapedBank::write(bankB, kB.n);
    }

    void noFigureCountsAnotherExam()
    {
        RunWorld w(bankA, int(kA.examId()), kA.categoryId());
        const qint64 catA = kA.categoryId(), catB = kB.categoryId();

        // ---- exam A: every kind of set practised, favourites kept ----
        QStringList unanswered;
        // A kind that builds no run or takes no answer in A would leave nothing to leak, and its
        // zero in B would prove nothing. Such kinds are collected and fail the test before B is
        // opened.
        for (const auto &[kind, build] : sets(kA, w)) {
            QuestionHandler *run = w.take(build());
            if (!run || answerAll(run) == 0)
                unanswered << kind;
        }
        QVERIFY2(unanswered.isEmpty(), qPrintable(QStringLiteral("no answers in A: ") + unanswered.join(QStringLiteral(", "))));
        for (qint64 row : {2, 21})
            awaitTask(CollectDatabase::insert(Json{{"id", kA.qid(row)}, {"question_type", 0}, {"paper_type", 2},
                                                        {"group_name", "第一章 建筑构造"}, {"category_id", catA}}));
        // This comes after both the answers and the two favourites, so one batch carries them all
        // to the snapshot before A's figures are read.
        applyQueued(w.sink);

        // What A shows, so that B's zeros below mean something.
        {
            const QuestionStateCounts c = awaitTask(SpecialPractice::questionStateCounts(catA));
            QVERIFY(c.com.value_or(0) > 0);
            QVERIFY(c.errorTotal.value_or(0) > 0);
            // Exactly the two rows kept as favourites above, 2 and 21. The other figures of A only
            // have to be above zero.
            QCOMPARE(c.collectTotal.value_or(0), 2);
            QVERIFY(treeAnswered(awaitTask(ChapterTrees::getChapterData(catA, w.context()))) > 0);
            qint64 done = 0;
            for (const TopicData &t : awaitTask(SpecialPractice::topics(catA)))
                done += t.done;
            QVERIFY(done > 0);
        }

        // ---- exam B ----
        w.switchExam(bankB, int(kB.examId()), catB);
        // The world is now on B's bank, while the records made in A have already been applied. The
        // reads below only note what they find, so one leak does not hide the next.
        Leaks leaks;

        treeFigures(leaks, QStringLiteral("chapter tree"), awaitTask(ChapterTrees::getChapterData(catB, w.context())));
        // The moment asked about is a day after the pinned clock, so runs made in A at that clock
        // time lie before it and are not left out by date alone.
        leaks.expectNone(QStringLiteral("continue card"),
                         awaitTask(PaperDatabase::getPrev(fixedNow().addDays(1), catB)).has_value());

        const HomeDashboardReads home = awaitTask(HomeDashboardLoader::read(catB));
        // A figure that is absent counts as zero, here and in the special counts below, since a
        // new user may have either.
        leaks.expectZero(QStringLiteral("home chapter progress"), home.historyCom.value_or(0));
        leaks.expectZero(QStringLiteral("home daily runs"), home.dailyRuns.size());

        const QuestionStateCounts counts = awaitTask(SpecialPractice::questionStateCounts(catB));
        leaks.expectZero(QStringLiteral("special answered"), counts.com.value_or(0));
        leaks.expectZero(QStringLiteral("special error book"), counts.errorTotal.value_or(0));
        leaks.expectZero(QStringLiteral("special favourites"), counts.collectTotal.value_or(0));
        // The "undone" state is left out on purpose: for a new user it lists the unanswered
        // questions, so it is not expected to be empty.
        for (const QString &state : {QStringLiteral("done"), QStringLiteral("error"), QStringLiteral("collect")})
            leaks.expectZero(QStringLiteral("special tile ") + state, awaitTask(SpecialPractice::stateIds(state, catB)).size());
        for (const TypeData &t : awaitTask(SpecialPractice::questionTypes(catB)))
            leaks.expectZero(QStringLiteral("special type %1 answered").arg(t.type.value_or(-9)), t.com);
        for (const TopicData &t : awaitTask(SpecialPractice::topics(catB))) {
            leaks.expectZero(QStringLiteral("test point %1 answered").arg(t.name), t.done);
            leaks.expectZero(QStringLiteral("test point %1 right").arg(t.name), t.correct);
        }

        // The last score has to be absent, not merely zero, because a score of 0 would still come
        // from an earlier run.
        for (const PaperListData &p : awaitTask(PaperBuilders::getZTiData(catB, w.context()))) {
            const QString name = p.name.value_or(QString());
            leaks.expectZero(QStringLiteral("past paper %1 answered").arg(name), p.doneCount);
            leaks.expectNone(QStringLiteral("past paper %1 last score").arg(name), p.lastScore.has_value());
        }

        // B's sets have to exist before their cards can be read. If none were stored, the loop
        // below would check nothing, but the high-frequency entry of sets() further down would
        // then report "no run".
        QVERIFY(awaitTask(QualitySets::generateQualityQuestionByCategory(catB, w.context())));
        for (const QualitySet &set : QualitySets::storedSets(w.prefs, catB)) {
            const QualityData quality = awaitTask(QualityCards::load(QualityEntry{0, set.uuid, set.ids}));
            leaks.expectZero(QStringLiteral("high-frequency card answered"), quality.done);
            leaks.expectZero(QStringLiteral("high-frequency card right"), quality.correct);
        }
        const ExpandCardData qualityCard = awaitTask(SpecialPractice::qualityFigures(card(16), catB, w.context()));
        leaks.expectZero(QStringLiteral("high-frequency feature card accuracy"), qualityCard.values.value(1).value);
        FixedSpecialSource service({kB.qid(2), kB.qid(21), kB.qid(101), kB.qid(104)});
        const ExpandCardData topCard = awaitTask(SpecialPractice::topErrorFigures(service, card(11), catB));
        leaks.expectZero(QStringLiteral("top-error card accuracy"), topCard.values.value(1).value);

        // The source calls back into the world for its context and holds it by reference. Declared
        // after the world, it is destroyed before it.
        StoreReviewSource review([&w] { return w.context(); });
        // Having no totals at all is accepted as the view of a new user; if there are totals, both
        // must be zero.
        if (const auto totals = awaitTask(review.errorTotals(catB))) {
            leaks.expectZero(QStringLiteral("error book answered"), totals->com);
            leaks.expectZero(QStringLiteral("error book total"), totals->total);
        }
        // keepCounted drops the chapters without a count, so the size is the number of top-level
        // chapters left. Unpruned, the tree would list B's chapters even with no errors in them.
        leaks.expectZero(QStringLiteral("error book chapters"), ReviewLists::keepCounted(awaitTask(review.errorTree(catB))).size());
        leaks.expectZero(QStringLiteral("error book papers"), awaitTask(review.errorPapers(catB)).size());
        leaks.expectZero(QStringLiteral("favourite chapters"), ReviewLists::keepCounted(awaitTask(review.collectTree(catB))).size());
        leaks.expectZero(QStringLiteral("favourite papers"), awaitTask(review.collectPapers(catB)).size());
        leaks.expectZero(QStringLiteral("favourites"), awaitTask(CollectDatabase::getCollectTotalByCategoryId(catB)));
        // Question 2 of B is the counterpart of one answered in A's top-error set, so a lookup by
        // bank row would find that answer.
        leaks.expectNone(QStringLiteral("question answer count"), awaitTask(ResultDatabase::getWithTopicId(kB.qid(2))).has_value());

        // Every kind of set opens in B with no earlier answer.
        for (const auto &[kind, build] : sets(kB, w)) {
            // A missing run is noted as a finding too, because that kind would otherwise pass
            // without having been checked.
            QuestionHandler *run = w.take(build());
            if (!run)
                leaks.found << kind + QStringLiteral(": no run");
            else
                leaks.expectZero(kind + QStringLiteral(" restored answers"), restored(run));
        }

        QVERIFY2(leaks.found.isEmpty(), qPrintable(QStringLiteral("exam B counts exam A's answers: ") + leaks.found.join(QStringLiteral("; "))));
    }
};

// Runs the test without a GUI application. The moc file is included below it because a class with
// Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestExamIsolation)
#include "tst_exam_isolation.moc"
