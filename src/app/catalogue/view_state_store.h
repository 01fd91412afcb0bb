#pragma once
// A per-page store of small view values kept across rebuilds: e.g. whether the expandable row
// at a place of a list is open. Values are keyed by the page's route and the view's place on
// the page (a path the host builds from positions, such as "chapters/3"); a row built anew at
// the same place finds the value of the row that stood there before. A route's values go away
// when its page leaves the navigation stack.
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;
class Navigator;

class ViewStateStore : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static ViewStateStore *instance();
    static ViewStateStore *create(QQmlEngine *, QJSEngine *);
    // A store that follows navigator (null: none, values are kept until clear()).
    explicit ViewStateStore(Navigator *navigator, QObject *parent = nullptr);

    // An invalid QVariant when nothing is stored.
    Q_INVOKABLE QVariant read(const QString &route, const QString &place) const;
    Q_INVOKABLE void write(const QString &route, const QString &place, const QVariant &value);
    Q_INVOKABLE bool readBool(const QString &route, const QString &place, bool fallback = false) const;
    // Drops every value of the route.
    void clearRoute(const QString &route);
    void clear();
    int size() const { return int(m_values.size()); }

    // Place of an element of a list: "scope/row".
    static QString place(const QString &scope, int row);

private:
    void pruneRoutes();

    Navigator *m_navigator = nullptr;
    QHash<QString, QHash<QString, QVariant>> m_values; // route -> place -> value
};
