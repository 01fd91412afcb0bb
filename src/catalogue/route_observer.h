#pragma once
// The application's route observer as the catalogue views use it: a view subscribes with its
// own route, is told at once that the route was pushed (its first load), and later, each time,
// that a page above it was closed (its reload). Unsubscribing, or the owner going away, stops
// both.
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

class Navigator;

class RouteObserver : public QObject
{
    Q_OBJECT
public:
    enum class Event {
        Pushed,      // answer to the subscription
        PoppedAbove, // the page above the route was closed; the route shows again
    };
    using Callback = std::function<void(Event)>;

    // The observer of the application's navigator.
    static RouteObserver &instance();
    explicit RouteObserver(Navigator *navigator, QObject *parent = nullptr);

    // Calls cb with Pushed before it returns. owner (optional) ends the subscription when it
    // is destroyed. Returns the id to unsubscribe with (never 0).
    int subscribe(const QString &route, Callback cb, QObject *owner = nullptr);
    // Harmless for an id that is not (or no longer) subscribed.
    void unsubscribe(int id);
    int subscriberCount() const;

    // What the navigator reports after a page was closed: the route shown again.
    void routeShownAgain(const QString &route);

private:
    struct Entry
    {
        int id;
        QString route;
        Callback cb;
        QPointer<QObject> owner;
        bool hasOwner;
    };
    void prune();

    std::vector<Entry> m_entries;
    int m_nextId = 1;
};
