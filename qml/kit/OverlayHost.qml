import QtQuick
import Quorvel

// Everything drawn above the pages, inside the scaled canvas: the open dialogs (newest on top),
// the loading indicator and the toast. Put one OverlayHost as the last child of the canvas.
// Dialogs opened while the loading indicator is up are drawn above it (OverlayManager.loadingBase).
//
// A dialog component receives its properties from OverlayManager::showDialog and declares
// "property string dialogTag" and "property int dialogId"; it closes itself with
// OverlayManager.closeDialogById(dialogId, result). A component that declares
// "property real availableHeight" gets the overlay's height.
Item {
    id: host
    anchors.fill: parent
    z: 10000

    Repeater {
        model: OverlayManager.dialogs
        delegate: Item {
            id: layer
            required property int index
            required property int dialogId
            required property string component
            required property var properties
            required property color maskColor
            required property string alignment
            required property var anchor
            required property int anchorAlignment
            required property bool animate
            readonly property bool attached: layer.anchor !== null && layer.anchor !== undefined
            readonly property rect anchorRect: layer.attached ? layer.anchor.mapToItem(host, 0, 0, layer.anchor.width, layer.anchor.height)
                                                              : Qt.rect(0, 0, 0, 0)
            readonly property point attachPos: KitShapes.attachPosition(layer.anchorRect, Qt.size(body.width, body.height),
                                                                        Qt.size(host.width, host.height), layer.anchorAlignment)
            anchors.fill: parent
            z: layer.index < OverlayManager.loadingBase ? 0 : 2

            Rectangle {
                id: mask
                anchors.fill: parent
                color: layer.maskColor
                opacity: 0
                Component.onCompleted: opacity = 1
                Behavior on opacity { enabled: layer.animate; NumberAnimation { duration: 200 } }
            }
            MouseArea {
                anchors.fill: parent
                hoverEnabled: true
                acceptedButtons: Qt.AllButtons
                onClicked: OverlayManager.maskClicked(layer.dialogId)
                onWheel: (wheel) => wheel.accepted = true
            }
            // Clicks on the body's own empty parts stay with the body.
            MouseArea {
                x: body.x
                y: body.y
                width: body.width
                height: body.height
                hoverEnabled: true
                acceptedButtons: Qt.AllButtons
            }
            Loader {
                id: body
                objectName: "dialogBody"
                active: layer.component !== ""
                x: layer.attached ? layer.attachPos.x : (host.width - body.width) / 2
                y: layer.attached ? layer.attachPos.y
                   : layer.alignment === "top" ? 0
                   : layer.alignment === "bottom" ? host.height - body.height
                   : (host.height - body.height) / 2
                opacity: 0
                scale: layer.animate && !layer.attached ? 0.96 : 1
                transformOrigin: Item.Center
                Component.onCompleted: { if (active) setSource(layer.component, layer.properties); opacity = 1; scale = 1 }
                onLoaded: if (item.hasOwnProperty("availableHeight")) item.availableHeight = Qt.binding(() => host.height)
                Behavior on opacity { enabled: layer.animate; NumberAnimation { duration: 200 } }
                Behavior on scale { enabled: layer.animate; NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
            }
        }
    }

    // The loading indicator, over a transparent mask that takes all pointer input.
    Item {
        id: loading
        objectName: "loadingLayer"
        anchors.fill: parent
        z: 1
        visible: opacity > 0
        opacity: OverlayManager.loadingVisible ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
        MouseArea {
            anchors.fill: parent
            enabled: OverlayManager.loadingVisible
            hoverEnabled: true
            acceptedButtons: Qt.AllButtons
            onWheel: (wheel) => wheel.accepted = true
        }
        CustomLoadingWidget {
            anchors.centerIn: parent
            message: OverlayManager.loadingText
        }
    }

    // The toast: centred both ways, catching no input. A newer toast replaces the one shown at
    // once and fades in; the toast fades out when its time is up.
    ToastPill {
        id: toast
        z: 3
        anchors.centerIn: parent
        message: OverlayManager.toastText
        opacity: 0
        visible: opacity > 0
        readonly property int serial: OverlayManager.toastSerial
        readonly property bool up: OverlayManager.toastVisible
        onSerialChanged: { fadeOut.stop(); opacity = 0; fadeIn.restart() }
        onUpChanged: if (!up) { fadeIn.stop(); fadeOut.restart() }
        NumberAnimation { id: fadeIn; target: toast; property: "opacity"; to: 1; duration: 200 }
        NumberAnimation { id: fadeOut; target: toast; property: "opacity"; to: 0; duration: 200 }
    }

    // The back action (Escape, the mouse's back button) goes to the newest overlay first.
    Shortcut {
        sequences: ["Escape", StandardKey.Back]
        enabled: OverlayManager.dialogCount > 0 || OverlayManager.loadingVisible
        onActivated: OverlayManager.handleBack()
    }
    MouseArea {
        z: 4
        anchors.fill: parent
        enabled: OverlayManager.dialogCount > 0
        acceptedButtons: Qt.BackButton
        onClicked: OverlayManager.handleBack()
    }
}
