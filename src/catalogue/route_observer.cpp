/*
 * Keeps a list of callbacks keyed by route and runs them when the navigator reports that a route
 * shows again. The constructor connects that signal to routeShownAgain, which drops entries with
 * dead owners and then calls the matching ones in subscription order.
 */
#include "catalogue/route_observer.h"

#include "core/nav/navigator.h"

#include <algorithm>

RouteObserver &RouteObserver::instance()
{
    // Created on the first call and held by a plain pointer, so its destructor does not run at
    // program exit.
    static RouteObserver *observer = new RouteObserver(Navigator::instance());
    return *observer;
}

RouteObserver::RouteObserver(Navigator *navigator, QObject *parent)
    : QObject(parent)
{
    if (navigator)
        connect(navigator, &Navigator::routeVisibleAgain, this, &RouteObserver::routeShownAgain);
}

int RouteObserver::subscribe(const QString &route, Callback cb, QObject *owner)
{
    const int id = m_nextId++;
    // Stored before cb runs, so the list already holds the entry during the call. hasOwner is kept
    // because a null QPointer alone cannot tell "no owner given" from "owner destroyed".
    m_entries.push_back({id, route, cb, owner, owner != nullptr});
    if (cb)
        cb(Event::Pushed);
    return id;
}

void RouteObserver::unsubscribe(int id)
{
    std::erase_if(m_entries, [id](const Entry &e) { return e.id == id; });
}

void RouteObserver::prune()
{
    std::erase_if(m_entries, [](const Entry &e) { return e.hasOwner && e.owner.isNull(); });
}

int RouteObserver::subscriberCount() const
{
    return int(std::count_if(m_entries.begin(), m_entries.end(),
                             [](const Entry &e) { return !e.hasOwner || !e.owner.isNull(); }));
}

void RouteObserver::routeShownAgain(const QString &route)
{
    prune();
    // A callback may subscribe or unsubscribe: walk a copy of the ids and look each up again.
    std::vector<int> ids;
    for (const Entry &e : m_entries)
        if (e.route == route)
            ids.push_back(e.id);
    for (int id : ids) {
        auto it = std::find_if(m_entries.begin(), m_entries.end(),
                               [id](const Entry &e) { return e.id == id; });
        if (it == m_entries.end() || (it->hasOwner && it->owner.isNull()) || !it->cb)
            continue;
        // Copied because the callback may unsubscribe itself or add entries, which would destroy
        // or move the function while it runs.
        Callback cb = it->cb;
        cb(Event::PoppedAbove);
    }
}
