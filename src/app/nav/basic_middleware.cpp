/*
 * Connects the navigator to the sign-in check and to the QML pages in the resources.
 */
#include "app/nav/basic_middleware.h"

#include "app/controllers/app_controller.h"
#include "core/nav/navigator.h"

#include <QFile>

void BasicMiddleware::install()
{
    // The callback below holds its own copy of the guard, and the user is looked up at each check.
    BasicMiddleware guard([] { return AppController::instance()->userInfo().has_value(); });
    Navigator::instance()->setGuard([guard](const QString &route) { return guard.redirect(route); });
}

void BasicMiddleware::installPageResolver()
{
    Navigator::instance()->setPageResolver([](const RouteEntry &e) {
        const QString file = QStringLiteral(":/Quorvel/pages/") + e.qmlFile;
        // QFile wants the ":/" form, a QUrl the "qrc:/" form.
        if (QFile::exists(file))
            return QUrl(QStringLiteral("qrc") + file);
        return QUrl(QStringLiteral("qrc:/Quorvel/pages/RoutePlaceholder.qml"));
    });
}
