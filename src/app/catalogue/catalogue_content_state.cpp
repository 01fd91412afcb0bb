/*
 * Runs the loads of a catalogue view and decides which of them may still change it. Each load
 * takes a new number from m_generation as its ticket, and only the holder of the newest ticket may
 * end the loading state, show a failure or emit loaded(). Nothing loads by itself before
 * activate(); after it, category changes, route notices and cleared records all go through
 * reload(). Subclasses override load() and call finishLoad() when their result is stored.
 */
#include "app/catalogue/catalogue_content_state.h"

#include "catalogue/route_observer.h"
#include "core/models/app_state.h"
#include "core/util/unawaited.h"

#include <QDebug>
#include <exception>

CatalogueContentState::CatalogueContentState(QObject *parent)
    : QObject(parent)
{
    connect(&m_starter, &RunStarter::busyChanged, this, &CatalogueContentState::startingChanged);
    // Figures read from records that are gone are not kept until the next category change.
    connect(&AppState::instance(), &AppState::recordsCleared, this, [this] {
        if (m_active)
            reload();
    });
}

CatalogueContentState::~CatalogueContentState()
{
    // The subscribed callback captures this, so it must not outlive the object.
    if (m_subscription && m_observer)
        m_observer->unsubscribe(m_subscription);
}

void CatalogueContentState::setCategoryId(qint64 id)
{
    if (id == m_categoryId)
        return;
    m_categoryId = id;
    emit categoryIdChanged();
    // Before the view is complete the id is only stored: the first load comes from activate().
    if (m_active)
        reload();
}

void CatalogueContentState::setRoute(const QString &route)
{
    if (route == m_route)
        return;
    // The new route is still stored and announced below, but the subscription made in activate()
    // stays on the old one.
    if (m_active)
        qWarning() << "CatalogueContentState: route set after activation is ignored";
    m_route = route;
    emit routeChanged();
}

void CatalogueContentState::activate()
{
    if (m_active)
        return;
    // Set before subscribing, because the observer's first notice starts a load from inside
    // subscribe().
    m_active = true;
    if (m_route.isEmpty()) {
        reload();
        return;
    }
    if (!m_observer)
        m_observer = &RouteObserver::instance();
    // The observer answers at once with "pushed": that is the first load.
    m_subscription = m_observer->subscribe(m_route, [this](RouteObserver::Event) { reload(); }, this);
}

void CatalogueContentState::reload()
{
    // If load 1 still runs when load 2 starts, isCurrent(1) turns false, so the late end of load 1
    // leaves the loading flag to load 2.
    Unawaited::start(runLoad(++m_generation), QStringLiteral("Catalogue load"), QStringLiteral("试题载入失败，请联系客服"));
}

QCoro::Task<void> CatalogueContentState::reloadAndWait()
{
    co_await runLoad(++m_generation);
}

QString CatalogueContentState::loadFailureText()
{
    return QStringLiteral("加载失败");
}

QString CatalogueContentState::retryText()
{
    return QStringLiteral("重新加载");
}

QCoro::Task<void> CatalogueContentState::runLoad(int ticket)
{
    // The state can be destroyed while load() is suspended, so members are touched after the await
    // only once this pointer has been checked.
    QPointer<CatalogueContentState> self(this);
    setLoading(true);
    setFailed(false);
    try {
        co_await load(m_categoryId, ticket);
    } catch (const std::exception &e) {
        if (self)
            failLoad(ticket, QStringLiteral("catalogue load"), e);
    }
    // Covers loads that threw or returned without finishLoad(); after finishLoad() the flag is
    // already off and no second signal goes out.
    if (self && isCurrent(ticket))
        setLoading(false);
}

void CatalogueContentState::failLoad(int ticket, const QString &what, const std::exception &e)
{
    qWarning().noquote() << what << "of category" << m_categoryId << "failed:" << e.what();
    // A superseded load's error is logged but not shown.
    if (isCurrent(ticket))
        setFailed(true);
}

void CatalogueContentState::setFailed(bool on)
{
    if (on == m_failed)
        return;
    m_failed = on;
    emit loadFailedChanged();
}

QCoro::Task<void> CatalogueContentState::load(qint64, int ticket)
{
    finishLoad(ticket);
    co_return;
}

void CatalogueContentState::finishLoad(int ticket)
{
    if (!isCurrent(ticket))
        return;
    // Stored before loaded() goes out, so its handlers find the loading flag off and
    // reloadsShown() true for this category.
    m_shownCategoryId = m_categoryId;
    setLoading(false);
    emit loaded();
}

void CatalogueContentState::setLoading(bool on)
{
    if (on == m_loading)
        return;
    m_loading = on;
    emit loadingChanged();
}
