/*
 * Keeps the open pages in a list model whose last row is the current page, and changes that stack
 * by route name. push, replace and removeAllAndShow first resolve the name through the route table
 * and the guard, so a refused navigation leaves the stack untouched. makePage then builds the new
 * row, and updateTop announces which row is on top. Changes to m_pages must stay between the
 * model's matching begin and end calls, or attached views lose track of the rows.
 */
#include "core/nav/navigator.h"
#include "core/nav/route_names.h"

#include <QDebug>

int NavigatorStack::rowCount(const QModelIndex &parent) const
{
    // The model is a flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_pages.size());
}

QVariant NavigatorStack::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_pages.size())
        return {};
    const Page &p = m_pages.at(index.row());
    switch (role) {
    case RouteRole: return p.route;
    case SourceRole: return p.source;
    case ArgumentsRole: return p.arguments;
    // Computed from the stack size and not stored, so a row's value changes when others come or
    // go; updateTop has to announce that.
    case IsTopRole: return index.row() == m_pages.size() - 1;
    case KeyRole: return p.key;
    default: return {};
    }
}

QHash<int, QByteArray> NavigatorStack::roleNames() const
{
    return {{RouteRole, "route"}, {SourceRole, "pageSource"}, {ArgumentsRole, "arguments"}, {IsTopRole, "isTop"},
            {KeyRole, "pageKey"}};
}

Navigator *Navigator::instance()
{
    static Navigator *n = new Navigator;
    return n;
}

const QList<RouteEntry> &Navigator::routes()
{
    // errorBook and collect open the same QML page and differ only in the fixed initialTab, 0
    // against 1.
    static const QList<RouteEntry> table{
        {QString(RouteNames::home), QStringLiteral("HomePage"), QStringLiteral("HomePage.qml"), {}, true},
        {QString(RouteNames::login), QStringLiteral("LoginPage"), QStringLiteral("LoginPage.qml"), {}, false},
        {QString(RouteNames::question), QStringLiteral("QuestionIndex"), QStringLiteral("QuestionIndex.qml"), {}, false},
        {QString(RouteNames::questionResult), QStringLiteral("QuestionResultPage"),
         QStringLiteral("QuestionResultPage.qml"), {}, false},
        {QString(RouteNames::chapter), QStringLiteral("ChapterIndex"), QStringLiteral("ChapterIndex.qml"), {}, false},
        {QString(RouteNames::quality), QStringLiteral("QualityIndex"), QStringLiteral("QualityIndex.qml"), {}, false},
        {QString(RouteNames::zti), QStringLiteral("ZtiIndex"), QStringLiteral("ZtiIndex.qml"), {}, false},
        {QString(RouteNames::feedback), QStringLiteral("FeedBackPage"), QStringLiteral("FeedBackPage.qml"), {}, false},
        {QString(RouteNames::topError), QStringLiteral("TopErrorIndex"), QStringLiteral("TopErrorIndex.qml"), {}, false},
        {QString(RouteNames::testTopic), QStringLiteral("TestTopicIndex"), QStringLiteral("TestTopicIndex.qml"), {}, false},
        {QString(RouteNames::errorBook), QStringLiteral("ErrorCollectIndex"), QStringLiteral("ErrorCollectIndex.qml"),
         {{QStringLiteral("initialTab"), 0}}, false},
        {QString(RouteNames::secret), QStringLiteral("SecretIndex"), QStringLiteral("SecretIndex.qml"), {}, false},
        {QString(RouteNames::collect), QStringLiteral("ErrorCollectIndex"), QStringLiteral("ErrorCollectIndex.qml"),
         {{QStringLiteral("initialTab"), 1}}, false},
    };
    return table;
}

std::optional<RouteEntry> Navigator::route(const QString &name)
{
    for (const RouteEntry &e : routes())
        if (e.name == name)
            return e;
    return std::nullopt;
}

// Turns a route name into the entry to show, or nullopt when the name or the guard's target is
// unknown. args is changed in place on a redirect, so callers pass a copy of their own.
std::optional<RouteEntry> Navigator::resolve(const QString &name, QVariantMap &args) const
{
    auto entry = route(name);
    if (!entry) {
        qDebug().noquote() << "Navigation to an unknown route: " << name;
        return std::nullopt;
    }
    if (entry->guarded && m_guard) {
        // A guard that answers with the requested name itself counts as letting it through. The
        // redirect target is looked up without asking the guard again, so redirects cannot loop.
        if (auto redirect = m_guard(name); redirect && *redirect != name) {
            auto target = route(*redirect);
            if (!target) {
                qDebug().noquote() << "Guard redirected to an unknown route: " << *redirect;
                return std::nullopt;
            }
            // The arguments were meant for the route that was refused, not for the target.
            args.clear();
            return target;
        }
    }
    return entry;
}

NavigatorStack::Page Navigator::makePage(const RouteEntry &entry, const QVariantMap &args)
{
    QVariantMap merged = args;
    // The route's own arguments are inserted last and win over the caller's: pushing collect with
    // initialTab 0 still gives initialTab 1.
    for (auto it = entry.arguments.cbegin(); it != entry.arguments.cend(); ++it)
        merged.insert(it.key(), it.value());
    QUrl source = m_resolver ? m_resolver(entry)
                             : QUrl(QStringLiteral("qrc:/Quorvel/pages/") + entry.qmlFile);
    // The counter gives each page a new key, so two pages of one route can be told apart.
    return {entry.name, merged, source, m_nextKey++};
}

// oldTop is the row that was on top before the change, or -1 when that row was removed or there
// was none. After a push from depth 1 to 2, oldTop is 0 and top is 1, and both rows are announced
// because both changed their IsTopRole value.
void Navigator::updateTop(int oldTop)
{
    const int top = depth() - 1;
    if (oldTop >= 0 && oldTop < depth() && oldTop != top) {
        QModelIndex i = m_stack.index(oldTop);
        emit m_stack.dataChanged(i, i, {NavigatorStack::IsTopRole});
    }
    if (top >= 0) {
        QModelIndex i = m_stack.index(top);
        emit m_stack.dataChanged(i, i, {NavigatorStack::IsTopRole});
    }
    emit currentRouteChanged();
}

bool Navigator::push(const QString &name, const QVariantMap &args)
{
    // Refused before resolving, so the guard is not asked about a page that is already on top.
    if (name == currentRoute())
        return false;
    QVariantMap a = args;
    auto entry = resolve(name, a);
    // The name is compared again because a redirect may lead to the page already on top.
    if (!entry || entry->name == currentRoute())
        return false;
    // Must be read before the append, which changes depth().
    const int oldTop = depth() - 1;
    const int row = depth();
    m_stack.beginInsertRows({}, row, row);
    m_stack.m_pages.append(makePage(*entry, a));
    m_stack.endInsertRows();
    updateTop(oldTop);
    return true;
}

bool Navigator::replace(const QString &name, const QVariantMap &args)
{
    if (name == currentRoute())
        return false;
    QVariantMap a = args;
    auto entry = resolve(name, a);
    if (!entry || entry->name == currentRoute())
        return false;
    // On an empty stack there is nothing to remove and the call just adds the page.
    if (depth() > 0) {
        const int top = depth() - 1;
        m_stack.beginRemoveRows({}, top, top);
        m_stack.m_pages.removeLast();
        m_stack.endRemoveRows();
    }
    // Read after the removal, so the new page takes the freed row: at depth 3, row 2 is removed
    // and row 2 is inserted.
    const int row = depth();
    m_stack.beginInsertRows({}, row, row);
    m_stack.m_pages.append(makePage(*entry, a));
    m_stack.endInsertRows();
    updateTop(-1);
    return true;
}

bool Navigator::removeAllAndShow(const QString &name, const QVariantMap &args)
{
    // There is no check against the current route here: showing it again drops the old page and
    // builds a new one with a new key.
    QVariantMap a = args;
    auto entry = resolve(name, a);
    if (!entry)
        return false;
    if (depth() > 0) {
        m_stack.beginRemoveRows({}, 0, depth() - 1);
        m_stack.m_pages.clear();
        m_stack.endRemoveRows();
    }
    m_stack.beginInsertRows({}, 0, 0);
    m_stack.m_pages.append(makePage(*entry, a));
    m_stack.endInsertRows();
    updateTop(-1);
    return true;
}

bool Navigator::back()
{
    // The bottom page cannot be left this way; only clear() empties the stack.
    if (depth() <= 1)
        return false;
    const int top = depth() - 1;
    m_stack.beginRemoveRows({}, top, top);
    m_stack.m_pages.removeLast();
    m_stack.endRemoveRows();
    updateTop(-1);
    // Sent after the removal, so currentRoute() names the page that was uncovered, not the one
    // that was closed.
    emit routeVisibleAgain(currentRoute());
    return true;
}

void Navigator::clear()
{
    if (depth() == 0)
        return;
    m_stack.beginResetModel();
    m_stack.m_pages.clear();
    m_stack.endResetModel();
    // Emitted directly because no row is left for updateTop to announce.
    emit currentRouteChanged();
}

QString Navigator::currentRoute() const
{
    return m_stack.m_pages.isEmpty() ? QString() : m_stack.m_pages.last().route;
}

QVariantMap Navigator::currentArguments() const
{
    return m_stack.m_pages.isEmpty() ? QVariantMap() : m_stack.m_pages.last().arguments;
}

QVariantMap Navigator::argumentsAt(int index) const
{
    // An index outside the stack gives an empty map, the same result as a page without arguments.
    return index >= 0 && index < m_stack.m_pages.size() ? m_stack.m_pages.at(index).arguments : QVariantMap();
}

QStringList Navigator::routeStack() const
{
    // Listed from the bottom page to the top one.
    QStringList out;
    for (const auto &p : m_stack.m_pages)
        out << p.route;
    return out;
}
