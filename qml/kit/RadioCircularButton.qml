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

    RoundBox {
        anchors.fill: parent
        radius: 4
        color: "transparent"
        borderWidth: 1
        borderColor: button.selected ? BasicTheme.primaryColor : BasicTheme.borderColor
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 8
        RoundBox {
            anchors.verticalCenter: parent.verticalCenter
            width: 14
            height: 14
            radius: 7
            color: "transparent"
            borderWidth: button.selected ? 4 : 1
            borderColor: button.selected ? BasicTheme.primaryColor : BasicTheme.borderColor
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
