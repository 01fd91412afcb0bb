/*
 * Prepares the property maps and options of two shared dialogs and hands them to OverlayManager,
 * which opens them and resumes the caller on closing. The confirmation path turns the boolean
 * result into one of two callbacks and also returns it; the picture path drops it. The fit
 * calculation touches no dialog state.
 */
#include "core/ui/basic_dialog.h"

#include "core/ui/overlay_manager.h"

#include <algorithm>

QString BasicDialog::confirmComponent()
{
    return QStringLiteral("qrc:/Quorvel/kit/ConfirmDialog.qml");
}

QString BasicDialog::imageViewComponent()
{
    return QStringLiteral("qrc:/Quorvel/kit/ImagePreviewDialog.qml");
}

QString BasicDialog::imageViewTag()
{
    return QStringLiteral("image_view_dialog");
}

QCoro::Task<bool> BasicDialog::showConfirmDialog(ConfirmDialogArgs args)
{
    const QString tag = args.tag.isEmpty() ? QString::fromLatin1("custom_confirm_dialog") : args.tag;
    QVariantMap props;
    props.insert(QString::fromLatin1("title"), args.title);
    props.insert(QString::fromLatin1("message"), args.message);
    props.insert(QString::fromLatin1("messageAlignment"), args.messageAlignment);
    props.insert(QString::fromLatin1("contentComponent"), args.contentComponent);
    props.insert(QString::fromLatin1("contentProperties"), args.contentProperties);
    // An engaged but empty cancel text still asks for the button, with an empty label; only
    // nullopt turns it off.
    props.insert(QString::fromLatin1("withCancel"), args.cancel.has_value());
    props.insert(QString::fromLatin1("cancelLabel"), args.cancel.value_or(QString()));
    props.insert(QString::fromLatin1("confirmText"), args.confirm.isEmpty() ? QString::fromUtf8("确定") : args.confirm);
    DialogOptions options;
    options.clickMaskDismiss = false;
    options.backDismiss = false;
    // The callbacks run before the dialog goes away, the confirm one for true, the other for false.
    options.onClosing = [onConfirm = std::move(args.onConfirm), onCancel = std::move(args.onCancel)](bool ok) {
        if (ok && onConfirm)
            onConfirm();
        else if (!ok && onCancel)
            onCancel();
    };
    co_return co_await OverlayManager::instance()->showDialog(tag, confirmComponent(), props, std::move(options));
}

QCoro::Task<void> BasicDialog::imagePreviewDialog(const QString &url)
{
    QVariantMap props;
    // url is a reference, so it is copied into props before the first suspension.
    props.insert(QString::fromLatin1("source"), url);
    co_await OverlayManager::instance()->showDialog(imageViewTag(), imageViewComponent(), props, DialogOptions{});
}

// The smaller ratio wins so that neither side overflows: 1500 x 1260 in 750 x 1260 gives min(0.5,
// 1) = 0.5. Small pictures are enlarged: 375 x 420 gives min(2, 3) = 2.
double BasicDialog::imageFitScale(double imageWidth, double imageHeight, double areaWidth, double areaHeight)
{
    if (imageWidth <= 0 || imageHeight <= 0)
        return 1.0;
    return std::min(areaWidth / imageWidth, areaHeight / imageHeight);
}
