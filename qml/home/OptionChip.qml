import QtQuick
import Quorvel

// A choice chip of the setting dialogs: light blue with the brand colour and a check badge in
// its top-right corner when chosen, grey otherwise.
Rectangle {
    id: chip
    property string text
    property bool chosen: false
    property bool badge: true
    property real fontSize: 14
    property color idleTextColor: BasicTheme.descTextColor
    signal tapped()

    implicitWidth: label.implicitWidth + 32
    implicitHeight: 36
    radius: 4
    color: "transparent"

    RoundBox {
        anchors.fill: parent
        radius: 4
        color: chip.chosen ? "#E5F0FF" : BasicTheme.basicBgColor
        borderWidth: chip.chosen ? 1 : 0
        borderColor: BasicTheme.primaryColor
    }
    Text {
        id: label
        anchors.centerIn: parent
        text: chip.text
        textFormat: Text.PlainText
        font.pixelSize: chip.fontSize
        color: chip.chosen ? BasicTheme.primaryColor : chip.idleTextColor
    }
    // The check badge: a brand-coloured corner triangle with a tick.
    Item {
        visible: chip.chosen && chip.badge
        anchors.right: parent.right
        anchors.top: parent.top
        width: 16
        height: 16
        clip: true
        Rectangle {
            x: 0
            y: -16
            width: 32
            height: 32
            rotation: 45
            color: BasicTheme.primaryColor
        }
        Text {
            x: 7
            y: -2
            text: "✓"
            textFormat: Text.PlainText
            font.pixelSize: 9
            color: "white"
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: chip.tapped()
    }
}
