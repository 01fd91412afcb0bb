// The page frame's rules: when the back button shows, what back, home and the feedback link
// do on each route, the hand-over of a run in progress, and the sign-out under the loading
// overlay.
#include "app/frame/page_frame_state.h"
#include "core/seams/run_in_progress.h"
#include "core/ui/loading_manager.h"
#include "core/ui/overlay_manager.h"
#include "await_task.h"

#include <QCoro/QCoroTimer>
#include <QtTest>

namespace {

// Records each hand-in and completes without suspending. It does not navigate, so any navigation a
// test sees was asked for by the frame itself.
class FakeRun : public RunInProgress
{
public:
    // An entry without a value is a hand-in with no route, which is different from one with a
    // route such as "/".
    QList<std::optional<QString>> submits;
    QCoro::Task<void> handleSubmit(std::optional<QString> route) override
    {
        submits << route;
        co_return;
    }
    std::optional<qint64> currentQuestionId() const override { return 7; }
};

// Writes each request down as text, for example "push:/feed_back_page", and leaves the route as it
// was. back() is recorded even when canGoBackNow is false, so a request the frame should have held
// back would show up in the list.
class FakeNav : public FrameNavigation
{
public:
    QString route = "/";
    bool canGoBackNow = false;
    QStringList calls;

    QString currentRoute() const override { return route; }
    bool canGoBack() const override { return canGoBackNow; }
    void back() override { calls << "back"; }
    void push(const QString &r) override { calls << "push:" + r; }
    void replace(const QString &r) override { calls << "replace:" + r; }
};

class FakeAccount : public FrameAccount
{
public:
    // Borrowed, not owned: the run has to outlive every use of this account. Null means no run is
    // in progress.
    FakeRun *run = nullptr;
    QString avatarUrl = "https://img.example/a.png";
    int logouts = 0;
    bool loadingPendingDuringLogout = false;

    RunInProgress *currentHandler() const override { return run; }
    QString avatar() const override { return avatarUrl; }
    QCoro::Task<void> logout() override
    {
        ++logouts;
        // Suspends the sign-out for a moment, so the test can look at the frame and tap again
        // while it is under way.
        co_await QCoro::sleepFor(std::chrono::milliseconds(40));
        // Sampled after the pause, which shows that the overlay is held until the end of the
        // sign-out and not merely requested at its start.
        loadingPendingDuringLogout = LoadingManager::pending();
    }
};

// A frame of its own over the two fakes.
struct Frame
{
    // The frame and the test share the same two fakes, so a change made through nav or account
    // after construction is seen by the state.
    std::shared_ptr<FakeNav> nav = std::make_shared<FakeNav>();
    std::shared_ptr<FakeAccount> account = std::make_shared<FakeAccount>();
    // Must stay below the two fakes: members are initialised in the order of their declaration,
    // and this one is built from them.
    PageFrameState state{nav, account};
};

} // namespace

class TestKitFrame : public QObject
{
    Q_OBJECT
private slots:
    // Both managers are shared between tests. A test that stops at a failed check would otherwise
    // leave its overlay up for the next one.
    void cleanup()
    {
        LoadingManager::hide();
        OverlayManager::instance()->reset();
    }

    void frameActions_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<bool>("canGoBack");
        QTest::addColumn<bool>("withRun");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("backShown");
        QTest::addColumn<QStringList>("navCalls");
        QTest::addColumn<QStringList>("submits"); // "none" for no route, else the route

        const QStringList none;
        QTest::newRow("home: no back button, home does nothing")
            << "/" << false << false << "home" << false << none << none;
        // The button and the action follow different rules. On "/" the button is hidden although
        // going back is possible, yet back(), when called, still goes back.
        QTest::newRow("home over a catalogue page: still no back button")
            << "/" << true << false << "back" << false << QStringList{"back"} << none;
        QTest::newRow("catalogue: back returns")
            << "/chapter_page" << true << false << "back" << true << QStringList{"back"} << none;
        QTest::newRow("catalogue: home replaces the page by /")
            << "/chapter_page" << true << false << "home" << true << QStringList{"replace:/"} << none;
        QTest::newRow("nothing below: back does nothing")
            << "/zti_page" << false << false << "back" << false << none << none;
        // With a run on the question page the frame only hands in and makes no navigation call of
        // its own; the missing route is what tells back from home.
        QTest::newRow("question page with a run: back hands in without a route")
            << "/question_page" << true << true << "back" << true << none << QStringList{"none"};
        QTest::newRow("question page with a run: home hands in with /")
            << "/question_page" << true << true << "home" << true << none << QStringList{"/"};
        QTest::newRow("question page without a run: back goes back")
            << "/question_page" << true << false << "back" << true << QStringList{"back"} << none;
        QTest::newRow("question page without a run: home replaces")
            << "/question_page" << true << false << "home" << true << QStringList{"replace:/"} << none;
        // The run is still there, but the route is not the question page, so nothing is submitted.
        // Having a run is not enough for a hand-in.
        QTest::newRow("feedback over a run: back returns to the question page")
            << "/feed_back_page" << true << true << "back" << true << QStringList{"back"} << none;
        QTest::newRow("feedback over a run: home replaces, the run stays")
            << "/feed_back_page" << true << true << "home" << true << QStringList{"replace:/"} << none;
        QTest::newRow("feedback link on the feedback page does nothing")
            << "/feed_back_page" << true << false << "feedback" << true << none << none;
        // Opening feedback leaves the run alone: the page is pushed on top and no hand-in is
        // recorded.
        QTest::newRow("feedback link elsewhere pushes the feedback page")
            << "/question_page" << true << true << "feedback" << true << QStringList{"push:/feed_back_page"} << none;
    }
    void frameActions()
    {
        QFETCH(QString, route);
        QFETCH(bool, canGoBack);
        QFETCH(bool, withRun);
        QFETCH(QString, action);
        QFETCH(bool, backShown);
        QFETCH(QStringList, navCalls);
        QFETCH(QStringList, submits);

        // Declared before the frame and so destroyed after it, because the account keeps only a
        // plain pointer to the run.
        FakeRun run;
        Frame f;
        f.nav->route = route;
        f.nav->canGoBackNow = canGoBack;
        f.account->run = withRun ? &run : nullptr;

        QCOMPARE(f.state.showBackButton(), backShown);
        // Any action other than "back" and "home" falls through to the feedback link, so a
        // misspelt row would test that instead.
        if (action == "back")
            f.state.back();
        else if (action == "home")
            f.state.home();
        else
            f.state.openFeedback();

        // Compared straight after the call, without running the event loop: the frame has to make
        // its requests before the action returns.
        QCOMPARE(f.nav->calls, navCalls);
        QStringList got;
        for (const auto &s : run.submits)
            got << s.value_or("none");
        QCOMPARE(got, submits);
    }

    void backButtonRule_data()
    {
        QTest::addColumn<bool>("canGoBack");
        QTest::addColumn<QString>("route");
        QTest::addColumn<bool>("shown");
        QTest::newRow("can go back") << true << "/error_page" << true;
        QTest::newRow("cannot go back") << false << "/error_page" << false;
        // The route outweighs the history: on "/" the answer is false even when going back is
        // possible.
        QTest::newRow("home never") << true << "/" << false;
    }
    void backButtonRule()
    {
        QFETCH(bool, canGoBack);
        QFETCH(QString, route);
        QFETCH(bool, shown);
        // The rule is static and depends on its two arguments alone, so no frame is needed here.
        QCOMPARE(PageFrameState::backButtonVisible(canGoBack, route), shown);
    }

    void avatarFollowsTheAccountAndRefreshNotifies()
    {
        Frame f;
        QSignalSpy routeSpy(&f.state, &PageFrameState::routeChanged);
        QSignalSpy avatarSpy(&f.state, &PageFrameState::avatarChanged);
        QCOMPARE(f.state.avatarUrl(), QString("https://img.example/a.png"));
        // Changing the fake sends no signal. It is refresh() that has to announce the new value to
        // whatever is bound to it.
        f.account->avatarUrl.clear(); // signed out: no picture
        f.state.refresh();
        // One refresh gives one signal of each kind, the route's included, although only the
        // avatar has changed here.
        QCOMPARE(routeSpy.count(), 1);
        QCOMPARE(avatarSpy.count(), 1);
        QCOMPARE(f.state.avatarUrl(), QString());
    }

    void logoutRunsUnderTheLoadingOverlayOnce()
    {
        Frame f;
        f.nav->route = "/chapter_page";

        // The task runs up to its first suspension before it is returned, so the flag and the
        // overlay can be checked without any wait.
        auto first = f.state.logoutTask();
        QVERIFY(f.state.loggingOut());
        QVERIFY(LoadingManager::pending());
        // Called while the first sign-out is paused in the fake account. The count of 1 below
        // shows that it never reached logout().
        f.state.logout(); // a second tap while signing out starts nothing
        // Runs the event loop until the sign-out is finished; the checks after it describe the
        // state that must be left behind.
        testsupport::awaitTask(std::move(first));
        QCOMPARE(f.account->logouts, 1);
        QVERIFY(f.account->loadingPendingDuringLogout);
        QVERIFY(!LoadingManager::pending());
        QVERIFY(!OverlayManager::instance()->loadingVisible());
        QVERIFY(!f.state.loggingOut());
    }
};

// Creates a core application only: no window is needed, but the timer in the fake sign-out and the
// awaiting need an event loop.
QTEST_GUILESS_MAIN(TestKitFrame)
#include "tst_kit_frame.moc"
