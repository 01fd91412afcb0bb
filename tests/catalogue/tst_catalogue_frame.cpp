// The catalogue frame: which tabs a page shows and which is marked, what a tap changes, a
// content state that loads once and again only on a real category change, a superseded load
// dropped, route-aware loading, and the per-page view-state store.
#include "app/catalogue/catalogue_content_state.h"
#include "app/catalogue/category_tabs.h"
#include "app/catalogue/view_state_store.h"
#include "catalogue/route_observer.h"
#include "catalogue_fakes.h"
#include "core/models/app_state.h"
#include "core/nav/navigator.h"
#include "core/ui/toast_manager.h"
#include "model_contract.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

CategoryListData category(qint64 id, const QString &name, bool zti, bool quality, bool topError, bool secret)
{
    CategoryListData c;
    c.id = id;
    c.name = name;
    c.title = "title of " + name; // the tab shows the name, never the title
    c.enableZti = zti;
    c.enableQuality = quality;
    c.enableTopError = topError;
    c.enableSecret = secret;
    return c;
}

// The exam of every test: four categories with their flags (zti, quality, top error, secret).
void setExam()
{
    ExamListData exam;
    exam.id = 1;
    exam.title = "一级建造师";
    exam.cats = {
        category(31, "建设工程经济", true, false, true, false),
        category(32, "建设工程法规", false, true, false, false),
        category(33, "项目管理", true, true, false, true),
        category(34, "<b>实务</b>", false, false, false, false),
    };
    AppState::instance().setCurrExam(exam);
    AppState::instance().setCurrCategoryList(exam.cats);
    AppState::instance().setCurrCategoryId(31);
}

QList<int> tabIds(const CategoryTabs &tabs)
{
    QList<int> out;
    for (int i = 0; i < tabs.rowCount(); ++i)
        out << tabs.categoryIdAt(i);
    return out;
}

QList<int> marked(const CategoryTabs &tabs)
{
    QList<int> out;
    for (int i = 0; i < tabs.rowCount(); ++i)
        if (tabs.data(tabs.index(i), CategoryTabs::SelectedRole).toBool())
            out << tabs.categoryIdAt(i);
    return out;
}

// A content state whose loads wait on a gate each and record what they stored.
class ProbeState : public CatalogueContentState
{
public:
    using CatalogueContentState::CatalogueContentState;
    QList<qint64> started;      // category of every load started
    QList<qint64> stored;       // category of every load that stored its result
    QList<qint64> ended;        // category of every load that got past its wait, stale or not
    std::vector<std::unique_ptr<Gate>> gates;
    bool holdLoads = false;
    // Where each load goes after its wait, kept outside the state (it may be gone by then).
    std::shared_ptr<QStringList> trail = std::make_shared<QStringList>();

protected:
    QCoro::Task<void> load(qint64 categoryId, int ticket) override
    {
        QPointer<ProbeState> self(this);
        const std::shared_ptr<QStringList> log = trail;
        started << categoryId;
        gates.push_back(std::make_unique<Gate>());
        Gate *g = gates.back().get();
        if (!holdLoads)
            g->open();
        co_await g->wait();
        *log << (self ? QStringLiteral("resumed") : QStringLiteral("resumed without its state"));
        if (self)
            ended << categoryId;
        if (!self || !isCurrent(ticket))
            co_return;
        stored << categoryId;
        *log << QStringLiteral("stored");
        finishLoad(ticket);
    }
};

} // namespace

class TestCatalogueFrame : public QObject
{
    Q_OBJECT

private slots:
    void init() { setExam(); }

    void tabsByFilter_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QList<int>>("ids");
        QTest::newRow("no filter: every category in order") << int(CategoryTabs::NoFilter) << QList<int>{31, 32, 33, 34};
        QTest::newRow("past papers") << int(CategoryTabs::Zti) << QList<int>{31, 33};
        QTest::newRow("high-frequency sets") << int(CategoryTabs::Quality) << QList<int>{32, 33};
        QTest::newRow("top errors") << int(CategoryTabs::TopError) << QList<int>{31};
        QTest::newRow("secret flag") << int(CategoryTabs::Secret) << QList<int>{33};
    }
    void tabsByFilter()
    {
        QFETCH(int, filter);
        QFETCH(QList<int>, ids);
        CategoryTabs tabs(AppContext::standard());
        tabs.setFilter(CategoryTabs::Filter(filter));
        QCOMPARE(tabIds(tabs), ids);
    }

    void tabShowsNameAsPlainData()
    {
        CategoryTabs tabs(AppContext::standard());
        QCOMPARE(tabs.data(tabs.index(3), CategoryTabs::NameRole).toString(), QString("<b>实务</b>"));
    }

    void markFollowsCurrentCategory()
    {
        CategoryTabs tabs(AppContext::standard());
        tabs.setFilter(CategoryTabs::Secret);
        QCOMPARE(marked(tabs), QList<int>{}); // 31 is current but has no tab here
        AppState::instance().setCurrCategoryId(33);
        QCOMPARE(marked(tabs), QList<int>{33});

        CategoryTabs all(AppContext::standard());
        QSignalSpy changed(&AppState::instance(), &AppState::currCategoryIdChanged);
        all.select(33); // the marked tab again
        QCOMPARE(changed.count(), 0);
        all.select(32);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(AppState::instance().currCategoryId(), 32);
        QCOMPARE(marked(all), QList<int>{32});
        QCOMPARE(marked(tabs), QList<int>{}); // every page follows the same id
    }

    void noAdmittedCategoryLeavesRowEmpty()
    {
        ExamListData exam;
        exam.id = 2;
        exam.cats = {category(41, "甲", false, false, false, false)};
        AppState::instance().setCurrExam(exam);
        CategoryTabs tabs(AppContext::standard());
        tabs.setFilter(CategoryTabs::Zti);
        QCOMPARE(tabs.count(), 0);
        setExam();
        QCOMPARE(tabIds(tabs), (QList<int>{31, 33})); // a new exam rebuilds the row
    }

    // Filter, mark and exam changes under the model checker.
    void tabsModelContract()
    {
        CategoryTabs tabs(AppContext::standard());
        ModelContract contract(&tabs);
        tabs.setFilter(CategoryTabs::Zti);
        AppState::instance().setCurrCategoryId(33);
        tabs.setFilter(CategoryTabs::NoFilter);
        QVERIFY(contract.readAll());
        ExamListData exam;
        exam.id = 2;
        exam.cats = {category(41, "甲", false, false, false, false)};
        AppState::instance().setCurrExam(exam);
        AppState::instance().setCurrCategoryList(exam.cats);
        QCOMPARE(tabIds(tabs), QList<int>{41});
        setExam();
        QCOMPARE(tabIds(tabs), (QList<int>{31, 32, 33, 34}));
        QVERIFY(contract.readAll());
    }

    // The id assigned while the view is being built is no load of its own.
    void loadsOnceThenOnlyOnRealChange()
    {
        ProbeState st;
        st.setCategoryId(31); // the binding's first assignment
        st.setCategoryId(32);
        QVERIFY(st.started.isEmpty());
        st.activate();
        QCOMPARE(st.started, QList<qint64>{32});
        st.activate();
        st.setCategoryId(32);
        QCOMPARE(st.started, QList<qint64>{32});
        st.setCategoryId(33);
        QCOMPARE(st.started, (QList<qint64>{32, 33}));
        QCOMPARE(st.stored, (QList<qint64>{32, 33}));
        QVERIFY(!st.loading());
    }

    void supersededLoadIsDropped()
    {
        ProbeState st;
        st.holdLoads = true;
        st.setCategoryId(31);
        st.activate();
        QVERIFY(st.loading());
        st.setCategoryId(32); // category change while the first load runs
        QSignalSpy loaded(&st, &CatalogueContentState::loaded);
        st.gates[1]->open();
        QTRY_COMPARE(st.stored, QList<qint64>{32});
        QVERIFY(!st.loading());
        st.gates[0]->open(); // the late first load
        QTRY_COMPARE(st.ended, (QList<qint64>{32, 31}));
        QCOMPARE(st.stored, QList<qint64>{32});
        QCOMPARE(loaded.count(), 1);
        QVERIFY(!st.loading());
    }

    // The older load ends first: it is dropped and leaves the loading flag to the newer one.
    void staleLoadEndingFirstKeepsLoading()
    {
        ProbeState st;
        st.holdLoads = true;
        st.setCategoryId(31);
        st.activate();
        st.setCategoryId(32);
        QCOMPARE(st.gates.size(), size_t(2));
        QSignalSpy loaded(&st, &CatalogueContentState::loaded);
        st.gates[0]->open();
        QTRY_COMPARE(st.ended, QList<qint64>{31}); // the older load has run to its end
        QVERIFY(st.loading());
        QCOMPARE(st.stored, QList<qint64>{});
        QCOMPARE(loaded.count(), 0);
        st.gates[1]->open();
        QTRY_COMPARE(st.stored, QList<qint64>{32});
        QVERIFY(!st.loading());
        QCOMPARE(loaded.count(), 1);
    }

    // A load whose state goes while it waits still runs to its end, and then stores nothing and
    // shows nothing: no failure toast of the unawaited load.
    void stateGoneBeforeItsLoadCompletes()
    {
        auto st = std::make_unique<ProbeState>();
        st->holdLoads = true;
        st->activate();
        QCOMPARE(st->gates.size(), size_t(1));
        std::unique_ptr<Gate> gate = std::move(st->gates[0]);
        const std::shared_ptr<QStringList> trail = st->trail;
        const int toasts = ToastManager::shownCount();
        st.reset();
        QVERIFY(trail->isEmpty());
        gate->open();
        QTRY_COMPARE(*trail, QStringList{QStringLiteral("resumed without its state")});
        QCOMPARE(ToastManager::shownCount(), toasts);
    }

    void routeAwareLoading()
    {
        RouteObserver observer(nullptr);
        auto st = std::make_unique<ProbeState>();
        st->setRoute("/chapter_page");
        st->setRouteObserver(&observer);
        st->setCategoryId(31);
        QVERIFY(st->started.isEmpty());
        st->activate();
        QCOMPARE(st->started, QList<qint64>{31}); // from the subscription's answer
        QCOMPARE(observer.subscriberCount(), 1);

        observer.routeShownAgain("/question_page");
        QCOMPARE(st->started.size(), 1); // another route
        observer.routeShownAgain("/chapter_page");
        QCOMPARE(st->started, (QList<qint64>{31, 31}));

        st.reset();
        QCOMPARE(observer.subscriberCount(), 0);
        observer.routeShownAgain("/chapter_page"); // after the view went away: nothing
    }

    void observerAnswersEachSubscriber()
    {
        RouteObserver observer(nullptr);
        QStringList events;
        auto note = [&](const QString &who) {
            return [&, who](RouteObserver::Event e) {
                events << who + (e == RouteObserver::Event::Pushed ? " pushed" : " again");
            };
        };
        const int a = observer.subscribe("/error_page", note("a"));
        auto owner = std::make_unique<QObject>();
        observer.subscribe("/error_page", note("b"), owner.get());
        observer.routeShownAgain("/error_page");
        owner.reset();
        observer.routeShownAgain("/error_page");
        observer.unsubscribe(a);
        observer.routeShownAgain("/error_page");
        QCOMPARE(events, QStringList({"a pushed", "b pushed", "a again", "b again", "a again"}));
    }

    // The application's observer follows the navigator: closing the page above reloads.
    void navigatorBackReachesSubscribers()
    {
        Navigator *nav = Navigator::instance();
        nav->clear();
        nav->push("/chapter_page");
        ProbeState st;
        st.setRoute("/chapter_page");
        st.activate();
        nav->push("/question_page");
        QCOMPARE(st.started.size(), 1);
        nav->back();
        QCOMPARE(st.started.size(), 2);
        nav->clear();
    }

    void viewStateStoreKeepsValuesPerPage()
    {
        Navigator *nav = Navigator::instance();
        nav->clear();
        ViewStateStore store(nav);
        nav->push("/chapter_page");
        nav->push("/question_result_page");
        store.write("/chapter_page", ViewStateStore::place("chapters", 2), true);
        store.write("/question_result_page", "breakdown/0", true);
        QVERIFY(store.readBool("/chapter_page", "chapters/2"));
        QVERIFY(!store.readBool("/chapter_page", "chapters/3"));
        QVERIFY(!store.read("/error_page", "chapters/2").isValid());
        nav->back(); // the result page's values go with it
        QVERIFY(!store.read("/question_result_page", "breakdown/0").isValid());
        QVERIFY(store.readBool("/chapter_page", "chapters/2"));
        nav->clear();
    }
};

QTEST_GUILESS_MAIN(TestCatalogueFrame)
#include "tst_catalogue_frame.moc"
