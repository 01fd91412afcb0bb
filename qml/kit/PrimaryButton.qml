import QtQuick
import Quorvel

// The filled button. Without a tap handler it is disabled: set enabled: false, and fill, label
// and icons are drawn at 30 %.
Item {
    id: button
    property string text
    property color color: BasicTheme.primaryColor
    property color labelColor: "white"
    property real fontSize: 14
    property real borderRadius: 4
    // Fixed width; negative: as wide as the content plus 16 on each side.
    property real fixedWidth: -1
    property real iconSize: -1
    property string leftIcon: ""
    property string rightIcon: ""
    readonly property real effectiveIconSize: iconSize > 0 ? iconSize : fontSize
    readonly property bool hovered: mouse.containsMouse
    signal tapped()

    implicitHeight: 32
    implicitWidth: fixedWidth >= 0 ? fixedWidth : row.implicitWidth + 32
    opacity: enabled ? 1 : 0.3

    RoundBox {
        anchors.fill: parent
        radius: button.borderRadius
        color: button.color
    }
    RoundBox {
        anchors.fill: parent
        radius: button.borderRadius
        color: mouse.pressed ? "#1F000000" : "#14FFFFFF"
        visible: button.enabled && (mouse.containsMouse || mouse.pressed)
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        Image {
            visible: button.leftIcon !== ""
            anchors.verticalCenter: parent.verticalCenter
            width: button.effectiveIconSize
            height: width
            sourceSize: Qt.size(width * 3, height * 3)
            source: visible ? KitShapes.tint(button.leftIcon, button.labelColor) : ""
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: button.text
            textFormat: Text.PlainText
            color: button.labelColor
            font.pixelSize: button.fontSize
        }
        Image {
            visible: button.rightIcon !== ""
            anchors.verticalCenter: parent.verticalCenter
            width: button.effectiveIconSize
            height: width
            sourceSize: Qt.size(width * 3, height * 3)
            source: visible ? KitShapes.tint(button.rightIcon, button.labelColor) : ""
        }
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
