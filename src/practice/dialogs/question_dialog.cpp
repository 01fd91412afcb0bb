/*
 * Packs the version data as JSON text into the single property recordJson and awaits the overlay
 * manager's dialog; whatever result that dialog ends with is passed on to the caller.
 */
#include "practice/dialogs/question_dialog.h"

#include "core/ui/overlay_manager.h"

QCoro::Task<bool> QuestionDialog::showQuestionUpdaterDialog(OverlayManager &overlays, QuestionVersionData data)
{
    DialogOptions options;
    options.alignment = DialogOptions::Alignment::Center;
    options.clickMaskDismiss = false;
    options.backDismiss = false;
    options.keepSingle = true;
    QVariantMap properties;
    properties.insert(QString::fromUtf8("recordJson"), json::dumpText(data.toMap()));
    co_return co_await overlays.showDialog(updaterTag, updaterComponent, std::move(properties), std::move(options));
}
