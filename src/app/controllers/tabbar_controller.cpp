/*
 * Presents the current category of AppState to QML through one process-wide object that stores
 * nothing itself.
 */
#include "app/controllers/tabbar_controller.h"

#include <QQmlEngine>

TabBarController::TabBarController()
{
    AppState &st = AppState::instance();
    connect(&st, &AppState::currCategoryIdChanged, this, &TabBarController::currCategoryIdChanged);
    // The category depends on both the id and the list, so a change of either announces it.
    connect(&st, &AppState::currCategoryIdChanged, this, &TabBarController::currCategoryChanged);
    connect(&st, &AppState::currCategoryListChanged, this, &TabBarController::currCategoryChanged);
}

TabBarController *TabBarController::instance()
{
    // Made at the first call, whether from C++ or through create.
    static TabBarController *c = new TabBarController;
    return c;
}

TabBarController *TabBarController::create(QQmlEngine *, QJSEngine *)
{
    TabBarController *c = instance();
    QQmlEngine::setObjectOwnership(c, QQmlEngine::CppOwnership);
    return c;
}

QVariantMap TabBarController::currCategoryVariant() const
{
    auto c = currCategory();
    return c ? c->toVariantMap() : QVariantMap{};
}
