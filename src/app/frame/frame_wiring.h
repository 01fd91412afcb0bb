#pragma once
// Fills the page frame's services with the application's own: the run in progress of the
// exam controller, the signed-in user's avatar, AppController::handleLogout; the navigation
// entries come from the navigator (currentRoute, canGoBack, goBack, push, replace) and the
// navigator calls PageFrameState::refresh() whenever the route shown changes.
#include "app/frame/page_frame_state.h"

namespace FrameWiring {
void install(FrameServices navigation);
// The application's navigator (Navigator::instance()) as the navigation entries; the frame
// reads its state again on every route change.
void installDefault();
}
