// The home page against the local service and its sample banks, in one process with the whole
// application: after sign-in it shows the figures of the user's exam, starts today's daily set,
// reads its figures again after a bank update that cleared the user's records, and the exam
// selector switches to another exam whose bank opens, with its own tabs and cards.
#include "app/controllers/app_controller.h"
#include "app/controllers/exam_controller.h"
#include "app/home/home_page_state.h"
#include "app/home/home_widget_state.h"
#include "bank/file/question_database_provider.h"
#include "core/account/user_provider.h"
#include "core/models/app_state.h"
#include "core/nav/navigator.h"
#include "core/settings/setting_provider.h"
#include "core/ui/overlay_manager.h"
#include "progress/sync/local_record_manager.h"
#include "app_e2e_support.h"
#include "devservice_process.h"
#include "await_task.h"

#include <QFile>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(QuorvelPlugin)

class TstHomeE2e : public QObject
{
    Q_OBJECT
    DevServiceProcess service;
    QTemporaryDir home;
    std::unique_ptr<QQmlApplicationEngine> engine;

    QQuickWindow *window() const { return qobject_cast<QQuickWindow *>(engine->rootObjects().value(0)); }
    // The dashboard of the page shown (the pages below stay built but hidden).
    HomeWidgetState *topDashboard() const
    {
        HomeWidgetState *found = nullptr;
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            if (!item->isVisible())
                return;
            if (auto *s = item->findChild<HomeWidgetState *>(QString(), Qt::FindDirectChildrenOnly))
                found = s;
            for (QQuickItem *c : item->childItems())
                walk(c);
        };
        walk(window()->contentItem());
        return found;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(home.isValid());
        const QString banks = qEnvironmentVariable("QUORVEL_BUILD_DIR") + QStringLiteral("/samples");
        QVERIFY2(QFile::exists(banks + QStringLiteral("/questions_102.db")), "sample banks are built");
        QVERIFY(service.start({QStringLiteral("--banks"), banks}));
        appe2e::prepare(service, home.path());
        engine = std::make_unique<QQmlApplicationEngine>();
        QVERIFY(appe2e::start(*engine));
        QVERIFY(appe2e::signIn(service));
    }

    void signedInHome()
    {
        QCOMPARE(AppController::instance()->currExamId(), 101);
        QCOMPARE(AppState::instance().currCategoryId(), qint64(1011));
        // The partner calendar of the sample exam: 45 days ahead.
        HomePageState page(AppContext::standard());
        QCOMPARE(page.countdownDigits(), (QStringList{"4", "5"}));

        HomeWidgetState *w = topDashboard();
        QVERIFY(w);
        QTRY_VERIFY_WITH_TIMEOUT(w->dashboard().chapterTotal.has_value(), 10000);
        QVERIFY(*w->dashboard().chapterTotal > 0);
        QCOMPARE(w->checkInText(), QStringLiteral("0"));
        QCOMPARE(w->taskText(), QStringLiteral("0/10"));
    }

    // Today's daily set opens on the question page; back on the home page it is resumed.
    void dailyPractice()
    {
        HomeWidgetState *w = topDashboard();
        QVERIFY(w);
        const RunStarter::Outcome outcome = testsupport::awaitTask(w->startDailyPractice());
        QCOMPARE(outcome, RunStarter::Outcome::Entered);
        QCOMPARE(Navigator::instance()->currentRoute(), QStringLiteral("/question_page"));
        QVERIFY(Navigator::instance()->back());
        QCOMPARE(Navigator::instance()->currentRoute(), QStringLiteral("/"));
        // The run left without an answer; the card shows the set once the page loads again.
        w->reload();
        QTRY_COMPARE_WITH_TIMEOUT(w->dailyStatus(), QStringLiteral("inProgress"), 10000);
        QCOMPARE(w->taskText(), QStringLiteral("0/10"));
    }

    // A newer bank whose version record asks for the user's records to be cleared: once it is
    // installed the dashboard shows the cleared figures without a change of category.
    void clearingUpdateReloadsTheFigures()
    {
        HomeWidgetState *w = topDashboard();
        QVERIFY(w);
        Json answer{{"uuid", "home-e2e-run"}, {"topic_id", 515151}, {"parent_id", 0}, {"data_id", 5151},
                    {"result", 1}, {"type", 0}, {"checked", "A"}, {"chapter_id", 1}, {"chapter_name", "施工组织"},
                    {"category_id", 1011}, {"paper_type", 2}, {"is_history", 1}, {"is_error", 0},
                    {"created_at", "2026-12-15 09:00:00"}};
        QVERIFY(LocalRecordManager::instance().addRecord(answer, QStringLiteral("add_result")));
        testsupport::awaitTask(LocalRecordManager::instance().flush());
        w->reload();
        QTRY_COMPARE_WITH_TIMEOUT(w->dashboard().chapterDone, std::optional<qint64>(1), 10000);

        service.control(QStringLiteral("POST"), QStringLiteral("/__dev/bank/set"),
                        Json{{"examId", 101}, {"buildCode", 2}, {"clearHistory", 2}});
        const std::optional<Json> record = testsupport::awaitTask(ExamController::instance()->getExamGzFile(101));
        QVERIFY(record);
        const int loads = w->loadGeneration();
        testsupport::awaitTask(QuestionDatabaseProvider::db().downloadDatabaseFile(QuestionVersionData::fromMap(*record)));
        QCOMPARE(AppState::instance().currCategoryId(), qint64(1011));
        QTRY_VERIFY_WITH_TIMEOUT(w->loadGeneration() > loads && !w->loading(), 10000);
        QCOMPARE(w->dashboard().chapterDone, std::optional<qint64>(0));
        QCOMPARE(w->chapterProgressText(), QStringLiteral("练习进度：0/") + QString::number(w->dashboard().chapterTotal.value_or(-1)));
    }

    // The selector switches the exam. Its bank's download fails first: the new exam is the one
    // shown, as the service holds it, the failure is named as the bank's, and the card's retry
    // installs the bank once the file is whole; a new home page shows its first category.
    void switchExam()
    {
        ExamSelectorState selector(AppContext::standard());
        QVariantList titles;
        for (const QVariant &g : selector.groups())
            titles << g.toMap().value(QStringLiteral("name"));
        QVERIFY(titles.contains(QStringLiteral("建造师")));

        service.control(QStringLiteral("POST"), QStringLiteral("/__dev/bank/set"), Json{{"examId", 102}, {"corrupt", "truncate"}});
        selector.choose(102);
        QTRY_VERIFY_WITH_TIMEOUT(!AppController::instance()->switchingExam(), 30000);
        QCOMPARE(OverlayManager::instance()->toastText(), QStringLiteral("题库更新失败，请检查网络后重试"));
        QCOMPARE(AppController::instance()->currExamId(), 102);
        QCOMPARE(AppController::instance()->currExamTitle(), QStringLiteral("二级建造师（市政公用工程）"));
        QCOMPARE(AppState::instance().currCategoryId(), qint64(1021));
        QVERIFY(AppController::instance()->isReady());
        QTRY_COMPARE_WITH_TIMEOUT(Navigator::instance()->routeStack(), QStringList{QStringLiteral("/")}, 30000);
        HomeWidgetState *w = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((w = topDashboard()) && w->categoryId() == 1021, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(w->loadFailed(), 10000);
        QCOMPARE(QuestionDatabaseProvider::db().openExamId(), std::nullopt);

        service.control(QStringLiteral("POST"), QStringLiteral("/__dev/bank/set"), Json{{"examId", 102}, {"corrupt", ""}});
        w->retry(); // "重新加载"
        QTRY_COMPARE_WITH_TIMEOUT(QuestionDatabaseProvider::db().openExamId(), std::optional<qint64>(102), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!w->loadFailed() && w->dashboard().chapterTotal.has_value(), 10000);
        // The version check of the bank-less exam may have offered the download meanwhile.
        OverlayManager::instance()->closeDialog(QStringLiteral("version_update_dialog"), false);
        QCOMPARE(AppState::instance().currCategoryId(), qint64(1021));
        QVERIFY(*w->dashboard().chapterTotal > 0);
        // Exam 102's calendar has no entry: the countdown falls back to the exam's own dates.
        HomePageState page(AppContext::standard());
        QVERIFY(!page.countdownDigits().isEmpty());

        // A daily setting of 0 questions makes no set: the toast, never the whole category.
        DailySetting none = SettingProvider::instance().dailySetting();
        none.number = 0;
        SettingProvider::instance().saveDailySetting(none);
        QCOMPARE(testsupport::awaitTask(w->startDailyPractice()), RunStarter::Outcome::Empty);
        QCOMPARE(OverlayManager::instance()->toastText(), QStringLiteral("题量不足"));
        QCOMPARE(Navigator::instance()->currentRoute(), QStringLiteral("/"));
    }

    void cleanupTestCase() { engine.reset(); }
};

QTEST_MAIN(TstHomeE2e)
#include "tst_home_e2e.moc"
