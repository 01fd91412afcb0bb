#pragma once
// Named-route navigation: the thirteen routes of the application, a stack of pages, the guard
// of the home route and the route observer. No transitions: every change is immediate.
//
// push/replace by the name of the route shown now do nothing; back with one page does nothing;
// removeAllAndShow always shows. A navigation that reaches a guarded route ("/") asks the
// guard first, which may send it to another route instead.
#include <QAbstractListModel>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <optional>

struct RouteEntry
{
    QString name;           // "/chapter_page"
    QString page;           // the page class, e.g. "ChapterIndex"
    QString qmlFile;        // view file below qml/pages/, e.g. "ChapterIndex.qml"
    QVariantMap arguments;  // fixed arguments of the entry (e.g. {"initialTab": 1})
    bool guarded = false;   // passes the sign-in guard
};

// One page of the stack, as the page host shows it.
class NavigatorStack : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles { RouteRole = Qt::UserRole + 1, SourceRole, ArgumentsRole, IsTopRole, KeyRole };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    friend class Navigator;
    struct Page
    {
        QString route;
        QVariantMap arguments;
        QUrl source;
        int key;
    };
    QList<Page> m_pages;
};

class Navigator : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString currentRoute READ currentRoute NOTIFY currentRouteChanged)
    Q_PROPERTY(QVariantMap currentArguments READ currentArguments NOTIFY currentRouteChanged)
    Q_PROPERTY(int depth READ depth NOTIFY currentRouteChanged)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY currentRouteChanged)
    Q_PROPERTY(NavigatorStack *pages READ pages CONSTANT)

public:
    // The redirect of a guarded route: nullopt lets the navigation proceed, a route name sends
    // it there instead. Argument: the requested route name.
    using Guard = std::function<std::optional<QString>(const QString &requested)>;
    // Where a route's view lives: "qrc:/Quorvel/pages/<file>", or the placeholder page when the
    // view is not built (yet).
    using PageResolver = std::function<QUrl(const RouteEntry &)>;

    static Navigator *instance();

    static const QList<RouteEntry> &routes();
    static std::optional<RouteEntry> route(const QString &name);

    // Each answers whether the stack changed.
    Q_INVOKABLE bool push(const QString &name, const QVariantMap &args = {});
    Q_INVOKABLE bool replace(const QString &name, const QVariantMap &args = {});
    Q_INVOKABLE bool removeAllAndShow(const QString &name, const QVariantMap &args = {});
    Q_INVOKABLE bool back();

    QString currentRoute() const;
    QVariantMap currentArguments() const;
    int depth() const { return int(m_stack.m_pages.size()); }
    bool canGoBack() const { return depth() > 1; }
    QStringList routeStack() const;
    NavigatorStack *pages() { return &m_stack; }
    // The arguments of the page at index (0 = bottom of the stack); for the page views.
    Q_INVOKABLE QVariantMap argumentsAt(int index) const;

    void setGuard(Guard guard) { m_guard = std::move(guard); }
    void setPageResolver(PageResolver resolver) { m_resolver = std::move(resolver); }
    // Empties the stack (tests).
    void clear();

signals:
    void currentRouteChanged();
    // The route observer: the page of this route is visible again after the one above it closed.
    void routeVisibleAgain(const QString &route);

private:
    Navigator() = default;
    // The route to show for a request (after the guard), nullopt for an unknown route.
    std::optional<RouteEntry> resolve(const QString &name, QVariantMap &args) const;
    NavigatorStack::Page makePage(const RouteEntry &entry, const QVariantMap &args);
    void updateTop(int oldTop);

    NavigatorStack m_stack;
    Guard m_guard;
    PageResolver m_resolver;
    int m_nextKey = 1;
};
