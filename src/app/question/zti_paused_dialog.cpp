#include "app/question/zti_paused_dialog.h"

#include "core/ui/overlay_manager.h"

QCoro::Task<void> ZtiPausedDialog::show(OverlayManager &overlays)
{
    DialogOptions options;
    options.clickMaskDismiss = false;
    options.backDismiss = false;
    options.keepSingle = true;
    // The call is made outside the co_await expression: temporaries of its arguments must not
    // live inside it (GCC 12 destroys them twice).
    auto shown = overlays.showDialog(tag, component, QVariantMap(), std::move(options));
    co_await std::move(shown);
}
