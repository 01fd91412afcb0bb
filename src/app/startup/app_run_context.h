#pragma once
// The application's run context: the runs' pages, dialogs and toasts over the navigator and the
// dialog layer, the run in progress in the user state, the settings and preferences stores,
// the outbox, and one run environment on the application's clock.
#include "practice/run/run_context.h"

#include <memory>

class AppState;
class Clock;
class Navigator;
class OverlayManager;
class SettingProvider;

struct AppRunWiring
{
    AppState *appState = nullptr;
    Navigator *navigator = nullptr;
    OverlayManager *overlays = nullptr;
    SettingProvider *settings = nullptr;
    std::shared_ptr<const Clock> clock;
};

std::shared_ptr<RunContext> appRunContext(const AppRunWiring &wiring);
