#pragma once
// The question and result page tests: the runs of run_fixture.h, shown through the
// application's pages and dialogs. The pages read the process's data folder, settings,
// preferences and dialog layer, so each test gets a private data folder, the default answering
// settings (no automatic advance), an empty dialog layer, and the stores' records caught in the
// same sink as the run's.
#include "run_fixture.h"

#include "app/startup/app_context.h"
#include "core/paths.h"
#include "core/settings/setting_provider.h"
#include "core/ui/overlay_manager.h"
#include "progress_wiring.h"

struct PageTestHome : QuestionTestHome
{
    PageTestHome()
    {
        AppPaths::setRoot(dir.path());
        Preferences::resetShared();
        testsupport::changeProgressContext([&](ProgressContext &c) { c.records = &sink; });
        AppSetting &s = SettingProvider::instance().appSetting();
        s = AppSetting();
        s.successNext = false;
        s.errorNext = false;
        OverlayManager::instance()->reset();
        // The application's port, settings and preferences; the fakes' sink and clock.
        const RunContext app = *AppContext::standard()->runs;
        context.port = app.port;
        context.settings = app.settings;
        context.prefs = app.prefs;
    }
    ~PageTestHome()
    {
        testsupport::changeProgressContext([](ProgressContext &c) { c.records = nullptr; });
        OverlayManager::instance()->reset();
    }
};
