#include "app/errorbook/error_collect_state.h"

#include "core/nav/navigator.h"

ErrorCollectState::ErrorCollectState(QObject *parent) : ErrorCollectState(nullptr, parent) {}

ErrorCollectState::ErrorCollectState(std::shared_ptr<const AppContext> context, QObject *parent)
    : QObject(parent), m_context(std::move(context))
{
    if (const AppContext *known = m_context.find(this))
        readTab(*known);
}

void ErrorCollectState::classBegin()
{
    if (!m_tabRead)
        readTab(m_context.get(this));
}

void ErrorCollectState::readTab(const AppContext &context)
{
    m_tabRead = true;
    m_tab = initialTabOf(context.navigator->currentRoute());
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
