// The result page on runs built by the engine from the sample bank: the page state, the view
// tapped through the scene, the analysis runs it opens, and a chapter run handed in end to end.
#include "result_world.h"
#include "practice/run/run_environment.h"
#include "await_task.h"

#include "fake_seams.h"
#include "view_harness.h"

#include "app/catalogue/view_state_store.h"
#include "app/chapter/chapter_rows_model.h"
#include "app/chapter/chapter_widget_state.h"
#include "app/nav/basic_middleware.h"
#include "app/result/question_result_page_state.h"
#include "core/ui/basic_theme.h"
#include "bank_shape.h"
#include "catalogue/route_observer.h"
#include "practice/result/result_summary.h"
#include "practice/run/run_ticker.h"
#include "progress/snapshot/snapshot_database_service.h"
#include "progress/stores/error_question_database.h"
#include "scene_items.h"

#include <QQuickItem>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtMath>
#include <cmath>
#include <QtTest>

using namespace testsupport;

namespace {

constexpr qint64 caseChapter = 101116;      // 混凝土结构工程: 5 questions, one a case question
constexpr qint64 caseChapterTop = 101111;   // 建筑工程施工技术
constexpr qint64 caseChapterParent = 101115; // 主体结构工程施工
const QString pageUrl = QStringLiteral("qrc:/Quorvel/pages/QuestionResultPage.qml");

void clickItem(ViewHarness &view, QQuickItem *item) { view.tap(item); }

QString texts(QQuickItem *row)
{
    QStringList out;
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *i) {
        if (!i->isVisible())
            return;
        if (i->metaObject()->indexOfProperty("text") >= 0 && i->inherits("QQuickText"))
            out << i->property("text").toString().remove(QRegularExpression(QStringLiteral("<[^>]*>")));
        for (QQuickItem *c : i->childItems())
            walk(c);
    };
    walk(row);
    return out.join(QString());
}

// Top-level active questions (belong 0 or 2; a heading is none) filed directly under each
// chapter of the subtree of top, summed: the count a chapter row shows.
int subtreeTotal(const BuilderWorld &w, qint64 top)
{
    return int(w.count(QStringLiteral(
        "select sum(n) from (select c.id, (select count(distinct q.id) from app_topic_question t"
        " join app_question q on q.id = t.questionId where t.chapterId = c.id and q.parentId = 0"
        " and q.status = 1 and q.type <> -1 and q.belong in (0, 2) and q.categoryId = 1011) as n from app_chapter c"
        " where c.categoryId = 1011 and (c.id = %1 or (',' || c.parentIds || ',') like '%,%1,%'))").arg(top)));
}

// Until the score gauge has risen to its value.
void waitForGauge(ViewHarness &view)
{
    QQuickItem *gauge = view.find(QStringLiteral("gaugeCentre"));
    while (gauge && !gauge->property("shown").isValid())
        gauge = gauge->parentItem();
    QVERIFY(gauge);
    QObject *rise = gauge->findChild<QObject *>(QStringLiteral("gaugeAnimation"));
    QVERIFY(rise);
    QTRY_VERIFY_WITH_TIMEOUT(!rise->property("running").toBool(), 5000);
}

// Category 8001 of exam 80: one chapter, 81 案例专项, holding
//   row 801 (question 9801) single choice, answer A
//   row 802 (question 9802) case question, children 803 (9803, single choice, answer B),
//           804 (9804, true/false, answer A) and 805 (9805, single choice, answer A)
//   row 806 (question 9806) single choice, answer B
void writeCaseBank(const QString &path)
{
    SqliteDatabase db(path, SqliteDatabase::Mode::ReadWriteCreate);
    db.exec(QString::fromUtf8(BankShape::tables()));
    db.exec(QStringLiteral(
        "INSERT INTO app_chapter (id, categoryId, name, parentId, parentIds, sort) VALUES (81, 8001, '案例专项', 0, '81', 1);"
        "INSERT INTO app_question (id, questionId, topicId, parentId, categoryId, status, belong, type, sort, level,"
        " content, answerOption, score) VALUES"
        " (801, 9801, 701, 0, 8001, 1, 0, 0, 1, 1, '单选一', 'A', 1),"
        " (802, 9802, NULL, 0, 8001, 1, 0, 6, 2, 3, '案例背景', NULL, 10),"
        " (803, 9803, 703, 802, 8001, 1, 0, 0, 1, 3, '小题一', 'B', 2),"
        " (804, 9804, 704, 802, 8001, 1, 0, 3, 2, 3, '小题二', 'A', 2),"
        " (805, 9805, 705, 802, 8001, 1, 0, 0, 3, 3, '小题三', 'A', 2),"
        " (806, 9806, 706, 0, 8001, 1, 0, 0, 3, 1, '单选二', 'B', 1);"
        "INSERT INTO app_option (id, topicId, seq, content) VALUES"
        " (1, 701, 'A', '甲'), (2, 701, 'B', '乙'), (3, 703, 'A', '甲'), (4, 703, 'B', '乙'),"
        " (5, 704, 'A', '正确'), (6, 704, 'B', '错误'), (7, 705, 'A', '甲'), (8, 705, 'B', '乙'),"
        " (9, 706, 'A', '甲'), (10, 706, 'B', '乙');"
        "INSERT INTO app_topic_question (questionId, chapterId, chapterName, chapterIds, topicId, topicName) VALUES"
        " (801, 81, '案例专项', '81', 501, '考点'), (802, 81, '案例专项', '81', 501, '考点'),"
        " (806, 81, '案例专项', '81', 501, '考点');"));
}

// Stands in for the outbox's queue: the stores' sink puts every change record into the snapshot
// before it reaches this double, as the outbox does, so the pages read what the run wrote.
struct SnapshotSink : RecordSink
{
    bool addRecord(Json, const QString &) override { return true; }
    QCoro::Task<void> flush() override { co_return; }
};

int indexOfQuestion(QuestionHandler &run, qint64 questionId)
{
    for (int i = 0; i < run.questionCount(); ++i)
        if (run.questionAt(i)->id == questionId)
            return i;
    return -1;
}

} // namespace

class TstResultPage : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void chapterRunHandedInLandsOnTheResultPage();
    void caseQuestionReadsAlikeOnEveryPage();
    void pageHostOpensTheResultPageOfTheHandedInRun();
    void analysisRuns_data();
    void analysisRuns();
    void analysisRunFailureHidesTheOverlay();
    void breakdownRowTogglesItsOwnFlag();
    void breakdownKeepsExpansionAcrossAScrollRebuild();
    void pastPaperShowsNoBreakdown();
    void lastCardItemClearsTheButtons_data();
    void lastCardItemClearsTheButtons();
    void gaugeDrawsItsBar_data();
    void gaugeDrawsItsBar();
    void screenshots();

private:
    std::unique_ptr<ResultWorld> world;
};

void TstResultPage::init()
{
    world = std::make_unique<ResultWorld>();
}

void TstResultPage::cleanup()
{
    world.reset();
}

void TstResultPage::chapterRunHandedInLandsOnTheResultPage()
{
    const QList<QuestionListData> questions = world->chapterQuestions(caseChapter);
    QCOMPARE(questions.size(), 5);
    // The first question was answered right in an earlier chapter run: restored from history.
    const qint64 restoredId = *questions[0].id;
    world->answer({{"uuid", "earlier-run"}, {"category_id", 1011}, {"paper_type", 2}, {"chapter_id", caseChapter},
                   {"topic_id", restoredId}, {"data_id", *questions[0].dataId}, {"result", 1}});
    const EarlierAnswers earlier = QuestionDatabase::keyHistory(
        testsupport::awaitTask(HistoryDatabase::getWithChapterIds({caseChapter})));
    QCOMPARE(earlier.size(), 1);

    QuestionDetailData header = ResultWorld::header(2);
    header.chapterId = caseChapter;
    const QPointer<QuestionHandler> run = world->makeRun(header, questions, earlier);
    QVERIFY(run->enterQuestionPage(0));
    QCOMPARE(Navigator::instance()->currentRoute(), QStringLiteral("/question_page"));

    // Right, wrong, right, and the case question with one child right and the others wrong.
    QList<qint64> wrongIds;
    QList<qint64> newIds;
    bool right = true;
    for (int i = 0; i < run->questionCount(); ++i) {
        if (run->resultAt(i)->isHistory)
            continue;
        const bool isCase = run->resultAt(i)->type == QuestionType::Case;
        ResultWorld::give(run, i, right);
        newIds << run->resultAt(i)->id;
        if (!right || isCase)
            wrongIds << run->resultAt(i)->id;
        right = !right;
    }
    QCOMPARE(newIds.size(), 4);
    QCOMPARE(wrongIds.size(), 2);

    testsupport::awaitTask(run->handleSubmit(std::nullopt));
    QVERIFY_RUN_HELD(run);
    QCOMPARE(Navigator::instance()->currentRoute(), QStringLiteral("/question_result_page"));
    QCOMPARE(ResultWorld::shownRun(), run.data());

    ViewHarness view;
    QVERIFY(view.load(pageUrl, 1024, 768));
    auto *state = view.find<QuestionResultPageState>(QStringLiteral("questionResultState"));
    QVERIFY(state);
    QCOMPARE(state->currQuestionHandler(), run.data());
    QCOMPARE(view.find(QStringLiteral("gaugeCentre"))->property("text").toString(), QStringLiteral("50%"));
    QCOMPARE(view.find(QStringLiteral("gaugeCaption"))->property("text").toString(), QStringLiteral("正确率"));
    QCOMPARE(view.find(QStringLiteral("answeredCount"))->property("text").toString(), QStringLiteral("4"));
    QCOMPARE(view.find(QStringLiteral("rightCount"))->property("text").toString(), QStringLiteral("2"));
    QCOMPARE(view.find(QStringLiteral("unansweredCount"))->property("text").toString(), QStringLiteral("0"));
    QCOMPARE(view.find(QStringLiteral("wrongCount"))->property("text").toString(), QStringLiteral("2"));
    // The card shows only this run's answers.
    QCOMPARE(state->cardIds(), newIds);

    // The breakdown: the top chapter with its sub-chapters; the stored history holds only the
    // restored answer, so the run's answers, the restored one included, are counted: right and
    // answered over the same answers.
    QTRY_VERIFY(state->sections().contains(QStringLiteral("breakdown")));
    QCOMPARE(state->chapterList().size(), 1);
    const ChapterData &top = state->chapterList().first();
    QCOMPARE(top.id, std::optional<qint64>(caseChapterTop));
    const int topTotal = subtreeTotal(*world, caseChapterTop);
    const int parentTotal = subtreeTotal(*world, caseChapterParent);
    QVERIFY(topTotal > parentTotal && parentTotal >= 5);
    QTRY_VERIFY(view.find(QStringLiteral("chapterRow:建筑工程施工技术")));
    QCOMPARE(texts(view.find(QStringLiteral("chapterHeader:建筑工程施工技术"))),
             QStringLiteral("建筑工程施工技术答对3/%1题正确率60%未答%2题").arg(topTotal).arg(topTotal - 5));
    QVERIFY(!view.find(QStringLiteral("chapterRow:主体结构工程施工")));
    clickItem(view, view.find(QStringLiteral("chapterHeader:建筑工程施工技术")));
    QTRY_VERIFY(view.find(QStringLiteral("chapterRow:主体结构工程施工")));
    QCOMPARE(texts(view.find(QStringLiteral("chapterHeader:主体结构工程施工"))),
             QStringLiteral("主体结构工程施工答对3/%1题正确率60%未答%2题").arg(parentTotal).arg(parentTotal - 5));
    QVERIFY(view.find(QStringLiteral("chapterRow:地基与基础工程施工")));
    QVERIFY(!view.find(QStringLiteral("chapterRow:混凝土结构工程"))); // a leaf row shows no sub-chapters

    // "错题解析" opens the wrong answers at once, although none of them reached the snapshot.
    QVERIFY(testsupport::awaitTask(HistoryDatabase::getWithUuid(QStringLiteral("finished-run"))).isEmpty());
    clickItem(view, view.find(QStringLiteral("wrongAnalysisButton")));
    QTRY_COMPARE(Navigator::instance()->currentRoute(), QStringLiteral("/question_page"));
    QuestionHandler *analysis = ResultWorld::shownRun();
    QVERIFY(analysis && analysis != run);
    QVERIFY_RUN_HELD(run);
    QVERIFY(analysis->isTemp());
    QVERIFY(analysis->isRecite());
    QCOMPARE(analysis->practiceType(), 7);
    QCOMPARE(sortedIds(idsOf(analysis->questionList())), sortedIds(wrongIds));
    for (int i = 0; i < analysis->questionCount(); ++i) {
        const QuestionResultData *r = analysis->resultAt(i);
        if (r->type == QuestionType::Case) {
            QCOMPARE(analysis->childResultAt(i, 0)->result, std::optional<bool>(true));
            QCOMPARE(analysis->childResultAt(i, 1)->result, std::optional<bool>(false));
        } else {
            QCOMPARE(r->result, std::optional<bool>(false));
            QCOMPARE(r->checked, std::optional<QStringList>(QStringList{QStringLiteral("A")}));
        }
    }
    QVERIFY(!LoadingManager::pending());
    // The finished run stays as it was for the page under the analysis.
    QCOMPARE(state->wrongCount(), 2);

    // Back on the result page, "清空错题" puts the error book in its place.
    const int depth = Navigator::instance()->depth();
    QVERIFY(Navigator::instance()->back());
    QCOMPARE(Navigator::instance()->currentRoute(), QStringLiteral("/question_result_page"));
    clickItem(view, view.find(QStringLiteral("clearErrorsButton")));
    QCOMPARE(Navigator::instance()->currentRoute(), QStringLiteral("/error_page"));
    QCOMPARE(Navigator::instance()->depth(), depth - 1);
}

// A chapter run with a case question one of whose answered children is wrong: the result page,
// the chapter row and its "继续上次" card, and the error book all count the case as wrong.
void TstResultPage::caseQuestionReadsAlikeOnEveryPage()
{
    world.reset();
    QTemporaryDir dir;
    const QString bankPath = dir.filePath(QStringLiteral("questions_80.db"));
    writeCaseBank(bankPath);
    AppBuilderWorld w(bankPath, 80, 8001);
    SnapshotSink snapshot;
    ProgressWiring wiring;
    wiring.change([&](ProgressContext &c) { c.records = &snapshot; });
    Navigator::instance()->clear();
    Navigator::instance()->push(QStringLiteral("/chapter_page"));

    RouteObserver observer(nullptr);
    ViewStateStore store(nullptr);
    const auto context = AppContext::standard();
    ChapterWidgetState chapters(std::make_shared<BuilderChapterPractice>([runs = context->runs] { return *runs; }), &store,
                                context);
    chapters.setRouteObserver(&observer);
    chapters.setCategoryId(8001);
    chapters.starter().setPreferences(&Preferences::shared());
    chapters.activate();
    QTRY_COMPARE(chapters.rows()->count(), 1);
    QCOMPARE(testsupport::awaitTask(chapters.handleChapterTap(*chapters.chapterAt({0}))), RunStarter::Outcome::Entered);
    QPointer<QuestionHandler> run = qobject_cast<QuestionHandler *>(AppState::instance().currentHandler());
    QVERIFY(run);
    QCOMPARE(run->questionCount(), 3);

    const int single = indexOfQuestion(*run, 9801);
    const int theCase = indexOfQuestion(*run, 9802);
    QVERIFY(single >= 0 && theCase >= 0);
    QVERIFY(run->answer(single, std::nullopt, {QStringList{"A"}, std::nullopt}).taken);
    QVERIFY(run->answer(theCase, 0, {QStringList{"B"}, std::nullopt}).taken); // right
    QVERIFY(run->answer(theCase, 1, {QStringList{"B"}, std::nullopt}).taken); // wrong
    QCOMPARE(run->judgementAt(theCase), std::nullopt); // judged only once the third child is answered
    QuestionHandler::Answer third;
    if (run->questionList().at(theCase).subList.at(2).optionList.isEmpty()) {
        run->setAnswerText(theCase, 2, QStringLiteral("作答"));
        third.mastered = true;
    } else {
        third.checked = run->childResultAt(theCase, 2)->rightList;
    }
    QVERIFY(run->answer(theCase, 2, third).taken); // right
    QCOMPARE(run->judgementAt(theCase), std::optional<bool>(false));
    testsupport::awaitTask(run->endExam());
    QVERIFY_RUN_HELD(run);
    QVERIFY(run);

    const ResultSummary summary = ResultSummary::of(FinishedRun::of(*run));
    QCOMPARE(summary.answered, 2);
    QCOMPARE(summary.right, 1);
    QCOMPARE(summary.wrong, 1);
    QCOMPARE(summary.unanswered, 1);
    QCOMPARE(summary.centreText, QStringLiteral("50%"));

    // Back on the chapter page, which loads again.
    testsupport::awaitTask(chapters.reloadAndWait());
    ChapterRowsModel *rows = chapters.rows();
    QCOMPARE(rows->data(rows->index(0), ChapterRowsModel::CountTextRole).toString(), QStringLiteral("2/3题"));
    QCOMPARE(rows->data(rows->index(0), ChapterRowsModel::CorrectRole).toInt(), 1);
    QCOMPARE(rows->data(rows->index(0), ChapterRowsModel::AccuracyTextRole).toString(), QStringLiteral("正确率：50%"));
    QTRY_VERIFY(chapters.hasContinue());
    QCOMPARE(chapters.continueName(), QStringLiteral("案例专项"));
    QCOMPARE(chapters.continueLine().section(QStringLiteral(" | "), 1), QStringLiteral("共3道题 | 做对1道题"));
    QCOMPARE(chapters.continuePercent(), 67);

    QList<qint64> errors;
    for (const ErrorQuestionData &e : testsupport::awaitTask(ErrorQuestionDatabase::getWithCategoryId(8001)))
        errors << e.topicId;
    QCOMPARE(errors, QList<qint64>{9802});
    Navigator::instance()->clear();
}

void TstResultPage::pageHostOpensTheResultPageOfTheHandedInRun()
{
    // The application's window: the hand-in replaces the question page, and the page host
    // builds the result page, which takes the run from its route arguments.
    BasicMiddleware::installPageResolver();
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    AppContext::attach(&engine, AppContext::standard());
    QQmlComponent main(&engine, QUrl(QStringLiteral("qrc:/Quorvel/Main.qml")));
    std::unique_ptr<QObject> window(main.create());
    QVERIFY2(window, qPrintable(main.errorString()));

    const QPointer<QuestionHandler> run = world->makeRun(ResultWorld::header(1), world->chapterQuestions(101113));
    QVERIFY(run->enterQuestionPage(0));
    for (int i = 0; i < run->questionCount(); ++i)
        ResultWorld::give(run, i, i != 1);
    testsupport::awaitTask(run->handleSubmit(std::nullopt));
    QVERIFY_RUN_HELD(run);
    QCOMPARE(Navigator::instance()->routeStack(), QStringList{QStringLiteral("/question_result_page")});

    // Pages made by the host's repeater hang below its items, not below the window object.
    QuestionResultPageState *state = nullptr;
    std::function<void(QQuickItem *)> search = [&](QQuickItem *item) {
        if (!state)
            state = item->findChild<QuestionResultPageState *>(QStringLiteral("questionResultState"),
                                                               Qt::FindDirectChildrenOnly);
        for (QQuickItem *child : item->childItems())
            search(child);
    };
    search(qobject_cast<QQuickWindow *>(window.get())->contentItem());
    QVERIFY(state);
    QCOMPARE(state->currQuestionHandler(), run.data());
    QCOMPARE(state->answeredCount(), run->questionCount());
    QCOMPARE(state->wrongCount(), 1);
    QTRY_VERIFY(state->sections().contains(QStringLiteral("breakdown")));
    window.reset();
    Navigator::instance()->setPageResolver({});
}

void TstResultPage::analysisRuns_data()
{
    QTest::addColumn<QString>("answers");  // per question of the run: r right, w wrong, - none
    QTest::addColumn<QString>("action");   // "wrong", "all", or "card:<number>"
    QTest::addColumn<QList<int>>("opened"); // the questions (by run position) of the new run, any order
    QTest::addColumn<int>("shownRunPosition"); // the question shown first, by run position; -1: no run

    // The run holds two multiple choice questions, then two single choice ones; its groups come
    // in that order, so the card numbers the multiple choice questions first, while the view-
    // only run orders its questions by ascending type.
    QTest::newRow("wrong answers") << "rwwr" << "wrong" << QList<int>{1, 2} << 2;
    QTest::newRow("every answer of the run") << "rw-r" << "all" << QList<int>{0, 1, 3} << 3;
    QTest::newRow("nothing wrong: toast") << "rr--" << "wrong" << QList<int>{} << -1;
    QTest::newRow("nothing answered: toast") << "----" << "all" << QList<int>{} << -1;
    QTest::newRow("card tap opens at the tapped question") << "rw-r" << "card:4" << QList<int>{0, 1, 2, 3} << 3;
    QTest::newRow("card tap on the first item") << "rw-r" << "card:1" << QList<int>{0, 1, 2, 3} << 0;
}

void TstResultPage::analysisRuns()
{
    QFETCH(QString, answers);
    QFETCH(QString, action);
    QFETCH(QList<int>, opened);
    QFETCH(int, shownRunPosition);

    QList<QuestionListData> multiple, single;
    for (const QuestionListData &q : world->chapterQuestions(101124)) {
        if (q.type == QuestionType::Multiple)
            multiple << q;
        if (q.type == QuestionType::Single)
            single << q;
    }
    QVERIFY(multiple.size() >= 2 && single.size() >= 2);
    const QPointer<QuestionHandler> run = world->makeRun(ResultWorld::header(1), multiple.mid(0, 2) + single.mid(0, 2), {}, false);
    QCOMPARE(run->questionDetail().groups.first().qtype, int(QuestionType::Multiple));
    for (int i = 0; i < answers.size(); ++i)
        if (answers[i] != u'-')
            ResultWorld::give(run, i, answers[i] == u'r');
    testsupport::awaitTask(run->endExam());
    QVERIFY_RUN_HELD(run);

    QuestionResultPageState state(AppContext::standard());
    state.setHandler(run);
    state.componentComplete();
    Navigator::instance()->push(QStringLiteral("/question_result_page"), {{"handler", QVariant::fromValue<QObject *>(run)}});
    const int toasts = OverlayManager::instance()->toastSerial();

    if (action == QLatin1String("wrong")) {
        state.openWrongAnalysis();
    } else if (action == QLatin1String("all")) {
        state.openAllAnalysis();
    } else {
        const int number = action.mid(5).toInt();
        int position = -1;
        for (const QVariant &g : state.cardGroups())
            for (const QVariant &item : g.toMap().value(QStringLiteral("items")).toList())
                if (item.toMap().value(QStringLiteral("number")).toInt() == number)
                    position = item.toMap().value(QStringLiteral("position")).toInt();
        QVERIFY(position >= 0);
        state.openCardItem(position);
    }

    if (shownRunPosition < 0) {
        QTRY_COMPARE(OverlayManager::instance()->toastText(), QStringLiteral("试题载入失败，请联系客服处理"));
        QCOMPARE(Navigator::instance()->currentRoute(), QStringLiteral("/question_result_page"));
    } else {
        QTRY_COMPARE(Navigator::instance()->currentRoute(), QStringLiteral("/question_page"));
        QVERIFY_RUN_HELD(run);
        QuestionHandler *analysis = ResultWorld::shownRun();
        QList<qint64> expected;
        for (int p : opened)
            expected << run->resultAt(p)->id;
        QCOMPARE(sortedIds(idsOf(analysis->questionList())), sortedIds(expected));
        // Grouped by ascending type: single choice first.
        QCOMPARE(analysis->questionDetail().groups.first().qtype, int(QuestionType::Single));
        const qint64 shownId = run->resultAt(shownRunPosition)->id;
        QCOMPARE(analysis->currentQuestionId(), std::optional<qint64>(shownId));
        if (analysis->currentIndex() == 0)
            QCOMPARE(OverlayManager::instance()->toastSerial(), toasts);
        else
            QCOMPARE(OverlayManager::instance()->toastText(),
                     QStringLiteral("已自动为您跳转到第%1题").arg(analysis->currentIndex() + 1));
    }
    QVERIFY(!LoadingManager::pending());
    QVERIFY(!state.opening());
}

void TstResultPage::analysisRunFailureHidesTheOverlay()
{
    const QPointer<QuestionHandler> run = world->makeRun(ResultWorld::header(1), world->chapterQuestions(caseChapter));
    ResultWorld::give(run, 0, false);
    auto failing = std::make_shared<fakes::Results>();
    failing->onBuildAnalysisRun = [](FinishedRun, QList<qint64>) -> QCoro::Task<QuestionHandler *> {
        throw SqliteError(1, "no bank");
        co_return nullptr;
    };
    auto context = AppContext::standard();
    context->results = failing;
    QuestionResultPageState state(context);
    state.setHandler(run);
    state.openWrongAnalysis();
    QTRY_COMPARE(OverlayManager::instance()->toastText(), QStringLiteral("试题载入失败，请联系客服处理"));
    QVERIFY(!LoadingManager::pending());
    QVERIFY(!state.opening());
}

// A header tap flips the flag of its own row only, and the page keeps it while it is shown.
void TstResultPage::breakdownRowTogglesItsOwnFlag()
{
    const QPointer<QuestionHandler> run = world->makeRun(ResultWorld::header(2), world->chapterQuestions(caseChapter));
    Navigator::instance()->push(QStringLiteral("/question_result_page"), {{"handler", QVariant::fromValue<QObject *>(run)}});
    QuestionResultPageState state(AppContext::standard());
    const QString top = QStringLiteral("0"), child = QStringLiteral("0/1"), other = QStringLiteral("1");
    QCOMPARE(state.toggleRowExpanded(top), true);
    QCOMPARE(state.toggleRowExpanded(child), true);
    QVERIFY(state.rowExpanded(top) && state.rowExpanded(child) && !state.rowExpanded(other));
    QCOMPARE(state.toggleRowExpanded(top), false);
    QVERIFY(!state.rowExpanded(top));
    QVERIFY(state.rowExpanded(child));
    // Another state of the same page (a rebuilt view) reads the kept flags.
    QuestionResultPageState rebuilt(AppContext::standard());
    QVERIFY(!rebuilt.rowExpanded(top) && rebuilt.rowExpanded(child));
    // Gone with the page.
    Navigator::instance()->clear();
    QVERIFY(!rebuilt.rowExpanded(child));
}

void TstResultPage::breakdownKeepsExpansionAcrossAScrollRebuild()
{
    QList<QuestionListData> questions = world->chapterQuestions(101120); // 网络计划技术, 57 questions
    QVERIFY(questions.size() > 50);
    QuestionDetailData header = ResultWorld::header(2);
    header.chapterId = 101120;
    const QPointer<QuestionHandler> run = world->makeRun(header, questions);
    for (int i = 0; i < run->questionCount(); ++i)
        ResultWorld::give(run, i, i % 3 != 0);
    Navigator::instance()->push(QStringLiteral("/question_result_page"), {{"handler", QVariant::fromValue<QObject *>(run)}});

    // A short window: the breakdown card leaves the list's view when it scrolls to the end.
    ViewHarness view;
    QVERIFY(view.load(pageUrl, 1200, 380));
    auto *list = view.find(QStringLiteral("resultList"));
    QVERIFY(list);
    auto *state = view.find<QuestionResultPageState>(QStringLiteral("questionResultState"));
    QTRY_VERIFY(state->sections().contains(QStringLiteral("breakdown")));
    const auto showBreakdown = [&] {
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, 1), Q_ARG(int, 0));
    };
    showBreakdown();
    QTRY_VERIFY(view.find(QStringLiteral("chapterHeader:建筑工程项目施工管理")));
    QVERIFY(!view.find(QStringLiteral("chapterRow:施工进度管理")));
    clickItem(view, view.find(QStringLiteral("chapterHeader:建筑工程项目施工管理")));
    QTRY_VERIFY(view.find(QStringLiteral("chapterRow:施工进度管理")));

    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    QTRY_VERIFY(!view.find(QStringLiteral("section:breakdown")));
    showBreakdown();
    QTRY_VERIFY(view.find(QStringLiteral("section:breakdown")));
    // Rebuilt, and still expanded.
    QTRY_VERIFY(view.find(QStringLiteral("chapterRow:施工进度管理")));
    QVERIFY(view.find(QStringLiteral("chapterRow:质量与安全管理")));
    QCOMPARE(view.find(QStringLiteral("chapterRow:建筑工程项目施工管理"))->property("expanded").toBool(), true);
}

void TstResultPage::pastPaperShowsNoBreakdown()
{
    const QPointer<QuestionHandler> run = world->makeRun(ResultWorld::header(3), world->chapterQuestions(caseChapter));
    ResultWorld::give(run, 0, true);
    QuestionResultPageState state(AppContext::standard());
    state.setHandler(run);
    state.componentComplete();
    QCoreApplication::processEvents();
    QCOMPARE(state.sections(), (QStringList{QStringLiteral("summary"), QStringLiteral("card")}));
    QVERIFY(state.chapterList().isEmpty());
}

// The gauge of every kind of run, exam-style (score of the full score) or not (right of
// answered), fractional values included: once risen, the bar is drawn in the primary colour up
// to the value along the 270-degree arc, and the track beyond it.
// At the end of the scroll the answer card's last item shows whole above the floating
// "错题解析"/"全部解析" bar, for a short and a long card at both window sizes.
void TstResultPage::lastCardItemClearsTheButtons_data()
{
    QTest::addColumn<bool>("exam");
    QTest::addColumn<QSize>("size");
    for (const QSize size : {QSize(1024, 768), QSize(1600, 1000)}) {
        QTest::addRow("exam %dx%d", size.width(), size.height()) << true << size;
        QTest::addRow("practice %dx%d", size.width(), size.height()) << false << size;
    }
}

void TstResultPage::lastCardItemClearsTheButtons()
{
    QFETCH(bool, exam);
    QFETCH(QSize, size);
    // An exam of 57 questions handed in, or three questions of a chapter.
    QList<QuestionListData> questions = world->chapterQuestions(101120);
    if (!exam)
        questions = questions.mid(0, 3);
    QuestionDetailData header = ResultWorld::header(exam ? 5 : 2, exam);
    if (exam) {
        header.score = 100;
        for (QuestionListData &q : questions)
            q.score = 2;
    } else {
        header.chapterId = 101120;
    }
    const QPointer<QuestionHandler> run = world->makeRun(header, questions);
    QVERIFY(run->enterQuestionPage(0));
    for (int i = 0; i < run->questionCount(); ++i)
        ResultWorld::give(run, i, i % 3 != 0);
    testsupport::awaitTask(run->endExam());
    QVERIFY_RUN_HELD(run);
    Navigator::instance()->replace(QStringLiteral("/question_result_page"), {{"handler", QVariant::fromValue<QObject *>(run)}});

    ViewHarness view;
    QVERIFY(view.load(pageUrl, size.width(), size.height()));
    QVERIFY_RUN_HELD(run);
    const QString last = QStringLiteral("cardItem:%1").arg(run->questionCount());
    auto *list = view.find(QStringLiteral("resultList"));
    QVERIFY(list);
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    QTRY_VERIFY(view.find(last));
    QTRY_VERIFY(list->property("atYEnd").toBool() || list->property("contentHeight").toDouble() <= list->height());
    QQuickItem *item = view.find(last);
    QQuickItem *bar = view.find(QStringLiteral("analysisBar"));
    QVERIFY(bar);
    const QRectF itemBox = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const QRectF barBox = bar->mapRectToScene(QRectF(0, 0, bar->width(), bar->height()));
    const QRectF listBox = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
    QVERIFY2(itemBox.bottom() <= barBox.top(),
             qPrintable(QStringLiteral("item ends at %1, the bar starts at %2").arg(itemBox.bottom()).arg(barBox.top())));
    QVERIFY(itemBox.top() >= listBox.top());
    Navigator::instance()->clear();
}

void TstResultPage::gaugeDrawsItsBar_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("paper");   // a past or mock paper: exam-style
    QTest::addColumn<double>("full");  // exam-style: full score and hand-in score
    QTest::addColumn<double>("score");
    QTest::addColumn<int>("right");    // practice: right of the 4 answered
    QTest::addColumn<double>("value");
    QTest::newRow("daily practice (1), 3 of 4") << 1 << false << 0.0 << 0.0 << 3 << 75.0;
    QTest::newRow("chapter practice (2), 1 of 4") << 2 << false << 0.0 << 0.0 << 1 << 25.0;
    QTest::newRow("past-paper practice (3), 2.5 of 6") << 3 << true << 6.0 << 2.5 << 0 << 41.67;
    QTest::newRow("past-paper exam (4), 2.0 of 3") << 4 << true << 3.0 << 2.0 << 0 << 66.67;
    QTest::newRow("smart paper (5), 85 of 100") << 5 << true << 100.0 << 85.0 << 0 << 85.0;
    QTest::newRow("high-frequency set (16), 2 of 4") << 16 << false << 0.0 << 0.0 << 2 << 50.0;
    QTest::newRow("mock paper (17), 22.77 of 100") << 17 << true << 100.0 << 22.766666666666667 << 0 << 22.77;
}

void TstResultPage::gaugeDrawsItsBar()
{
    QFETCH(int, type);
    QFETCH(bool, paper);
    QFETCH(double, full);
    QFETCH(double, score);
    QFETCH(int, right);
    QFETCH(double, value);

    const QPointer<QuestionHandler> run = world->makeRun(ResultWorld::header(type, paper), world->chapterQuestions(caseChapter));
    QCOMPARE(run->isExam(), paper);
    for (int i = 0; i < 4; ++i)
        ResultWorld::give(run, i, i < right);
    if (paper) {
        run->questionDetail().score = full;
        run->questionDetail().lastScore = score;
    }
    Navigator::instance()->push(QStringLiteral("/question_result_page"), {{"handler", QVariant::fromValue<QObject *>(run)}});

    ViewHarness view;
    QVERIFY(view.load(pageUrl, 1024, 768));
    waitForGauge(view);
    QQuickItem *centre = view.find(QStringLiteral("gaugeCentre"));
    QQuickItem *gauge = view.find(QStringLiteral("resultGauge"));
    QVERIFY(centre && gauge);
    QCOMPARE(gauge->property("shown").toDouble(), value);

    // Along the arc's middle line: bar colour a little before the value, track a little after.
    QImage shot;
    QTRY_VERIFY(!(shot = view.window->grabWindow()).isNull());
    const QRectF box = view.windowRect(gauge);
    const qreal dpr = shot.devicePixelRatio();
    const qreal thickness = gauge->property("thickness").toDouble() * box.width() / gauge->width();
    const QPointF c = box.center() * dpr;
    const qreal radius = (box.width() - thickness) / 2 * dpr;
    const QColor primary = BasicTheme::primaryColor();
    auto colourAt = [&](double percent) {
        const double a = qDegreesToRadians(135.0 + 270.0 * percent / 100.0);
        return shot.pixelColor(QPointF(c.x() + radius * std::cos(a), c.y() + radius * std::sin(a)).toPoint());
    };
    auto isBar = [&](const QColor &px) {
        return qAbs(px.red() - primary.red()) + qAbs(px.green() - primary.green()) + qAbs(px.blue() - primary.blue()) < 60;
    };
    for (const double at : {2.0, value / 2, value - 4})
        QVERIFY2(isBar(colourAt(at)), qPrintable(QStringLiteral("no bar at %1 of %2: %3").arg(at).arg(value).arg(colourAt(at).name())));
    for (const double at : {value + 4, (value + 100) / 2, 98.0})
        QVERIFY2(!isBar(colourAt(at)), qPrintable(QStringLiteral("bar beyond the value at %1 of %2").arg(at).arg(value)));
    // The centre text stays inside the ring.
    const qreal textWidth = centre->property("contentWidth").toDouble() * box.width() / gauge->width();
    QVERIFY2(textWidth <= box.width() - 2 * thickness, qPrintable(centre->property("text").toString()));
    if (paper) // all of the score's digits
        QCOMPARE(centre->property("text").toString(), ResultSummary::scoreText(score));
}

void TstResultPage::screenshots()
{
    if (qEnvironmentVariableIsEmpty("QUORVEL_SCREENSHOT_DIR"))
        QSKIP("QUORVEL_SCREENSHOT_DIR not set");
    world->fakes.environment->setTickerPeriodMs(1);

    // A smart paper handed in (exam-style, score gauge): questions of three chapters and some
    // past-paper questions without a chapter.
    QList<QuestionListData> questions = world->chapterQuestions(101116) + world->chapterQuestions(101122)
        + world->chapterQuestions(101113);
    const QList<qint64> pastIds = world->column(QStringLiteral(
        "select questionId from app_question where categoryId = 1011 and parentId = 0 and belong = 1 limit 4"));
    for (QuestionListData q : QuestionQueries::getByIds(*world->bank, pastIds, resultCategory)) {
        q.chapterId.reset();
        questions << q;
    }
    QuestionDetailData paper = ResultWorld::header(5, true);
    paper.name = QStringLiteral("一级建造师（建筑工程）-模拟试卷");
    paper.score = 100;
    for (QuestionListData &q : questions)
        q.score = 5;
    const QPointer<QuestionHandler> exam = world->makeRun(paper, questions);
    QVERIFY(exam->enterQuestionPage(0));
    QTRY_VERIFY_WITH_TIMEOUT(exam->usedSec() >= 754, 30000);
    for (int i = 0; i < exam->questionCount(); ++i)
        if (i % 5 != 4)
            ResultWorld::give(exam, i, i % 4 != 1);
    testsupport::awaitTask(exam->endExam());
    QVERIFY_RUN_HELD(exam);
    Navigator::instance()->replace(QStringLiteral("/question_result_page"), {{"handler", QVariant::fromValue<QObject *>(exam)}});
    for (QSize size : {QSize(1024, 768), QSize(1600, 1000)}) {
        ViewHarness view;
        QVERIFY(view.load(pageUrl, size.width(), size.height()));
        QTRY_VERIFY(view.find(QStringLiteral("chapterHeader:真题试卷")));
        waitForGauge(view);
        view.screenshot(QStringLiteral("result_exam_%1x%2").arg(size.width()).arg(size.height()));
        auto *list = view.find(QStringLiteral("resultList"));
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        QTRY_VERIFY(list->property("atYEnd").toBool());
        view.screenshot(QStringLiteral("result_exam_%1x%2_card").arg(size.width()).arg(size.height()));
    }

    // A chapter run with restored answers (accuracy gauge), breakdown expanded.
    Navigator::instance()->clear();
    QuestionDetailData chapter = ResultWorld::header(2);
    chapter.chapterId = 101110;
    QList<QuestionListData> chapterQs = world->chapterQuestions(101110) + world->chapterQuestions(101109);
    const QPointer<QuestionHandler> practice = world->makeRun(chapter, chapterQs);
    QVERIFY(practice->enterQuestionPage(0));
    QTRY_VERIFY_WITH_TIMEOUT(practice->usedSec() >= 125, 30000);
    for (int i = 0; i < practice->questionCount(); ++i)
        if (i != 3)
            ResultWorld::give(practice, i, i % 3 != 2);
    testsupport::awaitTask(practice->endExam());
    QVERIFY_RUN_HELD(practice);
    Navigator::instance()->replace(QStringLiteral("/question_result_page"), {{"handler", QVariant::fromValue<QObject *>(practice)}});
    for (QSize size : {QSize(1024, 768), QSize(1600, 1000)}) {
        ViewHarness view;
        QVERIFY(view.load(pageUrl, size.width(), size.height()));
        QTRY_VERIFY(view.find(QStringLiteral("chapterHeader:建筑工程技术")));
        clickItem(view, view.find(QStringLiteral("chapterHeader:建筑工程技术")));
        waitForGauge(view);
        // The breakdown row has slid open.
        QTRY_COMPARE(view.find(QStringLiteral("chapterRow:建筑工程技术"))->property("heightFactor").toDouble(), 1.0);
        view.screenshot(QStringLiteral("result_practice_%1x%2").arg(size.width()).arg(size.height()));
    }
}

QTEST_MAIN(TstResultPage)
#include "tst_result_page.moc"
