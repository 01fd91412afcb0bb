import QtQuick
import Quorvel

// The body of BasicDialog::showConfirmDialog: the dialog frame with a plain-text message or a
// content component. Confirm closes with true, cancel and the close icon with false.
LayoutDialog {
    id: dialog
    property string dialogTag
    property int dialogId
    property string message
    property int messageAlignment: Text.AlignLeft
    property string contentComponent
    property var contentProperties: ({})
    property bool withCancel: false
    property string cancelLabel

    cancelText: dialog.withCancel ? dialog.cancelLabel : ""
    onConfirmed: OverlayManager.closeDialogById(dialogId, true)
    onCancelled: OverlayManager.closeDialogById(dialogId, false)

    Text {
        objectName: "dialogMessage"
        visible: dialog.contentComponent === ""
        width: parent ? parent.width : 325
        text: dialog.message
        textFormat: Text.PlainText
        horizontalAlignment: dialog.messageAlignment
        wrapMode: Text.Wrap
        font.pixelSize: 14
        lineHeight: 1.4
        color: BasicTheme.optionTextColor
    }
    Loader {
        active: dialog.contentComponent !== ""
        width: parent ? parent.width : 325
        Component.onCompleted: if (active) setSource(dialog.contentComponent, dialog.contentProperties)
    }
}
