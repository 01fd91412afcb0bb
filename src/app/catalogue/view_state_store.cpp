/*
 * Keeps view values by route and then place for pages that rebuild their rows. QML and C++ reach
 * the same process-wide store through instance(). A store with a navigator prunes itself on each
 * change of the current route.
 */
#include "app/catalogue/view_state_store.h"

#include "core/nav/navigator.h"

#include <QQmlEngine>

ViewStateStore *ViewStateStore::instance()
{
    static ViewStateStore *store = new ViewStateStore(Navigator::instance());
    return store;
}

ViewStateStore *ViewStateStore::create(QQmlEngine *, QJSEngine *)
{
    ViewStateStore *s = instance();
    // The static pointer outlives any engine, so the engine must not delete the object it points
    // to.
    QQmlEngine::setObjectOwnership(s, QQmlEngine::CppOwnership);
    return s;
}

ViewStateStore::ViewStateStore(Navigator *navigator, QObject *parent)
    : QObject(parent), m_navigator(navigator)
{
    if (m_navigator)
        connect(m_navigator, &Navigator::currentRouteChanged, this, &ViewStateStore::pruneRoutes);
}

QVariant ViewStateStore::read(const QString &route, const QString &place) const
{
    auto r = m_values.constFind(route);
    if (r == m_values.cend())
        return {};
    return r->value(place);
}

void ViewStateStore::write(const QString &route, const QString &place, const QVariant &value)
{
    m_values[route].insert(place, value);
}

bool ViewStateStore::readBool(const QString &route, const QString &place, bool fallback) const
{
    const QVariant v = read(route, place);
    // A stored false is a valid QVariant and is returned as false; the fallback answers only when
    // nothing valid is stored.
    return v.isValid() ? v.toBool() : fallback;
}

void ViewStateStore::clearRoute(const QString &route)
{
    m_values.remove(route);
}

void ViewStateStore::clear()
{
    m_values.clear();
}

QString ViewStateStore::place(const QString &scope, int row)
{
    return scope + QLatin1Char('/') + QString::number(row);
}

void ViewStateStore::pruneRoutes()
{
    const QStringList onStack = m_navigator->routeStack();
    // erase() returns the next entry, so the iterator advances by hand only when an entry stays.
    for (auto it = m_values.begin(); it != m_values.end();) {
        if (!onStack.contains(it.key()))
            it = m_values.erase(it);
        else
            ++it;
    }
}
