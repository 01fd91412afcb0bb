#pragma once
// Shared set-up of the tests that run the whole application in one process against the local
// service: the service URLs, a temporary home folder, fast sign-in polling, the start-up and the
// sign-in by QR code.
#include "app/controllers/app_controller.h"
#include "app/startup/startup.h"
#include "core/nav/navigator.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "devservice_process.h"

#include <QDebug>
#include <QQmlApplicationEngine>
#include <QTest>

namespace appe2e {

// Points the application at the service and its files at home; call once before start().
inline void prepare(const DevServiceProcess &service, const QString &home)
{
    qputenv("QUORVEL_SERVICE_URL", service.baseUrl().toUtf8());
    qputenv("QUORVEL_PARTNER_URL", (service.baseUrl() + "/partner/").toUtf8());
    AppPaths::setRoot(home);
    Preferences::resetShared();
    Startup::prepareApplication();
}

// The same for a service started elsewhere (another process of the test), by its base URL.
inline void prepare(const QString &serviceBaseUrl, const QString &home)
{
    qputenv("QUORVEL_SERVICE_URL", serviceBaseUrl.toUtf8());
    qputenv("QUORVEL_PARTNER_URL", (serviceBaseUrl + "/partner/").toUtf8());
    AppPaths::setRoot(home);
    Preferences::resetShared();
    Startup::prepareApplication();
}

// The pace of the sign-in polls here. One code is polled 29 times over 63 s of waits at pace 1
// and is then shown as expired and polled no more. At this pace a code is still polled for 3 s
// however fast the service answers, far longer than a test takes from the first poll to its
// confirmation (at 0.01 a code could expire after 0.63 s, before a slow confirmation came).
inline constexpr double kLoginPollScale = 0.05;

// Starts the application with fast sign-in polling; timings may speed up other schedules too.
inline bool start(QQmlApplicationEngine &engine, AppTimings timings = {})
{
    Startup::Options options;
    options.timings = timings;
    options.timings.loginPollScale = kLoginPollScale;
    return Startup::start(engine, options);
}

// The sign-in codes the service issued, oldest first: {"loginToken", "polls", "confirmed", "used"}.
inline DevServiceProcess::Json loginCodes(DevServiceProcess &service)
{
    DevServiceProcess::Json codes = service.control(QStringLiteral("GET"), QStringLiteral("/__dev/login/codes"))
                                        .value("data", DevServiceProcess::Json::array());
    for (auto &code : codes)
        code.erase("url");
    return codes;
}

// Signs in from the sign-in page: once the application has polled the newest code, the phone
// confirms that very code, and the home route shows with the account ready. Each step waits on
// state; a failed one warns with the route and the codes with their polls.
inline bool signIn(DevServiceProcess &service, int homeTimeoutMs = 30000)
{
    std::string token;
    const bool polled = QTest::qWaitFor([&] {
        const DevServiceProcess::Json codes = loginCodes(service);
        if (codes.empty() || codes.back().value("used", false) || codes.back().value("polls", 0) == 0)
            return false;
        token = codes.back().value("loginToken", std::string());
        return true;
    }, 10000);
    const bool confirmed = polled
        && service.control(QStringLiteral("POST"), QStringLiteral("/__dev/login/confirm"), {{"loginToken", token}})
                   .value("code", -1) == 0;
    const auto home = [] {
        return Navigator::instance()->currentRoute() == QLatin1String("/") && AppController::instance()->isReady();
    };
    if (confirmed && QTest::qWaitFor(home, homeTimeoutMs))
        return true;
    qWarning().noquote() << "Sign-in did not finish:" << (!polled ? "no code was polled;" : !confirmed ? "the confirmation was refused;" : "no home page;")
                         << "route" << Navigator::instance()->currentRoute() << "ready" << AppController::instance()->isReady()
                         << "codes" << QString::fromStdString(loginCodes(service).dump());
    return false;
}

} // namespace appe2e
