/*
 * Keeps which of the two tabs is shown: the route current when the context becomes known picks the
 * first one, and selectTab changes it afterwards.
 */
#include "app/errorbook/error_collect_state.h"

#include "core/nav/navigator.h"

ErrorCollectState::ErrorCollectState(QObject *parent) : ErrorCollectState(nullptr, parent) {}

ErrorCollectState::ErrorCollectState(std::shared_ptr<const AppContext> context, QObject *parent)
    : QObject(parent), m_context(std::move(context))
{
    m_context.whenKnown(this, [this](const AppContext &c) { readTab(c); });
}

void ErrorCollectState::classBegin()
{
    m_context.begin(this);
}

void ErrorCollectState::readTab(const AppContext &context)
{
    m_tab = initialTabOf(context.navigator->currentRoute());
}

int ErrorCollectState::initialTabOf(const QString &route)
{
    const auto entry = Navigator::route(route);
    if (!entry)
        return 0;
    // Only an initialTab of 1 opens the second tab; an absent argument, 0 or 2 gives the first.
    return entry->arguments.value(QStringLiteral("initialTab"), 0).toInt() == 1 ? 1 : 0;
}

void ErrorCollectState::selectTab(int tab)
{
    // A number other than 0 and 1 is dropped without a signal.
    if ((tab != 0 && tab != 1) || tab == m_tab)
        return;
    m_tab = tab;
    emit currTabChanged();
}
