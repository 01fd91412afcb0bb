// The whole sign-in in one process against the local service: the application starts on the
// sign-in route, the code shown is confirmed on the "phone", the profile, the exams and the
// bank load, home opens with the user set; sign-out returns to the sign-in route without token.
#include "app/controllers/app_controller.h"
#include "app/controllers/exam_controller.h"
#include "app/login/qrcode_login_state.h"
#include "app/startup/startup.h"
#include "core/nav/navigator.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "app_e2e_support.h"
#include "devservice_process.h"
#include "await_task.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(QuorvelPlugin)

using DJson = DevServiceProcess::Json;

class TstLoginE2e : public QObject
{
    Q_OBJECT
    DevServiceProcess service;
    QTemporaryDir home;
    std::unique_ptr<QQmlApplicationEngine> engine;

    size_t codesRequested() { return service.requestsTo(QStringLiteral("qmr_login_qrcode")).size(); }
    QString storedToken() { return Preferences::shared().getString(QStringLiteral("apiToken")).value_or(QString()); }

private slots:
    void initTestCase()
    {
        QVERIFY(home.isValid());
        QVERIFY(service.start());
        appe2e::prepare(service, home.path());
    }

    void signInAndOut()
    {
        engine = std::make_unique<QQmlApplicationEngine>();
        QVERIFY(appe2e::start(*engine));
        Navigator *nav = Navigator::instance();
        QTRY_COMPARE_WITH_TIMEOUT(nav->currentRoute(), QStringLiteral("/login_page"), 5000);
        QVERIFY(!AppController::instance()->signedIn());
        QVERIFY(storedToken().isEmpty());

        // A code is shown and polled; the phone confirms it.
        QTRY_COMPARE_WITH_TIMEOUT(codesRequested(), size_t(1), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!service.requestsTo(QStringLiteral("qmr_login_qrcode_status")).empty(), 5000);
        const DJson confirmed = service.control(QStringLiteral("POST"), QStringLiteral("/__dev/login/confirm"));
        QCOMPARE(confirmed.value("code", -1), 0);

        QTRY_COMPARE_WITH_TIMEOUT(nav->currentRoute(), QStringLiteral("/"), 30000);
        AppController *app = AppController::instance();
        QVERIFY(app->signedIn());
        QCOMPARE(app->userInfo()->userId, qint64(10001));
        QVERIFY(app->isReady());
        QVERIFY(!storedToken().isEmpty());
        QVERIFY(!ExamController::instance()->allList().isEmpty());
        // The bank of the user's exam was asked for.
        QVERIFY(!service.requestsTo(QStringLiteral("qmr_exam_gz_file_v2")).empty());
        QCOMPARE(app->bundleId().value_or(QString()), QStringLiteral("com.plimb.tiku.vorlanex"));
        // The profile request carried the issued token.
        const DJson info = service.requestsTo(QStringLiteral("qmr_info_v4"));
        QVERIFY(!info.empty());
        QCOMPARE(QString::fromStdString(info.back()["headers"].value("app-token", std::string())), storedToken());
        QCOMPARE(nav->routeStack(), (QStringList{QStringLiteral("/login_page"), QStringLiteral("/")}));

        // Sign-out: back on the sign-in route, the token gone, a new code shown.
        const size_t codesBefore = codesRequested();
        QVERIFY(testsupport::awaitTask(app->handleLogout()));
        QCOMPARE(nav->currentRoute(), QStringLiteral("/login_page"));
        QVERIFY(!app->signedIn());
        QVERIFY(!Preferences::shared().contains(QStringLiteral("apiToken")));
        QTRY_VERIFY_WITH_TIMEOUT(codesRequested() > codesBefore, 5000);
    }

    void cleanupTestCase() { engine.reset(); }
};

QTEST_MAIN(TstLoginE2e)
#include "tst_login_e2e.moc"
