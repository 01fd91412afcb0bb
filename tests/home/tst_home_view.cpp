// The home page as drawn, at the two window sizes: the white page before the first sign-in has
// loaded, then the exam title with its selector, the countdown from the partner calendar, the
// category tabs, the two cards in each daily state, the feature tiles and both dialogs, tapped
// through as a user would.
#include "manual_clock.h"
#include "fake_seams.h"
#include "app/controllers/app_controller.h"
#include "app/home/daily_setting_dialog.h"
#include "app/home/home_page_state.h"
#include "app/home/home_widget_state.h"
#include "app/home/smart_paper_dialog.h"
#include "core/account/user_provider.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "core/ui/overlay_manager.h"
#include "devservice_process.h"
#include "home_fixture.h"
#include "scene_items.h"
#include "await_task.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

// Each test drives the real QML home page against in-memory reads and checks the texts, overlays
// and recorded calls that result. One context is built in initTestCase and handed to every Scene.
// A test fills m_reads and the shared singletons first, then loads a Scene, waits for an
// asynchronous text such as the daily count, and only then taps and compares. AppState,
// OverlayManager and SettingProvider outlive the scenes, so init puts the category, overlays and
// daily setting back before each data row. The plugin import links in the static QML module that
// the scene's own import line needs.
Q_IMPORT_QML_PLUGIN(QuorvelPlugin)

using namespace homefixture;

namespace {
// Every date here hangs on this one: the run dates, the home fake's today and the user provider's
// clock. Moving only one of them would turn today's run into an old one.
const QDate kToday(2026, 3, 10);

// The run handed out by both fake builders. It accepts being opened and records the index, so a
// test can see that the page got as far as entering a question.
class FakeRun final : public StartableRun
{
public:
    QList<std::optional<qint64>> questionDataIds() const override { return {1, 2}; }
    std::optional<int> sortType() const override { return std::nullopt; }
    void discard() override {}
    bool enterQuestionPage(int index) override
    {
        entered = index;
        return true;
    }
    // Static because the builder gives the run away in a unique_ptr and the test keeps no handle
    // on it. A test must set it back to -1 first, since 0 is a real index and a value left from an
    // earlier row would pass at once.
    static inline int entered = -1;
};

// The page inside a canvas scaled like the application's, with the overlay host above it.
struct Scene
{
    // Declared before the window so that it is destroyed after it; the window's items must not
    // outlive their engine.
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;

    // The context has to be attached before load creates the page, because the page's objects are
    // built against this engine.
    explicit Scene(std::shared_ptr<const AppContext> context)
    {
        engine.addImportPath(QStringLiteral("qrc:/"));
        AppContext::attach(&engine, std::move(context));
    }
    // Returns false when the QML fails to compile, when its root is not a window, or when the
    // window is not exposed in time. Taps and grabs need an exposed window, so callers check the
    // result before going on.
    bool load(int width, int height)
    {
        const QByteArray qml = QStringLiteral(R"(
import QtQuick
import QtQuick.Window
import Quorvel
Window {
    width: %1; height: %2; visible: true; color: "white"
    ScaledCanvas {
        Loader { anchors.fill: parent; source: "qrc:/Quorvel/pages/HomePage.qml" }
        OverlayHost {}
    }
})").arg(width).arg(height).toUtf8();
        QQmlComponent c(&engine);
        c.setData(qml, QUrl(QStringLiteral("qrc:/home_scene.qml")));
        window.reset(qobject_cast<QQuickWindow *>(c.create()));
        if (!window) {
            qWarning() << c.errors();
            return false;
        }
        return QTest::qWaitForWindowExposed(window.get());
    }
    // Searches visible items only, so a negated find passes for a hidden item as well as for one
    // that was never created.
    QQuickItem *find(const QString &name) const { return findIn(window->contentItem(), name); }
    static QQuickItem *findIn(QQuickItem *root, const QString &name)
    {
        return SceneItems::findItem(root, name, SceneItems::Among::Visible);
    }
    int count(const QString &name) const { return countIn(window->contentItem(), name); }
    // Counts root itself and then its whole subtree. Going below a hidden item is harmless,
    // because isVisible in Qt Quick reports effective visibility and the children of a hidden item
    // report false too.
    static int countIn(QQuickItem *root, const QString &name)
    {
        int n = root->objectName() == name && root->isVisible() ? 1 : 0;
        for (QQuickItem *child : root->childItems())
            n += countIn(child, name);
        return n;
    }
    // Looks the item up anew on each tap, so a delegate rebuilt between two steps is not reached
    // through a stale pointer.
    bool click(const QString &name)
    {
        return SceneItems::tap(window.get(), find(name));
    }
    // A missing item yields a marker text instead of an empty string. QTRY_COMPARE therefore keeps
    // polling until the item appears, and a failure names the item, even where the expected text
    // is empty.
    QString text(const QString &name) const
    {
        QQuickItem *item = find(name);
        return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
    }
    // Does nothing unless the screenshot directory is set, so tests must not count on it to wait
    // for an animation.
    void shot(const QString &name) const
    {
        const QString dir = qEnvironmentVariable("QUORVEL_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        // The open dialogs have faded and scaled in.
        std::function<bool(QQuickItem *)> settled = [&](QQuickItem *item) {
            if (item->objectName() == QLatin1String("dialogBody") && (item->opacity() < 1 || item->scale() < 1))
                return false;
            const QList<QQuickItem *> children = item->childItems();
            return std::all_of(children.begin(), children.end(), settled);
        };
        // Polling runs the event loop, which lets the fade and scale advance. On a timeout the
        // macro records the failure and returns from shot alone: no picture is saved, but the
        // calling test carries on.
        QTRY_VERIFY(settled(window->contentItem()));
        window->grabWindow().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
};
} // namespace

class TstHomeView : public QObject
{
    Q_OBJECT
    QTemporaryDir m_home;
    DevServiceProcess m_service;
    // Dashboard data by category id. The home fake looks it up at the moment of each read, so a
    // test can change an entry before loading its scene; an id without an entry gives a default
    // value.
    QMap<qint64, HomeDashboardReads> m_reads;
    // Shared with the context, so the ids the page switches to can be read back here.
    std::shared_ptr<fakes::RecordingExamSwitcher> m_switches = std::make_shared<fakes::RecordingExamSwitcher>();
    // The pages' context: the fakes above in place of the reads, the switch and the builder.
    std::shared_ptr<AppContext> m_context;
    QList<SmartPaperOptions> m_papers;

private slots:
    // Runs once. The data root is set before preferences and settings are initialised, so they
    // work in the temporary directory, and the service is started before its base URL is put into
    // the environment.
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        AppPaths::setRoot(m_home.path());
        Preferences::resetShared();
        SettingProvider::instance().initInstance();
        QVERIFY(m_service.start());
        qputenv("QUORVEL_SERVICE_URL", m_service.baseUrl().toUtf8());
        qputenv("QUORVEL_PARTNER_URL", (m_service.baseUrl() + "/partner/").toUtf8());
        // The views reach the application controller; start-up would install its wiring.
        AppController::install(AccountWiring::standard());

        auto home = std::make_shared<fakes::Home>();
        // The id is taken by value so that it lives in the coroutine frame and not in the
        // caller's.
        home->onRead = [this](qint64 id) -> QCoro::Task<HomeDashboardReads> { co_return m_reads.value(id); };
        home->onBuildDaily = [](qint64) -> QCoro::Task<std::unique_ptr<StartableRun>> { co_return std::make_unique<FakeRun>(); };
        home->onPush = [](const QString &) {};
        home->onToday = [] { return kToday; };
        auto papers = std::make_shared<fakes::SmartPapers>();
        papers->onBuild = [this](SmartPaperOptions o) -> QCoro::Task<std::unique_ptr<StartableRun>> {
            m_papers << o;
            co_return std::make_unique<FakeRun>();
        };
        // Starts from the standard context and replaces three members; the rest stay as standard
        // builds them.
        m_context = AppContext::standard();
        m_context->home = home;
        m_context->exams = m_switches;
        m_context->smartPapers = papers;

        // The partner calendar names the exam day 123 days after the fixed today.
        signIn();
        // The clock and the calendar reply must both be in place before initUserInstance loads the
        // calendar. From 10:00 today to 9:00 on 11 July is 122 days and 23 hours, or 123 calendar
        // days; either way the countdown has three digits.
        UserProvider::instance().setClock(testsupport::wallClock([] { return QDateTime(kToday, QTime(10, 0)); }));
        const qint64 examMs = QDateTime(kToday.addDays(123), QTime(9, 0)).toMSecsSinceEpoch();
        Json reply = {{"status", {{"code", 0}}},
                      {"data", {{"eKTimeList", Json::array({{{"type", "5"}, {"startTime", examMs}}})}}}};
        m_service.control(QStringLiteral("POST"), QStringLiteral("/__dev/account/calendar"),
                          {{"examId", 101}, {"reply", reply}});
        testsupport::awaitTask(UserProvider::instance().initUserInstance());
        // Checked separately from the date below, so that a missing calendar fails here and is not
        // dereferenced.
        QVERIFY(UserProvider::instance().examCalendar());
        QVERIFY(UserProvider::instance().examCalendar()->examDate);
    }
    // Qt Test calls this before every data row, not just every function. The dialog test saves 25
    // as the daily number, and its second row would not find 0/10 without this reset.
    void init()
    {
        OverlayManager::instance()->reset();
        AppState::instance().setCurrCategoryId(1011);
        setDaily(10, 1);
        m_reads.clear();
        // The first number is the category's question total and the second the count practised,
        // shown as 30/120. Today's run has 2 + 1 of 8 questions answered, shown as 3/8. The older
        // run is complete and today's is not, which fits the single check-in day the page test
        // expects.
        m_reads[1011] = {120, 30, {dailyRun("old", kToday.addDays(-2), 8, 8, 0), dailyRun("t", kToday, 8, 2, 1)}};
        m_reads[1012] = {300, 0, {}};
        m_reads[1013] = {0, 0, {}};
    }

    // Until the first sign-in has loaded, the page is plain white without the frame.
    void whiteUntilReady()
    {
        // The flag is flipped while the same scene stays open, so the page has to react to it
        // without being loaded again.
        AppState::instance().setReady(false);
        Scene scene(m_context);
        QVERIFY(scene.load(1024, 768));
        QVERIFY(!scene.find(QStringLiteral("homeWidget")));
        QVERIFY(!scene.find(QStringLiteral("examTitle")));
        AppState::instance().setReady(true);
        QTRY_VERIFY(scene.find(QStringLiteral("homeWidget")));
    }

    void page_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("1024x768") << 1024 << 768;
        QTest::newRow("1600x1000") << 1600 << 1000;
    }
    void page()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        const QString size = QStringLiteral("_%1x%2").arg(width).arg(height);
        AppState::instance().setReady(true);
        Scene scene(m_context);
        QVERIFY(scene.load(width, height));
        // This wait shows that the asynchronous dashboard read has arrived. The plain comparisons
        // below do not retry and depend on it.
        QTRY_COMPARE(scene.text(QStringLiteral("dailyTask")), QStringLiteral("3/8"));

        // Title, countdown, tabs, cards, tiles.
        QCOMPARE(scene.count(QStringLiteral("countdownDigit")), 3);
        QCOMPARE(scene.count(QStringLiteral("categoryTab:1011")) + scene.count(QStringLiteral("categoryTab:1012"))
                     + scene.count(QStringLiteral("categoryTab:1013")),
                 3);
        QCOMPARE(scene.text(QStringLiteral("chapterProgressText")), QStringLiteral("练习进度：30/120"));
        QCOMPARE(scene.text(QStringLiteral("checkInDays")), QStringLiteral("1"));
        for (const char *key : {"quality", "smartPaper", "zti", "testTopic", "topError", "secret", "errorCollect"})
            QVERIFY2(scene.find(QStringLiteral("tile:") + QLatin1String(key)), key);
        // The cards sit side by side, equally wide, in design units scaled by width / 1200.
        QQuickItem *chapter = scene.find(QStringLiteral("chapterCard"));
        QQuickItem *daily = scene.find(QStringLiteral("dailyCard"));
        const QRectF c = chapter->mapRectToScene(QRectF(0, 0, chapter->width(), chapter->height()));
        const QRectF d = daily->mapRectToScene(QRectF(0, 0, daily->width(), daily->height()));
        QCOMPARE(qRound(c.width()), qRound(d.width()));
        QCOMPARE(qRound(c.top()), qRound(d.top()));
        // The design height is 180 units: at width 1024 that is 153.6, rounded to 154, and at 1600
        // it is 240. Rounding both sides absorbs the fractional scale.
        QCOMPARE(qRound(c.height()), qRound(180 * width / 1200.0));
        scene.shot(QStringLiteral("home") + size);

        // The exam selector: groups and chips, then a switch.
        QVERIFY(scene.click(QStringLiteral("examTitle")));
        QTRY_VERIFY(OverlayManager::instance()->isOpen(HomePageState::selectorTag()));
        QTRY_VERIFY(scene.find(QStringLiteral("examChip:102")));
        scene.shot(QStringLiteral("exam_selector") + size);
        // Waiting for a chip of another group comes before the absence check; with the chips not
        // yet drawn, the check for 901 would prove nothing.
        QTRY_VERIFY(scene.find(QStringLiteral("examChip:201")));
        QVERIFY(!scene.find(QStringLiteral("examChip:901")));
        m_switches->switched.clear();
        QVERIFY(scene.click(QStringLiteral("examChip:102")));
        QTRY_VERIFY(!OverlayManager::instance()->isOpen(HomePageState::selectorTag()));
        QCOMPARE(m_switches->switched, QList<qint64>{102});

        // Another tab: the dashboard follows.
        QVERIFY(scene.click(QStringLiteral("categoryTab:1012")));
        // Compared without retry: the tap has to change the category at once, while the dashboard
        // text may follow later.
        QCOMPARE(AppState::instance().currCategoryId(), qint64(1012));
        QTRY_COMPARE(scene.text(QStringLiteral("chapterProgressText")), QStringLiteral("练习进度：0/300"));
        QCOMPARE(scene.text(QStringLiteral("dailyTask")), QStringLiteral("0/10"));
        QVERIFY(!scene.find(QStringLiteral("tile:secret")));
        QVERIFY(scene.click(QStringLiteral("categoryTab:1011")));
        QTRY_COMPARE(scene.text(QStringLiteral("dailyTask")), QStringLiteral("3/8"));
    }

    // The daily card in each of its states.
    void dailyStates_data()
    {
        QTest::addColumn<qint64>("categoryId");
        QTest::addColumn<QList<Paper>>("runs");
        QTest::addColumn<QString>("task");
        QTest::addColumn<QString>("name");
        // Yesterday's finished run must not count for today, so the card starts again at 0. It
        // shows 8 although init sets the daily number to 10, so the size is not taken from the
        // setting alone.
        QTest::newRow("new") << qint64(1011) << QList<Paper>{dailyRun("y", kToday.addDays(-1), 8, 8, 0)} << "0/8" << "new";
        QTest::newRow("in progress") << qint64(1011) << QList<Paper>{dailyRun("t", kToday, 8, 2, 3)} << "5/8" << "in_progress";
        // Right and wrong answers both count: 7 + 1 completes today's 8. In the row above, 2 + 3
        // gives 5/8.
        QTest::newRow("done today") << qint64(1011)
                                    << QList<Paper>{dailyRun("t", kToday, 8, 7, 1), dailyRun("y", kToday.addDays(-1), 8, 6, 2)}
                                    << "8/8" << "done";
        // The test body gives this category 40 questions as well, and 0/0 is still expected; the
        // shortage does not come from the dashboard total.
        QTest::newRow("not enough questions") << qint64(1013) << QList<Paper>{} << "0/0" << "short";
    }
    void dailyStates()
    {
        QFETCH(qint64, categoryId);
        QFETCH(QList<Paper>, runs);
        QFETCH(QString, task);
        QFETCH(QString, name);
        AppState::instance().setReady(true);
        AppState::instance().setCurrCategoryId(categoryId);
        // Replaces the entry made by init and has to happen before the scene loads and reads it.
        m_reads[categoryId] = {40, 12, runs};
        // Both sizes run within one row, each with a fresh scene that is destroyed before the next
        // is built.
        for (const QSize &size : {QSize(1024, 768), QSize(1600, 1000)}) {
            Scene scene(m_context);
            QVERIFY(scene.load(size.width(), size.height()));
            QTRY_COMPARE(scene.text(QStringLiteral("dailyTask")), task);
            scene.shot(QStringLiteral("daily_%1_%2x%3").arg(name).arg(size.width()).arg(size.height()));
        }
    }

    // The smart paper dialog from its tile: the chosen options reach the builder, the dialog
    // closes and the paper opens at its first question.
    void smartPaperDialog_data() { page_data(); }
    void smartPaperDialog()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        AppState::instance().setReady(true);
        Scene scene(m_context);
        QVERIFY(scene.load(width, height));
        QTRY_VERIFY(scene.find(QStringLiteral("tile:smartPaper")));
        QVERIFY(scene.click(QStringLiteral("tile:smartPaper")));
        QTRY_VERIFY(scene.find(QStringLiteral("smartPaperDialog")));
        QTRY_VERIFY(scene.find(QStringLiteral("level:2")));
        QVERIFY(scene.click(QStringLiteral("level:2")));
        QVERIFY(scene.click(QStringLiteral("switch:errorFirst")));
        QVERIFY(scene.click(QStringLiteral("switch:randOption")));
        QCOMPARE(scene.text(QStringLiteral("chapterPercent")), QStringLiteral("50%"));
        QCOMPARE(scene.text(QStringLiteral("ztiPercent")), QStringLiteral("50%"));
        scene.shot(QStringLiteral("smart_paper_dialog_%1x%2").arg(width).arg(height));
        // Both records are cleared just before confirming, so what is checked below comes from
        // this tap.
        m_papers.clear();
        FakeRun::entered = -1;
        QVERIFY(scene.click(QStringLiteral("dialogConfirm")));
        // Entering the question is the last step of the chain: confirm, build with the options,
        // then open index 0. Once it is seen, the dialog and the options are compared without
        // retry, so the dialog must already be closed by then.
        QTRY_COMPARE(FakeRun::entered, 0);
        QVERIFY(!OverlayManager::instance()->isOpen(SmartPaperDialog::tag()));
        QCOMPARE(m_papers.size(), 1);
        QCOMPARE(m_papers[0].categoryId, qint64(1011));
        QCOMPARE(m_papers[0].level, 2);
        QCOMPARE(m_papers[0].pastPaperShare, 50);
        // Two switches were tapped and two left alone, so this also checks that each switch sets
        // its own option and that untouched ones stay off.
        QVERIFY(m_papers[0].wrongFirst && m_papers[0].randOption && !m_papers[0].showAnalysis && !m_papers[0].unansweredFirst);
    }
    // The daily setting dialog from the card's settings icon: a typed number bounded by the
    // category, saved with "确定".
    void dailySettingDialog_data() { page_data(); }
    void dailySettingDialog()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        AppState::instance().setReady(true);
        // Chosen before the scene loads; the limit of 30 expected below belongs to this category.
        AppState::instance().setCurrCategoryId(1012);
        Scene scene(m_context);
        QVERIFY(scene.load(width, height));
        QTRY_COMPARE(scene.text(QStringLiteral("dailyTask")), QStringLiteral("0/10"));
        QVERIFY(scene.click(QStringLiteral("dailySetting")));
        QTRY_VERIFY(scene.find(QStringLiteral("dailySettingDialog")));
        QTRY_VERIFY(scene.find(QStringLiteral("preset:10")));
        // The tap gives the box the keyboard focus; the key events go to the window and reach
        // whichever item has it.
        QVERIFY(scene.click(QStringLiteral("customNumber")));
        for (char c : {'5', '0'})
            QTest::keyClick(scene.window.get(), c);
        // Typing 5 and 0 makes 50, which is over the limit, so the box is cut back to 30 and a
        // toast tells the user.
        QTRY_COMPARE(scene.text(QStringLiteral("customNumber")), QStringLiteral("30"));
        QCOMPARE(OverlayManager::instance()->toastText(), QStringLiteral("最大题量30道"));
        // A preset clears the box; typing again chooses the typed number.
        QVERIFY(scene.click(QStringLiteral("preset:20")));
        QTRY_COMPARE(scene.text(QStringLiteral("customNumber")), QString());
        QVERIFY(scene.click(QStringLiteral("customNumber")));
        for (char c : {'2', '5', 'x'})
            QTest::keyClick(scene.window.get(), c);
        // The letter is dropped again: the box shows what the state kept.
        QTRY_COMPARE(scene.text(QStringLiteral("customNumber")), QStringLiteral("25"));
        QVERIFY(scene.click(QStringLiteral("type:2")));
        scene.shot(QStringLiteral("daily_setting_dialog_%1x%2").arg(width).arg(height));
        QVERIFY(scene.click(QStringLiteral("dialogConfirm")));
        // Waiting for the dialog to close comes before reading the settings, which are then
        // compared directly.
        QTRY_VERIFY(!OverlayManager::instance()->isOpen(DailySettingDialog::tag()));
        QCOMPARE(SettingProvider::instance().dailySetting().number, 25);
        QCOMPARE(SettingProvider::instance().dailySetting().getType, 2);
        // The dashboard reloads with the saved number.
        QTRY_COMPARE(scene.text(QStringLiteral("dailyTask")), QStringLiteral("0/25"));
    }

};

// The test class is declared in this source file, so its generated moc code has to be included
// after it.
QTEST_MAIN(TstHomeView)
#include "tst_home_view.moc"
