// The three paper pages drawn in the scaled canvas: tabs by feature flag, cards in their
// states, taps that start runs, the mock papers' lock taking every tap. With
// QUORVEL_SHOTS_DIR set, each page is also grabbed at 1024x768 and 1600x1000.
#include "../progress_stores/store_fixture.h"
#include "await_task.h"

#include "app/controllers/app_controller.h"
#include "app/quality/quality_widget_state.h"
#include "app/secret/secret_widget_state.h"
#include "catalogue/papers/paper_runs.h"
#include "catalogue/papers/secret_papers.h"
#include "catalogue/special/special_practice.h"
#include "core/models/app_state.h"
#include "core/preferences.h"
#include "core/ui/loading_manager.h"
#include "core/ui/overlay_manager.h"
#include "devservice_process.h"
#include "fake_seams.h"
#include "scene_items.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

// A statically linked QML plugin is pulled in only when something refers to it; without this line
// the "import Quorvel" in open() would not resolve.
Q_IMPORT_QML_PLUGIN(QuorvelPlugin)

using namespace testsupport;

namespace {

// Searches the visible items only, so a null result also covers an item that exists but is hidden.
// The checks that a card has no lock panel or report button rest on this.
QQuickItem *find(QQuickItem *root, const QString &name)
{
    return SceneItems::findItem(root, name, SceneItems::Among::Visible);
}

// Goes through the scene because the pages lie in a ScaledCanvas: an item's own width and height
// are in its local units, while a mouse click needs window coordinates.
QPoint centreOf(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// The three flags decide on which of the three pages the category gets a tab; tabNames() reads the
// outcome back.
CategoryListData category(qint64 id, const QString &name, bool zti, bool quality, bool secret)
{
    CategoryListData c;
    c.id = id;
    c.name = name;
    c.enableZti = zti;
    c.enableQuality = quality;
    c.enableSecret = secret;
    return c;
}

// A null name leaves the paper's name unset rather than empty, and level and lastScore may be
// missing too, so that cards can be tested with incomplete data.
PaperListData paper(qint64 id, const char *name, qint64 total, qint64 done, std::optional<qint64> level, qint64 com,
                    std::optional<double> lastScore = std::nullopt)
{
    PaperListData p;
    p.id = id;
    if (name)
        p.name = QString::fromUtf8(name);
    p.total = total;
    p.doneCount = done;
    p.level = level;
    p.com = com;
    p.lastScore = lastScore;
    return p;
}

// Stands in for a built run: it holds no questions and refuses to open the question page, so a tap
// ends with the build noted and the tested page still on screen.
struct NoRun : StartableRun
{
    QList<std::optional<qint64>> questionDataIds() const override { return {}; }
    std::optional<int> sortType() const override { return std::nullopt; }
    void discard() override {}
    bool enterQuestionPage(int) override { return false; }
};

// The pages' papers and builds: a fixed past-paper list, every build noted and none entered.
struct CannedRuns : PaperRunSource
{
    // One "kind:id" entry for each build, in the order asked for. The tests compare this list to
    // learn which button started what; cleanup() empties it.
    QStringList builds;
    // Looked at when prepareQualitySets() is called, so it has to be set before the load it should
    // slow down. Changing it later does not shorten a wait under way.
    int prepareDelayMs = 0;
    int morePastPapers = 0; // after the four below

    QCoro::Task<QList<PaperListData>> loadPastPapers(qint64) override
    {
        QList<PaperListData> papers = fourPastPapers();
        // The ids start at 20000 to stay clear of the fixed four, and i % 20 keeps the done count
        // below the total of 20. With morePastPapers at 40 the list has 44 papers, the last at
        // index 43.
        for (int i = 0; i < morePastPapers; ++i)
            papers << paper(20000 + i, "模拟真题", 20, i % 20, 3, i);
        co_return papers;
    }
    // The states a card can be in: untouched, 12 of 30 done with a score, all 30 done under a very
    // long title, and no name or level. pastPapersPage() relies on this order: card 1 is 10102 and
    // card 2 is 10104.
    static QList<PaperListData> fourPastPapers()
    {
        return QList<PaperListData>{
            paper(10101, "2023年一级建造师《建筑工程管理与实务》真题", 35, 0, 3, 12837),
            paper(10102, "2022年一级建造师《建筑工程管理与实务》真题", 30, 12, 4, 8456, 96),
            paper(10104, "2021年一级建造师《建筑工程管理与实务》真题（考生回忆版，按现行规范校订，含案例分析）", 30,
                  30, 5, 6120, 112.5),
            paper(10105, nullptr, 20, 0, std::nullopt, 5301)};
    }
    RunBuild buildPastPaper(qint64 id, qint64, bool exam) override
    {
        return none(QStringLiteral("%1:%2").arg(exam ? "exam" : "practise").arg(id));
    }
    QCoro::Task<void> prepareQualitySets(qint64) override
    {
        // With no delay the task ends without suspending; with one it waits on the event loop, so
        // the page stays live and can show its loading state.
        if (prepareDelayMs > 0)
            co_await QCoro::sleepFor(std::chrono::milliseconds(prepareDelayMs));
    }
    RunBuild buildQualitySet(QualityRunRequest r) override { return none("quality:" + r.uuid); }
    RunBuild buildQualityReport(QString uuid, qint64) override { return none("report:" + uuid); }
    RunBuild buildMockPaper(PaperListData p, qint64) override { return none(QStringLiteral("mock:%1").arg(*p.id)); }

    // The text is taken by value because this is a coroutine: its frame keeps its own copy,
    // whereas a reference could outlive the temporary string the callers pass.
    RunBuild none(QString what)
    {
        builds << what;
        co_return std::unique_ptr<StartableRun>(std::make_unique<NoRun>());
    }
};

} // namespace

// The store world, the engine and the canned runs are made once and shared by the tests, while
// each test opens a window of its own. State changed in the shared objects therefore lasts until
// something sets it back.
class TestPaperViews : public QObject
{
    Q_OBJECT
    std::unique_ptr<StoreWorld> m_world;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    // The exam date the secret-paper page counts towards.
    std::shared_ptr<fakes::FixedExamDate> m_examDate = std::make_shared<fakes::FixedExamDate>();
    // Owned here as a plain pointer: open() deletes the previous window and cleanup() the last
    // one, then sets it to null so that the next open() does not delete it twice.
    QQuickWindow *m_window = nullptr;
    std::shared_ptr<CannedRuns> m_runs;

    // The root of the searches is the whole window content, so items of the overlay host are found
    // as well as those of the page. Needs an open window.
    QQuickItem *page() const { return m_window->contentItem(); }

    // Shows one page type, given by its QML name, in a fresh window with the overlay host above
    // the scaled canvas, as toasts and the loading mask need a host to appear in.
    void open(const QString &type)
    {
        delete m_window;
        // Nothing of an earlier test (its last tap's toast) is carried into the new window.
        OverlayManager::instance()->reset();
        QQmlComponent c(m_engine.get());
        c.setData(QStringLiteral("import QtQuick\nimport QtQuick.Window\nimport Quorvel\n"
                                 "Window { width: 1024; height: 768; visible: true\n"
                                 "  ScaledCanvas { %1 { anchors.fill: parent }\n OverlayHost {} } }")
                      .arg(type)
                      .toUtf8(),
                  QUrl("qrc:/Quorvel/test_window.qml"));
        // The object made by create() belongs to the caller. If the QML does not compile, the cast
        // yields null and the next check prints the component's errors.
        m_window = qobject_cast<QQuickWindow *>(c.create());
        QVERIFY2(m_window, qPrintable(c.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    // Waits for loading to end before it presses: a mask left by the page's load or by the
    // previous tap would take the press in place of the item.
    void tap(QQuickItem *item)
    {
        QVERIFY(item);
        QTRY_VERIFY(!LoadingManager::pending() && !OverlayManager::instance()->isOpen(QStringLiteral("loadingMask"))
                    && !OverlayManager::instance()->loadingVisible());
        SCENE_TAP(m_window, item, item->objectName());
    }

    // Does nothing unless the folder is set, so ordinary runs skip the toast wait and the
    // resizing. The name gets the size added, as in zti_page_1024x768.png.
    void shot(const QString &name)
    {
        const QString dir = qEnvironmentVariable("QUORVEL_SHOTS_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        // No toast is up (an earlier tap's has timed out).
        QTRY_VERIFY_WITH_TIMEOUT(!OverlayManager::instance()->toastVisible(), 5000);
        for (QSize size : {QSize(1024, 768), QSize(1600, 1000)}) {
            m_window->resize(size);
            // A resize reaches the content item through window events, so grabbing at once could
            // still catch the old size.
            QTRY_COMPARE(m_window->contentItem()->size(), QSizeF(size));
            m_window->grabWindow().save(dir + QStringLiteral("/%1_%2x%3.png").arg(name).arg(size.width()).arg(size.height()));
        }
        // Back to the size open() gave, since tests go on tapping after the grab.
        m_window->resize(1024, 768);
        QTRY_COMPARE(m_window->contentItem()->size(), QSizeF(1024, 768));
    }

    // Asks for the three ids in a fixed order, so the result tells which tabs are shown but not
    // how they are arranged on screen.
    QStringList tabNames() const
    {
        QStringList out;
        for (qint64 id : {1011, 1012, 1013})
            if (find(page(), QStringLiteral("categoryTab:%1").arg(id)))
                out << QString::number(id);
        return out;
    }

private slots:
    void initTestCase()
    {
        useShanghaiTime();
        AppController::install(AccountWiring::standard());
        m_world = std::make_unique<StoreWorld>();
        m_world->category = 1011;
        // Comes after the world is made, because the shared preferences start afresh in the
        // world's data folder.
        Preferences::resetShared();
        ExamListData exam;
        exam.id = 101;
        exam.title = QStringLiteral("一级建造师（建筑工程）");
        // Each page should get a different set of tabs: past papers 1011 and 1012, high-frequency
        // sets 1011 and 1013, mock papers 1011 alone.
        exam.cats = {category(1011, "实务", true, true, true), category(1012, "法规", true, false, false),
                     category(1013, "经济", false, true, false)};
        AppState::instance().setCurrExam(exam);
        AppState::instance().setCurrCategoryList(exam.cats);
        AppState::instance().setCurrCategoryId(1011);

        m_runs = std::make_shared<CannedRuns>();

        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_engine->addImportPath("qrc:/");
        // The standard context with two parts replaced, attached before any page is created. The
        // test keeps its own pointers to both, so it can change the exam date and the paper list
        // between pages without attaching again.
        auto context = AppContext::standard();
        context->examDates = m_examDate;
        context->paperRuns = m_runs;
        AppContext::attach(m_engine.get(), context);
    }
    // Runs after every test and every data row, failed ones included. It does not touch
    // prepareDelayMs, morePastPapers or the preferences; a test that changes those puts them back
    // itself.
    void cleanup()
    {
        delete m_window;
        m_window = nullptr;
        m_runs->builds.clear();
        LoadingManager::hide();
        OverlayManager::instance()->reset();
    }
    // The engine goes first, while the stores its objects may use still exist.
    void cleanupTestCase()
    {
        m_engine.reset();
        m_world.reset();
    }

    void pastPapersPage()
    {
        open("ZtiIndex");
        // Card 3 is the last of the four papers, so the whole list is there before anything is
        // compared.
        QTRY_VERIFY(find(page(), "ztiCard3"));
        QCOMPARE(tabNames(), QStringList({"1011", "1012"}));
        shot("zti_page");
        tap(find(find(page(), "ztiCard1"), "practiseButton"));
        tap(find(find(page(), "ztiCard2"), "examButton"));
        QTRY_COMPARE(m_runs->builds, QStringList({"practise:10102", "exam:10104"}));
    }

    void highFrequencySetsPage()
    {
        // Writes a finished or half-finished record straight into the store. set-2 has 46 + 12 =
        // 58 of 100 answered and should offer practice; set-3 has 81 + 19 = 100 and should offer
        // its report.
        auto record = [&](const char *uuid, int total, int success, int error) {
            insertRow(m_world->db(), "app_user_paper",
                      Json{{"uuid", uuid}, {"user_id", 7}, {"bundle_id", "com.example.bundle"}, {"category_id", 1011},
                           {"type", 16}, {"total", total}, {"success", success}, {"error", error},
                           {"created_at", "2024-03-07 09:00:00"}});
        };
        record("set-2", 100, 46, 12);
        record("set-3", 100, 81, 19);
        QStringList sets;
        // Four sets of 100 ids that do not overlap: set-1 has 1000 to 1099, set-2 has 2000 to
        // 2099. The 100 matches the total in the records above.
        for (int i = 1; i <= 4; ++i) {
            QStringList ids;
            for (int k = 0; k < 100; ++k)
                ids << QString::number(i * 1000 + k);
            sets << QStringLiteral("{\"uuid\":\"set-%1\",\"ids\":[%2]}").arg(i).arg(ids.join(','));
        }
        Preferences::shared().setStringList("quality_question_ids_1011", sets);
        open("QualityIndex");
        QTRY_VERIFY(find(page(), "qualityCard3"));
        QCOMPARE(tabNames(), QStringList({"1011", "1013"}));
        shot("quality_page");
        tap(find(find(page(), "qualityCard2"), "reportButton"));
        tap(find(find(page(), "qualityCard1"), "practiseButton"));
        // Card indexes start at 0, so card 2 is set-3 and card 1 is set-2; the order is that of
        // the taps.
        QTRY_COMPARE(m_runs->builds, QStringList({"report:set-3", "quality:set-2"}));
        // set-1 has no record at all, so there is nothing to report on.
        QVERIFY(!find(find(page(), "qualityCard0"), "reportButton"));
    }

    void highFrequencyPlaceholders()
    {
        // Holds the preparation back long enough for the placeholder to be seen before the cards
        // replace it.
        m_runs->prepareDelayMs = 1500;
        open("QualityIndex");
        QTRY_VERIFY(find(page(), "qualityPlaceholder"));
        shot("quality_page_loading");
        m_runs->prepareDelayMs = 0;
    }

    // Coming back to a page reads its lists again (the route observer's reload): the list stays
    // where the user scrolled it, and the cards show what the new read says.
    void aReloadKeepsTheScrolledPlace_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("scroller");
        QTest::addColumn<QString>("lastCard");
        QTest::addColumn<int>("reloadMs"); // how long the reload takes to prepare the cards
        // The last card follows from the counts: 4 + 40 past papers end at index 43 and 12 sets at
        // index 11. The service adds two mock papers to the 40 asked for, hence 41.
        QTest::newRow("mock papers") << "SecretIndex" << "secretRows" << "pastCard41" << 0;
        QTest::newRow("past papers") << "ZtiIndex" << "ztiGrid" << "ztiCard43" << 0;
        QTest::newRow("high-frequency sets, a slow reload") << "QualityIndex" << "qualityList" << "qualityCard11" << 400;
    }
    void aReloadKeepsTheScrolledPlace()
    {
        QFETCH(QString, type);
        QFETCH(QString, scroller);
        QFETCH(QString, lastCard);
        QFETCH(int, reloadMs);
        DevServiceProcess service;
        QVERIFY2(service.start(), "the local service did not start");
        // Set before the page opens, so that its requests go to the service just started.
        qputenv("QUORVEL_SERVICE_URL", service.baseUrl().toUtf8());
        service.control(QStringLiteral("POST"), QStringLiteral("/__dev/secret/many"), Json{{"current", 40}, {"past", 40}});
        m_examDate->date = QDateTime(QDate::currentDate().addDays(30), QTime(0, 0));
        m_runs->morePastPapers = 40;
        QStringList sets;
        for (int i = 1; i <= 12; ++i)
            sets << QStringLiteral("{\"uuid\":\"set-%1\",\"ids\":[%2]}").arg(i).arg(i * 1000);
        Preferences::shared().setStringList("quality_question_ids_1011", sets);

        open(type);
        QQuickItem *list = nullptr;
        // More than two screens of content leave real room on both sides of the middle. With a
        // height of 600 and content of 1300, the place chosen below is 350, away from both ends at
        // 0 and 700.
        QTRY_VERIFY((list = find(page(), scroller)) && list->property("contentHeight").toReal() > 2 * list->height());
        CatalogueContentState *state = nullptr;
        // Finds the page's state object by class name: "SecretIndex" without its last five letters
        // is "Secret", the start of SecretWidgetState. Inactive states are passed over.
        for (auto *s : m_window->findChildren<CatalogueContentState *>())
            if (s->isActive() && QByteArray(s->metaObject()->className()).startsWith(type.chopped(5).toLatin1()))
                state = s;
        QVERIFY(state);
        // The first load has to be over before scrolling, or its late changes could be mistaken
        // for the reload's.
        QTRY_VERIFY(!state->loading());
        const qreal place = (list->property("contentHeight").toReal() - list->height()) / 2;
        list->setProperty("contentY", place);
        QTRY_COMPARE(list->property("contentY").toReal(), place);

        // Created after the first load, so the only signal it can catch is one from a later load.
        QSignalSpy loaded(state, &CatalogueContentState::loaded);
        m_runs->prepareDelayMs = reloadMs;
        state->reload();
        QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 10000);
        m_runs->prepareDelayMs = 0;
        QCoreApplication::processEvents(); // the views lay the changes out
        // Compared once, without retrying: the place must have been kept, not regained a moment
        // later.
        QCOMPARE(list->property("contentY").toReal(), place);
        // The end of the list is still where it was (a list view learns its height as it goes).
        const auto atEnd = [&] {
            list->setProperty("contentY", list->property("contentHeight").toReal() - list->height());
            return find(page(), lastCard) != nullptr;
        };
        // Each retry calls atEnd() again and so scrolls to the end as it is then known, until the
        // last card comes into view.
        QTRY_VERIFY(atEnd());
        m_runs->morePastPapers = 0;
        Preferences::shared().remove("quality_question_ids_1011");
    }

    void mockPapersPage_data()
    {
        QTest::addColumn<int>("examInDays");
        QTest::addColumn<bool>("locked");
        // Two dates well apart, one for each state of the current paper.
        QTest::newRow("locked") << 120 << true;
        QTest::newRow("open") << 30 << false;
    }
    void mockPapersPage()
    {
        QFETCH(int, examInDays);
        QFETCH(bool, locked);
        DevServiceProcess service;
        QVERIFY2(service.start(), "the local service did not start");
        qputenv("QUORVEL_SERVICE_URL", service.baseUrl().toUtf8());
        // The uuid carries the day count (mock-120, mock-30) because both data rows write to the
        // same store. Paper 10101 is the one on pastCard0, whose score text is checked below.
        insertRow(m_world->db(), "app_user_paper",
                  Json{{"uuid", QStringLiteral("mock-%1").arg(examInDays).toStdString()}, {"user_id", 7},
                       {"bundle_id", "com.example.bundle"}, {"category_id", 1011}, {"type", 17}, {"success", 40},
                       {"error", 8}, {"paper_id", 10101}, {"last_score", 86.5}, {"created_at", "2024-03-07 09:00:00"}});
        m_examDate->date = QDateTime(QDate::currentDate().addDays(examInDays), QTime(0, 0));
        open("SecretIndex");
        QTRY_VERIFY(find(page(), "pastCard1"));
        QCOMPARE(tabNames(), QStringList({"1011"}));
        QCOMPARE(bool(find(find(page(), "currentCard0"), "lockPanel")), locked);
        QVERIFY(!find(find(page(), "pastCard0"), "lockPanel"));
        QCOMPARE(find(find(page(), "pastCard0"), "scoreText")->property("text").toString(), QString("最高成绩 86.5分"));
        shot(locked ? "secret_page_locked" : "secret_page_open");
        QQuickItem *currentStart = find(find(page(), "currentCard0"), "startButton");
        if (locked) {
            // The frosted panel lies over the button and takes the press itself.
            QVERIFY(!SceneItems::reachablePoint(m_window, currentStart));
            // A raw click at the button's centre, which should land on the panel and start
            // nothing.
            QTest::mouseClick(m_window, Qt::LeftButton, {}, centreOf(currentStart));
        } else {
            tap(currentStart);
        }
        tap(find(find(page(), "pastCard0"), "startButton"));
        // Waiting for this later build gives the earlier press its turn first, so the absence of
        // 10103 in the locked case means something.
        QTRY_VERIFY(m_runs->builds.contains("mock:10101"));
        QCOMPARE(m_runs->builds.contains("mock:10103"), !locked);
    }

    // A reply with tens of thousands of mock papers: the page holds them all and makes only the
    // cards of the rows on screen; the special-practice card counts the same papers; the last
    // card, scrolled to, still starts its own paper.
    void mockPapersByTheThousand()
    {
        DevServiceProcess service;
        QVERIFY2(service.start(), "the local service did not start");
        qputenv("QUORVEL_SERVICE_URL", service.baseUrl().toUtf8());
        service.control(QStringLiteral("POST"), QStringLiteral("/__dev/secret/many"), Json{{"current", 20000}, {"past", 30000}});
        m_examDate->date = QDateTime(QDate::currentDate().addDays(30), QTime(0, 0));
        open("SecretIndex");
        QTRY_VERIFY_WITH_TIMEOUT(find(page(), "currentCard0"), 10000);
        auto *state = m_window->findChild<SecretWidgetState *>();
        QVERIFY(state);
        // The 20000 and 30000 papers asked for, plus the two the service has in each list anyway.
        QCOMPARE(state->currentPapers()->rowCount(), 20002);
        QCOMPARE(state->pastPapers()->rowCount(), 30002);
        ServiceSpecialSource special;
        QCOMPARE(testsupport::awaitTask(special.secretPaperCount(1011)), std::optional<int>(20002 + 30002));

        // Counts card items by the start of their object name, current and past together, to show
        // how many delegates exist rather than how many rows the models hold.
        auto cardsMade = [this] {
            int n = 0;
            QList<QQuickItem *> all;
            SceneItems::collect(page(), all);
            for (QQuickItem *i : all)
                n += i->objectName().startsWith(QLatin1String("currentCard")) || i->objectName().startsWith(QLatin1String("pastCard"));
            return n;
        };
        // A fixed bound against 50004 rows: it fails as soon as cards are made for rows far off
        // screen.
        QVERIFY2(cardsMade() <= 30, qPrintable(QStringLiteral("%1 cards made").arg(cardsMade())));

        QQuickItem *rows = find(page(), "secretRows");
        QVERIFY(rows);
        // Jumps to the end by calling the view's own QML method, without passing through the rows
        // between. Index 30001 is the last of 30002.
        QMetaObject::invokeMethod(rows, "positionViewAtEnd");
        QTRY_VERIFY(find(page(), "pastCard30001"));
        QVERIFY2(cardsMade() <= 30, qPrintable(QStringLiteral("%1 cards made").arg(cardsMade())));
        tap(find(find(page(), "pastCard30001"), "startButton"));
        QTRY_VERIFY(m_runs->builds.contains("mock:549999"));
    }
};

// Needs the GUI application, since the tests open and grab real windows.
QTEST_MAIN(TestPaperViews)
#include "tst_paper_views.moc"
