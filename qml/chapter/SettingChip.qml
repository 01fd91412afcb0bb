import QtQuick
import Quorvel

// A choice of the setting dialog: light blue with blue bold text and a check badge in its top
// right corner when selected, grey otherwise.
Item {
    id: chip
    property string text
    property bool selected: false
    property color idleTextColor: BasicTheme.basicTextColor
    property real fixedWidth: -1
    signal tapped()
    implicitWidth: fixedWidth > 0 ? fixedWidth : label.implicitWidth + 32
    implicitHeight: 34

    RoundBox {
        anchors.fill: parent
        radius: 4
        color: chip.selected ? "#EFF4FF" : "#F5F6F8"
        borderWidth: chip.selected ? 1 : 0
        borderColor: BasicTheme.primaryColor
    }
    Text {
        id: label
        anchors.centerIn: parent
        text: chip.text
        textFormat: Text.PlainText
        font.pixelSize: 14
        font.weight: chip.selected ? Font.Bold : Font.Normal
        color: chip.selected ? BasicTheme.primaryColor : chip.idleTextColor
    }
    Rectangle {
        objectName: "chipBadge"
        visible: chip.selected
        anchors.right: parent.right
        anchors.top: parent.top
        width: 14
        height: 12
        radius: 3
        color: BasicTheme.primaryColor
        Text {
            anchors.centerIn: parent
            text: "✓"
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 9
            font.weight: Font.Bold
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: chip.tapped()
    }
}
