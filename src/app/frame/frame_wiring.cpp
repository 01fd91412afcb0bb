/*
 * Supplies the page frame with its real surroundings. Two small adapters forward its calls to the
 * navigator, the application state and the application controller. They cache nothing, so the
 * frame reads current values, but it has to be told when to read: createApplicationFrame connects
 * the route and user signals to refresh for that.
 */
#include "app/frame/frame_wiring.h"

#include "app/controllers/app_controller.h"
#include "core/models/app_state.h"
#include "core/nav/navigator.h"

namespace {

class NavigatorFrameNavigation final : public FrameNavigation
{
public:
    explicit NavigatorFrameNavigation(Navigator *nav) : m_nav(nav) {}
    QString currentRoute() const override { return m_nav->currentRoute(); }
    bool canGoBack() const override { return m_nav->canGoBack(); }
    void back() override { m_nav->back(); }
    void push(const QString &route) override { m_nav->push(route); }
    void replace(const QString &route) override { m_nav->replace(route); }

private:
    // Not owned; it must outlive the adapter.
    Navigator *m_nav;
};

class AppFrameAccount final : public FrameAccount
{
public:
    RunInProgress *currentHandler() const override { return AppState::instance().currentHandler(); }
    QString avatar() const override
    {
        const auto &user = AppState::instance().userInfo();
        // Without a signed-in user the address is empty, the same as for a user without a picture.
        return user ? user->avatar : QString();
    }
    // An exception passes through the co_await to PageFrameState::logoutTask, which catches it.
    QCoro::Task<void> logout() override { co_await AppController::instance()->handleLogout(); }
};

} // namespace

std::shared_ptr<FrameNavigation> FrameWiring::navigation()
{
    return std::make_shared<NavigatorFrameNavigation>(Navigator::instance());
}

std::shared_ptr<FrameAccount> FrameWiring::account() { return std::make_shared<AppFrameAccount>(); }

PageFrameState *FrameWiring::createApplicationFrame()
{
    auto *frame = new PageFrameState(navigation(), account()); // lives as long as the process
    // refresh takes no arguments and announces both route and avatar, so the same slot serves both
    // signals.
    QObject::connect(Navigator::instance(), &Navigator::currentRouteChanged, frame, &PageFrameState::refresh);
    QObject::connect(&AppState::instance(), &AppState::userInfoChanged, frame, &PageFrameState::refresh);
    return frame;
}
