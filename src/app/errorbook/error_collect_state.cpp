#include "app/errorbook/error_collect_state.h"

#include "core/nav/navigator.h"

ErrorCollectState::ErrorCollectState(QObject *parent)
    : QObject(parent), m_tab(initialTabOf(Navigator::instance()->currentRoute()))
{
}

int ErrorCollectState::initialTabOf(const QString &route)
{
    const auto entry = Navigator::route(route);
    if (!entry)
        return 0;
    return entry->arguments.value(QStringLiteral("initialTab"), 0).toInt() == 1 ? 1 : 0;
}

void ErrorCollectState::selectTab(int tab)
{
    if ((tab != 0 && tab != 1) || tab == m_tab)
        return;
    m_tab = tab;
    emit currTabChanged();
}
