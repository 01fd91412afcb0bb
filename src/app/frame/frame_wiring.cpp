#include "app/frame/frame_wiring.h"

#include "app/controllers/app_controller.h"
#include "app/frame/page_frame_state.h"
#include "core/models/app_state.h"
#include "core/nav/navigator.h"

void FrameWiring::install(FrameServices navigation)
{
    FrameServices s = std::move(navigation);
    s.currentHandler = [] { return AppState::instance().currentHandler(); };
    s.avatar = [] {
        const auto &user = AppState::instance().userInfo();
        return user ? user->avatar : QString();
    };
    s.logout = []() -> QCoro::Task<void> { co_await AppController::instance()->handleLogout(); };

    PageFrameState *frame = PageFrameState::instance();
    QObject::connect(&AppState::instance(), &AppState::userInfoChanged, frame, &PageFrameState::refresh,
                     Qt::UniqueConnection);
    frame->setServices(std::move(s));
}

void FrameWiring::installDefault()
{
    Navigator *nav = Navigator::instance();
    FrameServices s;
    s.currentRoute = [nav] { return nav->currentRoute(); };
    s.canGoBack = [nav] { return nav->canGoBack(); };
    s.goBack = [nav] { nav->back(); };
    s.push = [nav](const QString &route) { nav->push(route); };
    s.replace = [nav](const QString &route) { nav->replace(route); };
    QObject::connect(nav, &Navigator::currentRouteChanged, PageFrameState::instance(), &PageFrameState::refresh,
                     Qt::UniqueConnection);
    install(std::move(s));
}
