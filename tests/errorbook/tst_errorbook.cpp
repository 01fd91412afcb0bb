// The error book and the favourites: which tab each route opens, the distribution by chapter
// and by paper with its empty states, the counters and their spans, the removal setting, the
// route-aware reload after a re-practice, superseded list loads, and the error book read from
// a real snapshot whose records were applied when queued.
#include "../bank_queries/hand_bank.h"
#include "../practice_builders/builder_fixture.h"
#include "app/errorbook/collect_index_state.h"
#include "app/errorbook/error_collect_state.h"
#include "app/errorbook/error_index_state.h"
#include "catalogue/route_observer.h"
#include "core/nav/navigator.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "core/settings/setting_provider.h"
#include "core/ui/loading_manager.h"
#include "core/ui/overlay_manager.h"
#include "practice/run/practice_type.h"
#include "practice/run/question_handler.h"
#include "../catalogue/catalogue_fakes.h"
#include "model_contract.h"
#include "await_task.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Drives the error and favourites views against a FakeBook, whose fields a test fills before a
// load and reads afterwards to see what was asked. FakeReviewSource answers the views' coroutines
// from that book, and startState() wires source, route observer and category into a view before
// activating it. Loads finish through the event loop, so tests wait for loading() to drop before
// they check rows, counters or toasts. The settings, the navigator and the toast overlay are
// shared by the tests, which is why init() resets the settings and tests that open a page go back.
ChapterData chapter(qint64 id, const QString &name, int count, QList<qint64> ids, QList<ChapterData> children = {})
{
    ChapterData c;
    c.id = id;
    c.name = name;
    // Nested chapters get 0 as well; in these trees the nesting is carried by children alone.
    c.parentId = 0;
    c.questionCount = count;
    c.chapterIds = std::move(ids);
    c.children = std::move(children);
    return c;
}

// Services that answer from fixed values and record what was asked.
struct FakeBook
{
    // By position, the second value is read back as total(), the third as todayTotal() and the
    // fifth as day7(): here 3, 1 and 2.
    ErrorTotals totals{5, 3, 1, 2, 2};
    bool haveTotals = true;
    QList<ChapterData> tree;
    QList<ReviewPaperGroup> papers;
    QMap<QString, QList<qint64>> spanIds;
    QList<qint64> chapterIdsAsked;
    QList<qint64> idsForChapters;
    int treeLoads = 0;
    int totalLoads = 0;
    // When set, tree loads stop at this gate until the test opens it, which keeps a load in flight
    // for as long as needed.
    Gate *treeGate = nullptr;
    QList<qint64> runIds;
    bool runRemove = false;

    // The book as the views' source; with realCollectRun its favourite runs are the builder's.
    std::shared_ptr<ReviewSource> services(bool realCollectRun = false);
};

// Answers from the book's fixed values and notes what was asked.
struct FakeReviewSource : ReviewSource
{
    // Not owned: the book must outlive the source and the view that holds it. The tests get this
    // by declaring the book before the view.
    FakeBook *book;
    bool realCollectRun = false;

    QCoro::Task<std::optional<ErrorTotals>> errorTotals(qint64) override
    {
        // Counted before the answer is chosen, so a read that yields nothing still shows up in
        // totalLoads.
        ++book->totalLoads;
        co_return book->haveTotals ? std::optional<ErrorTotals>(book->totals) : std::nullopt;
    }
    // Errors and favourites share one tree and one counter, so treeLoads has a clear meaning while
    // a single view uses the book.
    QCoro::Task<QList<ChapterData>> errorTree(qint64) override { return tree(); }
    QCoro::Task<QList<ChapterData>> collectTree(qint64) override { return tree(); }
    QCoro::Task<QList<ReviewPaperGroup>> errorPapers(qint64) override { co_return book->papers; }
    QCoro::Task<QList<ReviewPaperGroup>> collectPapers(qint64) override { co_return book->papers; }
    QCoro::Task<QList<qint64>> errorIdsOfChapters(qint64, QList<qint64> ids) override { return ofChapters(ids); }
    QCoro::Task<QList<qint64>> errorIdsOfPaper(qint64, qint64) override { co_return QList<qint64>(); }
    // A span the test did not fill gives an empty list, which the view treats as nothing left to
    // practise.
    QCoro::Task<QList<qint64>> errorIdsOfSpan(qint64, QString span) override { co_return book->spanIds.value(span); }
    QCoro::Task<QList<qint64>> collectIdsOfChapters(qint64, QList<qint64> ids) override { return ofChapters(ids); }
    QCoro::Task<QList<qint64>> collectIdsOfPaper(qint64, qint64) override { co_return QList<qint64>(); }
    // Notes what the view wanted to run and then returns no handler, which stands for a run that
    // cannot be built. The views report that as Outcome::Empty with the failure toast.
    QCoro::Task<QuestionHandler *> errorRun(QList<qint64> ids, qint64, bool remove) override
    {
        book->runIds = ids;
        book->runRemove = remove;
        co_return nullptr;
    }
    QCoro::Task<QuestionHandler *> collectRun(QList<qint64> ids, qint64 categoryId) override
    {
        // The temporary source lives until the awaited run is finished, because the co_await is
        // part of the same full expression. On this road runIds is left untouched, so a test has
        // to look at the run itself.
        if (realCollectRun)
            co_return co_await StoreReviewSource([] { return *AppContext::standard()->runs; }).collectRun(ids, categoryId);
        book->runIds = ids;
        co_return nullptr;
    }

    QCoro::Task<QList<ChapterData>> tree()
    {
        ++book->treeLoads;
        // The answer is copied before the wait, so a load held at the gate returns the tree as it
        // was when the load began, whatever the test changes meanwhile.
        const QList<ChapterData> answer = book->tree;
        if (book->treeGate)
            co_await book->treeGate->wait();
        co_return answer;
    }
    // The ids asked for are only noted; the answer is the same fixed list for any chapters.
    QCoro::Task<QList<qint64>> ofChapters(QList<qint64> ids)
    {
        book->chapterIdsAsked = ids;
        co_return book->idsForChapters;
    }
};

// Defined after FakeReviewSource because make_shared needs the complete type. Sources made by
// several calls still write to the same book.
std::shared_ptr<ReviewSource> FakeBook::services(bool realCollectRun)
{
    auto source = std::make_shared<FakeReviewSource>();
    source->book = this;
    source->realCollectRun = realCollectRun;
    return source;
}

OverlayManager *om() { return OverlayManager::instance(); }

} // namespace

class TestErrorBook : public QObject
{
    Q_OBJECT
    QTemporaryDir home;

    // activate() comes last, so the first load already finds the fake source, the observer and the
    // category. firstLoadAndRows() relies on the whole sequence causing one load of the totals and
    // one of the tree.
    void startState(ReviewIndexState &st, FakeBook &book, RouteObserver &obs, qint64 category = 1011)
    {
        st.setServices(book.services());
        st.setRouteObserver(&obs);
        st.setCategoryId(category);
        st.activate();
    }

private slots:
    void initTestCase()
    {
        AppPaths::setRoot(home.path());
        Preferences::resetShared();
        // Leaves one page at the bottom of the stack, so that tests which push a page can go back
        // to it.
        Navigator::instance()->removeAllAndShow(QStringLiteral("/error_page"));
    }
    void init()
    {
        // Settings outlive a view: spans() turns the removal switch on and removalSetting() ends
        // with the number 3. Writing the defaults before each test and data row keeps the later
        // ones independent of that.
        SettingProvider::instance().saveAppSetting(AppSetting{});
    }

    void routeOpensItsTab_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<int>("tab");
        QTest::newRow("error page") << "/error_page" << 0;
        QTest::newRow("collect page") << "/collect_page" << 1;
        QTest::newRow("unknown route") << "/nowhere" << 0;
    }
    void routeOpensItsTab()
    {
        QFETCH(QString, route);
        QFETCH(int, tab);
        QCOMPARE(ErrorCollectState::initialTabOf(route), tab);
    }

    void tabSwitch()
    {
        // The page takes its first tab from the route on show when it is built, so the push has to
        // come before the constructor.
        Navigator::instance()->push(QStringLiteral("/collect_page"));
        ErrorCollectState page(AppContext::standard());
        QCOMPARE(page.currTab(), 1);
        QSignalSpy changed(&page, &ErrorCollectState::currTabChanged);
        page.selectTab(1); // the chosen one: nothing changes
        QCOMPARE(changed.count(), 0);
        page.selectTab(0);
        QCOMPARE(page.currTab(), 0);
        // There is no tab 7; the page must stay on tab 0.
        page.selectTab(7);
        QCOMPARE(page.currTab(), 0);
        Navigator::instance()->back();
    }

    void countedChaptersOnly()
    {
        // Chapter 1 has no questions and goes, which leaves 2 and 3. Inside chapter 2, section 2.1
        // goes for the same reason and 2.2 stays with its 4 questions. Section 2.2.1 also counts 0
        // but sits on the third level, where nothing is filtered.
        const QList<ChapterData> tree = {
            chapter(1, "第一章", 0, {1}),
            chapter(2, "第二章", 4, {2, 21, 22, 221},
                    {chapter(21, "2.1", 0, {21}), chapter(22, "2.2", 4, {22, 221}, {chapter(221, "2.2.1", 0, {221})})}),
            chapter(3, "第三章", 1, {3}),
        };
        const auto kept = ReviewLists::keepCounted(tree);
        QCOMPARE(kept.size(), 2);
        QCOMPARE(kept[0].id, std::optional<qint64>(2));
        QCOMPARE(kept[0].children.size(), 1);
        QCOMPARE(kept[0].children[0].id, std::optional<qint64>(22));
        // Deeper levels are kept as they are.
        QCOMPARE(kept[0].children[0].children.size(), 1);
        QCOMPARE(kept[1].children.size(), 0);
    }

    // The first load comes from the route observer's immediate answer: counters and rows.
    void firstLoadAndRows()
    {
        FakeBook book;
        // The chapter with questions comes first and the empty one second, so a single row must
        // remain, showing 4 questions and a child.
        book.tree = {chapter(2, "第二章", 4, {2, 22}, {chapter(22, "2.2", 4, {22})}), chapter(1, "第一章", 0, {1})};
        RouteObserver obs(nullptr);
        ErrorIndexState st(AppContext::standard());
        startState(st, book, obs);
        QTRY_VERIFY(!st.loading());
        QCOMPARE(book.totalLoads, 1);
        QCOMPARE(book.treeLoads, 1);
        QCOMPARE(st.total(), 3);
        QCOMPARE(st.todayTotal(), 1);
        QCOMPARE(st.day7(), 2);
        QCOMPARE(st.chapterRows()->count(), 1);
        const QModelIndex row = st.chapterRows()->index(0);
        QCOMPARE(row.data(ChapterRowsModel::CountTextRole).toString(), QString("4题"));
        QCOMPARE(row.data(ChapterRowsModel::ButtonTextRole).toString(), QString("练习"));
        QVERIFY(row.data(ChapterRowsModel::HasChildrenRole).toBool());
        QVERIFY(!st.listEmpty());
        QVERIFY(!LoadingManager::pending());
    }

    void emptyStatesByMode_data()
    {
        QTest::addColumn<bool>("errors");
        QTest::addColumn<bool>("byPaper");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("route");
        QTest::newRow("errors by chapter") << true << false << "当前科目暂无错题，赶紧去练习吧～" << "去练习" << "/chapter_page";
        QTest::newRow("errors by paper") << true << true << "当前科目暂无错题，赶紧去考试吧～" << "去考试" << "/zti_page";
        QTest::newRow("favourites by chapter") << false << false << "当前科目暂无收藏，赶紧去练习吧～" << "去练习" << "/chapter_page";
        QTest::newRow("favourites by paper") << false << true << "当前科目暂无收藏，赶紧去考试吧～" << "去考试" << "/zti_page";
    }
    void emptyStatesByMode()
    {
        QFETCH(bool, errors);
        QFETCH(bool, byPaper);
        QFETCH(QString, text);
        QFETCH(QString, button);
        QFETCH(QString, route);
        FakeBook book;
        RouteObserver obs(nullptr);
        std::unique_ptr<ReviewIndexState> st;
        if (errors)
            st = std::make_unique<ErrorIndexState>(AppContext::standard());
        else
            st = std::make_unique<CollectIndexState>(AppContext::standard());
        startState(*st, book, obs);
        QTRY_VERIFY(!st->loading());
        // The view starts by chapter. For the chapter rows of the table this call asks for the
        // mode already on show and just loads the list again.
        testsupport::awaitTask(st->showByPaperTask(byPaper));
        QVERIFY(st->listEmpty());
        QCOMPARE(st->emptyText(), text);
        QCOMPARE(st->emptyButtonText(), button);
        st->openEmptyTarget();
        QCOMPARE(Navigator::instance()->currentRoute(), route);
        // openEmptyTarget() put a page on the shared navigator; it is taken off again for the next
        // data row.
        Navigator::instance()->back();
    }

    void paperRows()
    {
        FakeBook book;
        book.papers = {{7, "2023年真题", 3}, {8, "未知", 1}};
        RouteObserver obs(nullptr);
        CollectIndexState st(AppContext::standard());
        startState(st, book, obs);
        QTRY_VERIFY(!st.loading());
        QVERIFY(st.listEmpty()); // by chapter first
        testsupport::awaitTask(st.showByPaperTask(true));
        QVERIFY(st.byPaper());
        QCOMPARE(st.paperRows()->rowCount(), 2);
        QCOMPARE(st.paperRows()->index(0).data(ReviewPaperModel::NameRole).toString(), QString("2023年真题"));
        // listEmpty() follows the list on show: the chapter tree is still empty, but the two
        // papers now decide.
        QVERIFY(!st.listEmpty());
    }

    // Both lists through mode switches and reloads, under the model checker.
    void listModelsContract()
    {
        FakeBook book;
        book.tree = {chapter(2, "第二章", 4, {2, 21}, {chapter(21, "第一节", 4, {21})}), chapter(3, "第三章", 1, {3})};
        book.papers = {{7, "2023年真题", 3}, {8, "未知", 1}};
        RouteObserver obs(nullptr);
        CollectIndexState st(AppContext::standard());
        // The checkers are attached before the view is activated, so that they also see the first
        // filling of the lists.
        ModelContract chapters(st.chapterRows());
        ModelContract papers(st.paperRows());
        startState(st, book, obs);
        QTRY_VERIFY(!st.loading());
        QCOMPARE(st.chapterRows()->count(), 2);
        testsupport::awaitTask(st.showByPaperTask(true));
        QCOMPARE(st.paperRows()->rowCount(), 2);
        QVERIFY(papers.readAll());
        book.papers = {{9, "2024年真题", 2}};
        // Asking for the mode already on show is not skipped: it loads again, and the two rows
        // become one.
        testsupport::awaitTask(st.showByPaperTask(true));
        QCOMPARE(st.paperRows()->rowCount(), 1);
        // From here both lists shrink to nothing, so the checkers also see rows being removed down
        // to an empty model.
        book.tree = {};
        testsupport::awaitTask(st.showByPaperTask(false));
        QCOMPARE(st.chapterRows()->count(), 0);
        book.papers = {};
        testsupport::awaitTask(st.showByPaperTask(true));
        QCOMPARE(st.paperRows()->rowCount(), 0);
        QVERIFY(chapters.readAll());
        QVERIFY(papers.readAll());
    }

    // A mode switch while the chapter list is still loading: the late chapter list is dropped.
    void supersededListDropped()
    {
        FakeBook book;
        Gate gate;
        book.treeGate = &gate;
        // The chapter has 4 questions and would therefore show as one row if the late answer were
        // taken over; a count of 0 at the end means it was dropped.
        book.tree = {chapter(2, "第二章", 4, {2})};
        book.papers = {{7, "真题", 1}};
        RouteObserver obs(nullptr);
        CollectIndexState st(AppContext::standard());
        startState(st, book, obs);
        // The tree load is still held at the gate, yet this awaits the paper list to its end: the
        // switch does not wait for the older load.
        testsupport::awaitTask(st.showByPaperTask(true));
        gate.open();
        QTRY_VERIFY(!st.loading());
        QVERIFY(st.byPaper());
        QCOMPARE(st.chapterRows()->count(), 0);
        QCOMPARE(st.paperRows()->rowCount(), 1);
    }

    // Each counter shows under the span it practises; the week's total is not the seven days'.
    void spanCounts_data()
    {
        QTest::addColumn<QString>("span");
        QTest::addColumn<int>("count");
        QTest::newRow("all") << "all" << 9;
        QTest::newRow("today") << "today" << 4;
        QTest::newRow("last seven days") << "day7" << 7;
    }
    void spanCounts()
    {
        QFETCH(QString, span);
        QFETCH(int, count);
        FakeBook book;
        // Five different numbers, so a mixed-up field cannot go unnoticed: "all" must give 9,
        // "today" 4 and "day7" 7. The default totals hold 2 in both of the last places and could
        // not tell the week from the seven days.
        book.totals = ErrorTotals{5, 9, 4, 6, 7};
        RouteObserver obs(nullptr);
        ErrorIndexState st(AppContext::standard());
        // The spy has to exist before startState(), or it could miss the change made by the first
        // load.
        QSignalSpy changed(&st, &ErrorIndexState::totalsChanged);
        startState(st, book, obs);
        QTRY_VERIFY(!st.loading());
        QVERIFY(!changed.isEmpty());
        QCOMPARE(st.spanCounts().size(), 3);
        QCOMPARE(st.spanCounts().value(span).toInt(), count);
    }

    void spans_data()
    {
        QTest::addColumn<QString>("span");
        QTest::addColumn<QList<qint64>>("ids");
        QTest::addColumn<QString>("toast");
        QTest::newRow("nothing today") << "today" << QList<qint64>{} << "暂无更多错题";
        QTest::newRow("all, run cannot be built") << "all" << QList<qint64>{5, 6} << "试题载入失败，请联系客服处理";
    }
    void spans()
    {
        QFETCH(QString, span);
        QFETCH(QList<qint64>, ids);
        QFETCH(QString, toast);
        FakeBook book;
        book.spanIds[span] = ids;
        RouteObserver obs(nullptr);
        ErrorIndexState st(AppContext::standard());
        startState(st, book, obs);
        QTRY_VERIFY(!st.loading());
        st.setSuccessRemove(true);
        const auto outcome = testsupport::awaitTask(st.practiseSpanTask(span));
        // Both rows end in Empty: with no ids there is nothing to run, and with 5 and 6 the fake
        // returns no handler. The toast and the ids that reached the run tell the two cases apart.
        QCOMPARE(outcome, RunStarter::Outcome::Empty);
        QCOMPARE(om()->toastText(), toast);
        QCOMPARE(book.runIds, ids);
        if (!ids.isEmpty())
            QVERIFY(book.runRemove); // the switch travels into the run
        QVERIFY(!LoadingManager::pending());
    }

    // A child row practises its own and its descendants' chapters; a row whose ids are gone
    // shows the failure toast instead of nothing.
    void chapterRowPractice()
    {
        FakeBook book;
        book.tree = {chapter(2, "第二章", 4, {2, 22, 221}, {chapter(22, "2.2", 4, {22, 221})})};
        book.idsForChapters = {40, 41};
        RouteObserver obs(nullptr);
        ErrorIndexState st(AppContext::standard());
        startState(st, book, obs);
        QTRY_VERIFY(!st.loading());
        // The path goes from the top level down: first chapter, then its first child, which is
        // section 22. Its own list {22, 221} must be asked for, not the parent's {2, 22, 221}.
        const auto outcome = testsupport::awaitTask(st.practiseChapter({0, 0}));
        QCOMPARE(book.chapterIdsAsked, (QList<qint64>{22, 221}));
        QCOMPARE(book.runIds, (QList<qint64>{40, 41}));
        QCOMPARE(outcome, RunStarter::Outcome::Empty);
        QCOMPARE(om()->toastText(), QString("试题载入失败，请联系客服处理"));

        // No ids this time, so the view stops before a run is asked for and shows the other toast.
        book.idsForChapters = {};
        testsupport::awaitTask(st.practiseChapter({0}));
        QCOMPARE(om()->toastText(), QString("暂无更多错题"));
    }

    // Favourites practised again through the real builder, on the hand-written bank: the
    // favourite questions in question-id order, none of their earlier answers, opened at the
    // first question, and no paper record; a chapter without favourites left says so.
    void favouritesRePracticeThroughTheBuilder()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("questions_70.db"));
        HandBank::write(path);
        // Supplies the builder's surroundings for the hand-written bank, which therefore has to be
        // written first.
        testsupport::AppBuilderWorld w(path, 70, HandBank::kCategory);
        // Earlier chapter-practice answers of both favourites.
        w.answer(Json{{"category_id", HandBank::kCategory}, {"paper_type", 2}, {"chapter_id", 25}, {"topic_id", 9040},
                      {"data_id", 331}, {"result", 0}, {"checked", "A"}});
        // One wrong and one right answer are on record, so a run that carried over either kind
        // would show it in the result checks below.
        w.answer(Json{{"category_id", HandBank::kCategory}, {"paper_type", 2}, {"chapter_id", 25}, {"topic_id", 9005},
                      {"data_id", 305}, {"result", 1}, {"checked", "D"}});
        FakeBook book;
        book.tree = {chapter(25, "民用建筑分类", 2, {25})};
        // Given in descending order on purpose of the check below: the run must list 9005 before
        // 9040.
        book.idsForChapters = {9040, 9005};
        // startState() would install the fully faked source, so the view is wired by hand here.
        // The tree and the chapter's ids still come from the book; just the run is built for real.
        const std::shared_ptr<ReviewSource> services = book.services(true);
        RouteObserver obs(nullptr);
        CollectIndexState st(AppContext::standard());
        st.setServices(services);
        st.setRouteObserver(&obs);
        st.setCategoryId(HandBank::kCategory);
        st.activate();
        QTRY_VERIFY(!st.loading());
        QCOMPARE(st.chapterRows()->count(), 1);

        QCOMPARE(testsupport::awaitTask(st.practiseChapter({0})), RunStarter::Outcome::Entered);
        // The run belongs to the application state, not to the test; the QPointer turns null if it
        // is deleted.
        QPointer<QuestionHandler> run = qobject_cast<QuestionHandler *>(AppState::instance().currentHandler());
        QVERIFY(run);
        QCOMPARE(run->practiceType(), PracticeType::RePractice);
        QCOMPARE(run->currentIndex(), 0);
        QCOMPARE(run->questionList().size(), 2);
        QCOMPARE(run->questionList()[0].id, std::optional<qint64>(9005));
        QCOMPARE(run->questionList()[1].id, std::optional<qint64>(9040));
        for (int i = 0; i < 2; ++i) {
            QVERIFY(!run->questionList()[i].hasResult);
            QCOMPARE(run->resultList()[i].result, std::nullopt);
        }
        QVERIFY(!run->questionDetail().isSave);
        QCOMPARE(testsupport::scalar(w.db(), "select count(*) from app_user_paper").toInt(), 0);
        // Discarded while the world it was built in still exists, since that is destroyed at the
        // end of the test.
        run->discard();

        book.idsForChapters = {};
        QCOMPARE(testsupport::awaitTask(st.practiseChapter({0})), RunStarter::Outcome::Empty);
        QCOMPARE(om()->toastText(), QString("暂无更多收藏"));
    }

    void removalSetting()
    {
        FakeBook book;
        RouteObserver obs(nullptr);
        ErrorIndexState st(AppContext::standard());
        startState(st, book, obs);
        QVERIFY(!st.successRemove());
        QCOMPARE(st.successRemoveNum(), 1);
        st.setSuccessRemove(true);
        st.setSuccessRemoveNum(3);
        st.setSuccessRemove(false);
        QVERIFY(!st.successRemove());
        QCOMPARE(st.successRemoveNum(), 3); // kept while off
        // Reads the stored text itself, not the view's copy. The fallbacks below are the opposite
        // of what is expected, true for false and 0 for 3, so a key that was not written fails the
        // test.
        const Json stored = *json::parse(Preferences::shared().getString(QStringLiteral("app_setting")).value_or("{}"));
        QCOMPARE(stored.value("successRemove", true), false);
        QCOMPARE(stored.value("successRemoveNum", 0), 3);
        st.setSuccessRemoveNum(2); // not a choice of the view
        QCOMPARE(st.successRemoveNum(), 3);
    }

    // Coming back to the page (a page above closed) reloads counters and list, the favourites'
    // list too; a category change reloads once.
    void reloads()
    {
        FakeBook book;
        RouteObserver obs(nullptr);
        ErrorIndexState errors(AppContext::standard());
        startState(errors, book, obs);
        QTRY_VERIFY(!errors.loading());
        // The first load showed 3, so a total of 1 can come from nothing but a second read.
        book.totals.total = 1;
        obs.routeShownAgain(errors.route());
        QTRY_COMPARE(errors.total(), 1);
        QCOMPARE(book.totalLoads, 2);
        // 1011 is the category startState() has set already, so the change to 1012 is the one that
        // brings the loads from 2 to 3.
        errors.setCategoryId(1011);
        errors.setCategoryId(1012);
        QTRY_COMPARE(book.totalLoads, 3);

        FakeBook favBook;
        CollectIndexState favourites(AppContext::standard());
        startState(favourites, favBook, obs);
        QTRY_VERIFY(!favourites.loading());
        QCOMPARE(favBook.treeLoads, 1);
        // The route is taken from the error view, and the favourites are expected to reload on it
        // as well.
        obs.routeShownAgain(errors.route());
        QTRY_COMPARE(favBook.treeLoads, 2);
    }

    // Counters that could not be read keep their values.
    void countersKeptWhenUnreadable()
    {
        FakeBook book;
        RouteObserver obs(nullptr);
        ErrorIndexState st(AppContext::standard());
        startState(st, book, obs);
        QTRY_VERIFY(!st.loading());
        // From now on the source answers nullopt. The failed read still raises totalLoads to 2,
        // which shows that the reload was asked for, and the total must remain the 3 of the first
        // load.
        book.haveTotals = false;
        obs.routeShownAgain(st.route());
        QTRY_COMPARE(book.totalLoads, 2);
        QCOMPARE(st.total(), 3);
    }
};

QTEST_MAIN(TestErrorBook)
#include "tst_errorbook.moc"
