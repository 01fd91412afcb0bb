#pragma once
// The shared dialogs: the confirmation dialog (title, body, optional cancel, confirm) and the
// zoomable picture viewer. Both are overlay dialogs addressed by tag.
#include <QCoro/QCoroTask>
#include <QString>
#include <Qt>
#include <QVariantMap>
#include <functional>
#include <optional>

struct ConfirmDialogArgs
{
    QString title;
    // The body: plain text (shown as it stands, never as markup) ...
    QString message;
    // How the message's lines sit in the dialog: Qt::AlignLeft or Qt::AlignHCenter.
    int messageAlignment = Qt::AlignLeft;
    // ... or a QML component (qrc:/Quorvel/...) with its properties, drawn in place of message.
    QString contentComponent;
    QVariantMap contentProperties;
    // No cancel text: only the confirm button and no close icon.
    std::optional<QString> cancel;
    QString confirm = QStringLiteral("确定");
    std::function<void()> onConfirm;
    std::function<void()> onCancel;
    QString tag = QStringLiteral("custom_confirm_dialog");
};

class BasicDialog
{
public:
    static QString confirmComponent();  // qrc:/Quorvel/kit/ConfirmDialog.qml
    static QString imageViewComponent(); // qrc:/Quorvel/kit/ImagePreviewDialog.qml
    static QString imageViewTag();       // "image_view_dialog"

    // Opens the confirmation dialog (default dimming, closed neither by the mask nor by the back
    // action). Confirm calls onConfirm and then closes with true; cancel or the close icon call
    // onCancel and close with false. Completes once the dialog has closed, with that result.
    static QCoro::Task<bool> showConfirmDialog(ConfirmDialogArgs args);

    // The picture viewer at a network or file address (may be empty); closed by a tap on the
    // picture, a click on the dimming or the back action.
    static QCoro::Task<void> imagePreviewDialog(const QString &url);

    // The viewer's starting (and smallest) scale: the picture fits whole inside 750 x 1260.
    static double imageFitScale(double imageWidth, double imageHeight,
                                double areaWidth = 750, double areaHeight = 1260);
};
