#pragma once
// The page frame of the application: its navigation is the navigator (Navigator::instance()),
// its account the run in progress of the exam controller, the signed-in user's avatar and
// AppController::handleLogout. The frame reads its state again whenever the route shown or the
// signed-in user changes.
#include "app/frame/page_frame_state.h"

namespace FrameWiring {
std::shared_ptr<FrameNavigation> navigation();
std::shared_ptr<FrameAccount> account();
// A frame over those two, connected to the navigator's and the account's changes.
PageFrameState *createApplicationFrame();
}
