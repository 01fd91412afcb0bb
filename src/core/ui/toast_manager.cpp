/*
 * Forwards toast calls to the OverlayManager singleton, whose serial number serves as the count.
 */
#include "core/ui/toast_manager.h"

#include "core/ui/overlay_manager.h"

void ToastManager::show(const QString &msg)
{
    OverlayManager::instance()->showToast(msg, OverlayManager::defaultToastMs);
}

int ToastManager::shownCount() { return OverlayManager::instance()->toastSerial(); }
