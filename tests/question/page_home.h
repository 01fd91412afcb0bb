#pragma once
// The question and result page tests: the runs of run_fixture.h, shown through the
// application's pages and dialogs. The runs and their views keep their resume positions in the
// fakes' preferences; the pages' settings (kept in the shared preferences), the service token
// and the dialog layer are the process's, read outside any context (SettingProvider, the toasts
// and the picture viewer), so each test gets a private data folder, the default answering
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
        // The application's port and settings (the pages drive the one and switch the other);
        // the fakes' sink, clock and preferences.
        const RunContext app = *AppContext::standard()->runs;
        context.port = app.port;
        context.settings = app.settings;
    }
    ~PageTestHome()
    {
        testsupport::changeProgressContext([](ProgressContext &c) { c.records = nullptr; });
        OverlayManager::instance()->reset();
    }
};
