import QtQuick
import Quorvel

// An option button with a radio circle. A tap reports tapped(); the caller changes selected.
Item {
    id: button
    property bool selected: false
    property string text
    property color labelColor: "#606266"
    signal tapped()

    implicitHeight: 40
    implicitWidth: row.implicitWidth + 32

    Rectangle {
        anchors.fill: parent
        radius: 4
        color: "transparent"
        border.width: 1
        border.color: button.selected ? BasicTheme.primaryColor : BasicTheme.borderColor
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 8
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 14
            height: 14
            radius: 7
            color: "transparent"
            border.width: button.selected ? 4 : 1
            border.color: button.selected ? BasicTheme.primaryColor : BasicTheme.borderColor
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: button.text
            textFormat: Text.PlainText
            font.pixelSize: 14
            font.weight: button.selected ? Font.Bold : Font.Normal
            color: button.selected ? BasicTheme.primaryColor : button.labelColor
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: button.tapped()
    }
}
