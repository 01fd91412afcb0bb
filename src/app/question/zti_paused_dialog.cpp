#include "app/question/zti_paused_dialog.h"

#include "core/ui/overlay_manager.h"

QCoro::Task<void> ZtiPausedDialog::show()
{
    DialogOptions options;
    options.clickMaskDismiss = false;
    options.backDismiss = false;
    options.keepSingle = true;
    co_await OverlayManager::instance()->showDialog(tag, component, {}, options);
}
