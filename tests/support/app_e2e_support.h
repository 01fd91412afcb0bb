#pragma once
// Shared set-up of the tests that run the whole application in one process against the local
// service: the service URLs, a temporary home folder, fast sign-in polling and the start-up.
#include "app/startup/startup.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "devservice_process.h"

#include <QQmlApplicationEngine>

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

// Starts the application with fast sign-in polling; timings may speed up other schedules too.
inline bool start(QQmlApplicationEngine &engine, AppTimings timings = {})
{
    Startup::Options options;
    options.addressLookupBudgetMs = 1000;
    options.timings = timings;
    options.timings.loginPollScale = 0.01;
    return Startup::start(engine, options);
}

} // namespace appe2e
