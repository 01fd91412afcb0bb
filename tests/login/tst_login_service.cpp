// The sign-in calls against the local service: code, status polls and the confirmation that
// issues the token; and the QR view's whole schedule as the service sees it.
#include "app/login/login_handler.h"
#include "app/login/qrcode_login_state.h"
#include "core/net/webapi.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "core/ui/loading_manager.h"
#include "core/ui/overlay_manager.h"
#include "core/ui/toast_manager.h"
#include "devservice_process.h"
#include "await_task.h"

#include <QImage>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>
#include <algorithm>

using DJson = DevServiceProcess::Json;

// The schedule's steps are waited on by their state; this cap only ends a hang, however slowly
// a loaded machine runs them.
constexpr int kHangMs = 60000;

class TstLoginService : public QObject
{
    Q_OBJECT

    DevServiceProcess service;
    QTemporaryDir home;

    struct CompletionLog
    {
        int calls = 0;
        QString token;
        std::optional<QString> bundleId;
        bool loadingDuring = false;
        bool result = true;
        bool throws = false;
        QString toast; // the completion's own message, shown before it answers
    };
    std::shared_ptr<CompletionLog> log;

    LoginHandler::Completion completion()
    {
        auto l = log;
        return [l](QString token, std::optional<QString> bundleId) -> QCoro::Task<bool> {
            ++l->calls;
            l->token = token;
            l->bundleId = bundleId;
            l->loadingDuring = LoadingManager::pending();
            if (!l->toast.isEmpty())
                ToastManager::show(l->toast);
            if (l->throws)
                throw std::runtime_error("profile exploded");
            co_return l->result;
        };
    }

    // The user the service knows for a token (its whoami endpoint), -1 when none.
    qint64 userOfToken(const QString &token)
    {
        QNetworkAccessManager nam;
        QNetworkRequest req(QUrl(service.baseUrl() + QStringLiteral("/api/qmr_dev_whoami")));
        req.setRawHeader("app-token", token.toUtf8());
        QNetworkReply *reply = nam.get(req);
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const DJson body = DJson::parse(reply->readAll().toStdString(), nullptr, false);
        reply->deleteLater();
        if (!body.is_object() || body.value("code", -1) != 0)
            return -1;
        return body["data"].value("userId", qint64(-1));
    }

    std::string lastQueryToken(const QString &path)
    {
        const DJson reqs = service.requestsTo(path);
        if (reqs.empty())
            return {};
        return reqs.back()["query"].value("loginToken", std::string());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(home.isValid());
        AppPaths::setRoot(home.path());
        QVERIFY(service.start());
        qputenv("QUORVEL_SERVICE_URL", service.baseUrl().toUtf8());
        // The session's messages are toasts; nobody is signed in.
        struct ToastingSession : WebApiSession
        {
            void toast(const QString &m) override { ToastManager::show(m); }
        };
        WebApi::setDefaultSession(std::make_shared<ToastingSession>());
        WebApi::timing().retryDelayMs = 5;
    }
    void init()
    {
        service.reset();
        OverlayManager::instance()->reset();
        log = std::make_shared<CompletionLog>();
    }

    void codeIsAPictureForANewToken()
    {
        LoginHandler handler(completion());
        QVERIFY(!handler.loginToken());
        const auto image = testsupport::awaitTask(handler.getLoginQrcode());
        QVERIFY(image);
        QImage img;
        QVERIFY(img.loadFromData(QByteArray::fromBase64(image->toLatin1()), "PNG"));
        QVERIFY(img.width() >= 100);
        const QString first = *handler.loginToken();
        QCOMPARE(first.size(), 36);
        QCOMPARE(QUuid::fromString(first).version(), QUuid::Random);
        QCOMPARE(lastQueryToken(QStringLiteral("qmr_login_qrcode")), first.toStdString());

        QVERIFY(testsupport::awaitTask(handler.getLoginQrcode()));
        QVERIFY(*handler.loginToken() != first);
    }

    void codeRefused()
    {
        service.control(QStringLiteral("POST"), QStringLiteral("/__dev/login/script"),
                        DJson{{"codes", DJson::array({DJson{{"qrcode", {{"code", 500}, {"msg", "boom"}}}}})}});
        LoginHandler handler(completion());
        QVERIFY(!testsupport::awaitTask(handler.getLoginQrcode()));
    }

    void statusAnswers_data()
    {
        QTest::addColumn<QByteArray>("statusJson"); // one poll's scripted answer
        QTest::addColumn<int>("expected");           // -100: none
        QTest::newRow("waiting") << QByteArray("0") << 0;
        QTest::newRow("scanned") << QByteArray("2") << 2;
        QTest::newRow("confirmed") << QByteArray("1") << 1;
        QTest::newRow("unusable") << QByteArray("null") << -100;
        QTest::newRow("refused poll") << QByteArray(R"({"code": 5, "msg": "x"})") << -100;
        // A status is read exactly: one beyond int's range is none, never the status it would
        // be cut down to (2^32 + 1 is no confirmation).
        QTest::newRow("confirmed as 1.0") << QByteArray("1.0") << 1;
        QTest::newRow("2^32 + 1") << QByteArray("4294967297") << -100;
        QTest::newRow("2^32 + 1 as text") << QByteArray("\"4294967297\"") << -100;
        QTest::newRow("1e10") << QByteArray("1e10") << -100;
    }
    void statusAnswers()
    {
        QFETCH(QByteArray, statusJson);
        QFETCH(int, expected);
        DJson code = {{"statuses", DJson::array({DJson::parse(statusJson.toStdString())})}};
        service.control(QStringLiteral("POST"), QStringLiteral("/__dev/login/script"), DJson{{"codes", DJson::array({code})}});
        LoginHandler handler(completion());
        QVERIFY(testsupport::awaitTask(handler.getLoginQrcode()));
        const auto status = testsupport::awaitTask(handler.verifyLoginStatus());
        QCOMPARE(status.value_or(-100), expected);
        QCOMPARE(lastQueryToken(QStringLiteral("qmr_login_qrcode_status")), handler.loginToken()->toStdString());
    }

    // Without a code nothing is sent and nothing is confirmed.
    void noLoginTokenSendsNothing()
    {
        LoginHandler handler(completion());
        QVERIFY(!testsupport::awaitTask(handler.verifyLoginStatus()));
        QVERIFY(!testsupport::awaitTask(handler.handleQrcodeLogin()));
        QCOMPARE(service.requests().size(), size_t(0));
        QCOMPARE(log->calls, 0);
    }

    void confirmationSignsIn_data()
    {
        QTest::addColumn<QByteArray>("bundleJson"); // the service's "bundleId"; empty: the default
        QTest::addColumn<QString>("expectedBundle"); // "<none>": none
        QTest::newRow("service bundle") << QByteArray(R"("com.dev.other")") << QStringLiteral("com.dev.other");
        QTest::newRow("no bundle id") << QByteArray("null") << QStringLiteral("<none>");
    }
    void confirmationSignsIn()
    {
        QFETCH(QByteArray, bundleJson);
        QFETCH(QString, expectedBundle);
        service.control(QStringLiteral("POST"), QStringLiteral("/__dev/login/script"),
                        DJson{{"userId", 4242}, {"bundleId", DJson::parse(bundleJson.toStdString())},
                              {"codes", DJson::array({DJson{{"statuses", {0, 1}}}})}});
        LoginHandler handler(completion());
        QVERIFY(testsupport::awaitTask(handler.getLoginQrcode()));
        QCOMPARE(testsupport::awaitTask(handler.verifyLoginStatus()).value_or(-1), 0);
        QCOMPARE(testsupport::awaitTask(handler.verifyLoginStatus()).value_or(-1), 1);
        QVERIFY(testsupport::awaitTask(handler.handleQrcodeLogin()));
        QCOMPARE(log->calls, 1);
        QVERIFY(log->loadingDuring);
        QVERIFY(!LoadingManager::pending());
        QCOMPARE(userOfToken(log->token), qint64(4242));
        QCOMPARE(log->bundleId.value_or(QStringLiteral("<none>")), expectedBundle);
        QCOMPARE(lastQueryToken(QStringLiteral("qmr_login_qrcode_handler")), handler.loginToken()->toStdString());
    }

    void refusedConfirmationShowsItsMessage()
    {
        service.control(QStringLiteral("POST"), QStringLiteral("/__dev/login/script"),
                        DJson{{"codes", DJson::array({DJson{{"statuses", {1}}, {"handler", {{"code", 3}, {"msg", "账号已被停用"}}}}})}});
        LoginHandler handler(completion());
        QVERIFY(testsupport::awaitTask(handler.getLoginQrcode()));
        QCOMPARE(testsupport::awaitTask(handler.verifyLoginStatus()).value_or(-1), 1);
        QVERIFY(!testsupport::awaitTask(handler.handleQrcodeLogin()));
        QCOMPARE(log->calls, 0);
        QCOMPARE(OverlayManager::instance()->toastText(), QStringLiteral("账号已被停用"));
        QVERIFY(!LoadingManager::pending());
    }

    // The profile cannot be loaded after the scan: the overlay goes away on every path and the
    // user is told that the sign-in failed, by one toast: the completion's own reason when it
    // gave one, else the general message.
    void failedCompletionHidesLoading_data()
    {
        QTest::addColumn<bool>("throws");
        QTest::addColumn<QString>("ownToast");
        QTest::addColumn<QString>("toast");
        QTest::newRow("answers false") << false << "" << "登录失败，请重新扫码登录";
        QTest::newRow("throws") << true << "" << "登录失败，请重新扫码登录";
        QTest::newRow("no profile") << false << "登录失败，请联系客服处理" << "登录失败，请联系客服处理";
        QTest::newRow("exam not offered") << false << "当前考试暂不可用，请联系客服处理"
                                          << "当前考试暂不可用，请联系客服处理";
        QTest::newRow("throws after its toast") << true << "登录失败，请联系客服处理" << "登录失败，请联系客服处理";
    }
    void failedCompletionHidesLoading()
    {
        QFETCH(bool, throws);
        QFETCH(QString, ownToast);
        log->result = false;
        log->throws = throws;
        log->toast = ownToast;
        service.control(QStringLiteral("POST"), QStringLiteral("/__dev/login/script"),
                        DJson{{"codes", DJson::array({DJson{{"statuses", {1}}}})}});
        LoginHandler handler(completion());
        QVERIFY(testsupport::awaitTask(handler.getLoginQrcode()));
        QCOMPARE(testsupport::awaitTask(handler.verifyLoginStatus()).value_or(-1), 1);
        const int toastsBefore = OverlayManager::instance()->toastSerial();
        QVERIFY(!testsupport::awaitTask(handler.handleQrcodeLogin()));
        QCOMPARE(log->calls, 1);
        QVERIFY(!LoadingManager::pending());
        QTEST(OverlayManager::instance()->toastText(), "toast");
        QCOMPARE(OverlayManager::instance()->toastSerial(), toastsBefore + 1);
    }

    // The QR view at 1/1000 pace: the service sees 29 polls of one token, then nothing; a
    // refresh asks for a code with a new token.
    void wholeScheduleAsTheServiceSeesIt()
    {
        auto handler = std::make_shared<LoginHandler>(completion());
        QrcodeLoginState state(handler, AppContext::standard());
        state.setDelayScale(0.001);
        state.start();
        QTRY_VERIFY_WITH_TIMEOUT(!state.imageSource().isEmpty(), kHangMs);
        QTRY_VERIFY_WITH_TIMEOUT(state.expired(), kHangMs);
        const DJson polls = service.requestsTo(QStringLiteral("qmr_login_qrcode_status"));
        QCOMPARE(polls.size(), size_t(29));
        const std::string token = handler->loginToken()->toStdString();
        for (const auto &p : polls)
            QCOMPARE(p["query"].value("loginToken", std::string()), token);
        QCOMPARE(service.requestsTo(QStringLiteral("qmr_login_qrcode")).size(), size_t(1));

        state.refresh();
        QTRY_VERIFY_WITH_TIMEOUT(!state.expired(), kHangMs);
        QCOMPARE(service.requestsTo(QStringLiteral("qmr_login_qrcode")).size(), size_t(2));
        QVERIFY(lastQueryToken(QStringLiteral("qmr_login_qrcode")) != token);
        // The state goes between two polls, with none on the way, so none reaches the next test.
        QTRY_VERIFY_WITH_TIMEOUT(state.isPollPending(), kHangMs);
    }

    // A scripted confirmation on the third poll reaches the completion with the issued token.
    void scheduleConfirms()
    {
        service.control(QStringLiteral("POST"), QStringLiteral("/__dev/login/script"),
                        DJson{{"codes", DJson::array({DJson{{"statuses", {0, 0, 1}}}})}});
        auto handler = std::make_shared<LoginHandler>(completion());
        QrcodeLoginState state(handler, AppContext::standard());
        state.setDelayScale(0.001);
        state.start();
        // Step by step, each on its own state: the code, the third poll, then the sign-in.
        QTRY_VERIFY_WITH_TIMEOUT(!state.imageSource().isEmpty(), kHangMs);
        QTRY_COMPARE_WITH_TIMEOUT(state.pollCount(), 3, kHangMs);
        QTRY_COMPARE_WITH_TIMEOUT(log->calls, 1, kHangMs);
        QVERIFY(userOfToken(log->token) > 0);
        const std::string token = handler->loginToken()->toStdString();
        const DJson polls = service.requestsTo(QStringLiteral("qmr_login_qrcode_status"));
        QCOMPARE(int(std::count_if(polls.begin(), polls.end(),
                               [&](const DJson &p) { return p["query"].value("loginToken", std::string()) == token; })),
                 3);
        QVERIFY(!state.isPollPending());
    }
};

QTEST_MAIN(TstLoginService)
#include "tst_login_service.moc"
