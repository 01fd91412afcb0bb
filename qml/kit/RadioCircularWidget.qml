import QtQuick
import Quorvel

// A radio circle with its label; reacts to nothing itself (wrap it in a tap area).
Row {
    id: radio
    property bool selected: false
    property string label
    property real fontSize: 14
    property real size: 20
    property color color: "#505363"
    property color borderColor: "#B5BCC9"
    property color activeColor: BasicTheme.primaryColor
    property color activeTextColor: BasicTheme.primaryColor

    spacing: 8

    RoundBox {
        anchors.verticalCenter: parent.verticalCenter
        width: radio.size
        height: radio.size
        radius: radio.size / 2
        color: "transparent"
        borderWidth: 1
        borderColor: radio.selected ? radio.activeColor : radio.borderColor
        Rectangle {
            anchors.centerIn: parent
            visible: radio.selected
            width: radio.size / 2
            height: radio.size / 2
            radius: radio.size / 4
            color: radio.activeColor
        }
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: radio.label
        textFormat: Text.PlainText
        font.pixelSize: radio.fontSize
        color: radio.selected ? radio.activeTextColor : radio.color
    }
}
