import QtQuick
import Quorvel

// The outlined button: no fill, a 1-px outline, the label in the given colour. Disabled
// (enabled: false), outline and label are drawn at 40 % and it takes no taps.
Item {
    id: button
    property string text
    property color labelColor: BasicTheme.basicTextColor
    property real borderRadius: 4
    property real fixedWidth: -1
    signal tapped()

    implicitHeight: 32
    implicitWidth: fixedWidth >= 0 ? fixedWidth : label.implicitWidth + 32
    opacity: enabled ? 1 : 0.4

    RoundBox {
        anchors.fill: parent
        radius: button.borderRadius
        color: mouse.pressed ? "#0A000000" : (mouse.containsMouse ? "#05000000" : "transparent")
        borderWidth: 1
        borderColor: BasicTheme.guestBorderColor
    }
    Text {
        id: label
        anchors.centerIn: parent
        text: button.text
        textFormat: Text.PlainText
        color: button.labelColor
        font.pixelSize: 14
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        enabled: button.enabled
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.tapped()
    }
}
