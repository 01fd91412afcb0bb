// The page frame's rules: when the back button shows, what back, home and the feedback link
// do on each route, the hand-over of a run in progress, and the sign-out under the loading
// overlay.
#include "app/frame/page_frame_state.h"
#include "core/seams/run_in_progress.h"
#include "core/ui/loading_manager.h"
#include "core/ui/overlay_manager.h"

#include <QCoro/QCoroTimer>
#include <QtTest>

namespace {

class FakeRun : public RunInProgress
{
public:
    QList<std::optional<QString>> submits;
    QCoro::Task<void> handleSubmit(std::optional<QString> route) override
    {
        submits << route;
        co_return;
    }
    std::optional<qint64> currentQuestionId() const override { return 7; }
};

struct FakeNav
{
    QString route = "/";
    bool canGoBack = false;
    QStringList calls;
    FakeRun *run = nullptr;
    int logouts = 0;
    bool loadingPendingDuringLogout = false;

    FrameServices services()
    {
        FrameServices s;
        s.currentRoute = [this] { return route; };
        s.canGoBack = [this] { return canGoBack; };
        s.goBack = [this] { calls << "back"; };
        s.push = [this](const QString &r) { calls << "push:" + r; };
        s.replace = [this](const QString &r) { calls << "replace:" + r; };
        s.currentHandler = [this]() -> RunInProgress * { return run; };
        s.avatar = [] { return QString("https://img.example/a.png"); };
        s.logout = [this]() -> QCoro::Task<void> {
            ++logouts;
            co_await QCoro::sleepFor(std::chrono::milliseconds(40));
            loadingPendingDuringLogout = LoadingManager::pending();
        };
        return s;
    }
};

} // namespace

class TestKitFrame : public QObject
{
    Q_OBJECT
private slots:
    void cleanup()
    {
        LoadingManager::hide();
        OverlayManager::instance()->reset();
        PageFrameState::instance()->setServices({});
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
        QTest::newRow("home over a catalogue page: still no back button")
            << "/" << true << false << "back" << false << QStringList{"back"} << none;
        QTest::newRow("catalogue: back returns")
            << "/chapter_page" << true << false << "back" << true << QStringList{"back"} << none;
        QTest::newRow("catalogue: home replaces the page by /")
            << "/chapter_page" << true << false << "home" << true << QStringList{"replace:/"} << none;
        QTest::newRow("nothing below: back does nothing")
            << "/zti_page" << false << false << "back" << false << none << none;
        QTest::newRow("question page with a run: back hands in without a route")
            << "/question_page" << true << true << "back" << true << none << QStringList{"none"};
        QTest::newRow("question page with a run: home hands in with /")
            << "/question_page" << true << true << "home" << true << none << QStringList{"/"};
        QTest::newRow("question page without a run: back goes back")
            << "/question_page" << true << false << "back" << true << QStringList{"back"} << none;
        QTest::newRow("question page without a run: home replaces")
            << "/question_page" << true << false << "home" << true << QStringList{"replace:/"} << none;
        QTest::newRow("feedback over a run: back returns to the question page")
            << "/feed_back_page" << true << true << "back" << true << QStringList{"back"} << none;
        QTest::newRow("feedback over a run: home replaces, the run stays")
            << "/feed_back_page" << true << true << "home" << true << QStringList{"replace:/"} << none;
        QTest::newRow("feedback link on the feedback page does nothing")
            << "/feed_back_page" << true << false << "feedback" << true << none << none;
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

        FakeRun run;
        FakeNav nav;
        nav.route = route;
        nav.canGoBack = canGoBack;
        nav.run = withRun ? &run : nullptr;
        PageFrameState *frame = PageFrameState::instance();
        frame->setServices(nav.services());

        QCOMPARE(frame->showBackButton(), backShown);
        if (action == "back")
            frame->back();
        else if (action == "home")
            frame->home();
        else
            frame->openFeedback();

        QCOMPARE(nav.calls, navCalls);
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
        QTest::newRow("home never") << true << "/" << false;
    }
    void backButtonRule()
    {
        QFETCH(bool, canGoBack);
        QFETCH(QString, route);
        QFETCH(bool, shown);
        QCOMPARE(PageFrameState::backButtonVisible(canGoBack, route), shown);
    }

    void avatarFollowsServicesAndRefreshNotifies()
    {
        FakeNav nav;
        PageFrameState *frame = PageFrameState::instance();
        QSignalSpy routeSpy(frame, &PageFrameState::routeChanged);
        frame->setServices(nav.services());
        QCOMPARE(frame->avatarUrl(), QString("https://img.example/a.png"));
        frame->refresh();
        QCOMPARE(routeSpy.count(), 2);
        frame->setServices({}); // signed out, nothing wired: empty address, no back button
        QCOMPARE(frame->avatarUrl(), QString());
        QVERIFY(!frame->showBackButton());
        frame->back();
        frame->home(); // nothing to call: no crash
    }

    void logoutRunsUnderTheLoadingOverlayOnce()
    {
        FakeNav nav;
        nav.route = "/chapter_page";
        PageFrameState *frame = PageFrameState::instance();
        frame->setServices(nav.services());

        auto first = frame->logoutTask();
        QVERIFY(frame->loggingOut());
        QVERIFY(LoadingManager::pending());
        frame->logout(); // a second tap while signing out starts nothing
        QCoro::waitFor(std::move(first));
        QCOMPARE(nav.logouts, 1);
        QVERIFY(nav.loadingPendingDuringLogout);
        QVERIFY(!LoadingManager::pending());
        QVERIFY(!OverlayManager::instance()->loadingVisible());
        QVERIFY(!frame->loggingOut());
    }
};

QTEST_GUILESS_MAIN(TestKitFrame)
#include "tst_kit_frame.moc"
