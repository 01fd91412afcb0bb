import QtQuick
import Quorvel

// A labelled on/off switch of the answer card.
Item {
    id: sw
    property string text
    property bool checked: false
    signal toggled(bool on)

    implicitWidth: 260
    implicitHeight: 28

    Text {
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        text: sw.text
        textFormat: Text.PlainText
        font.pixelSize: 14
        color: BasicTheme.optionTextColor
    }
    // Paths, not rounded rectangles: the software renderer draws a scaled rectangle's round ends
    // in pieces with a seam between them.
    RoundBox {
        id: track
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: 40
        height: 22
        radius: 11
        color: sw.checked ? BasicTheme.primaryColor : "#D9D9D9"
        RoundBox {
            x: sw.checked ? parent.width - width - 2 : 2
            y: 2
            width: 18
            height: 18
            radius: 9
            color: "white"
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: sw.toggled(!sw.checked)
    }
}
