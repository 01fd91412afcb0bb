import QtQuick
import Quorvel

// The loading indicator: a dark rounded box with the spinner above the message.
Item {
    id: box
    property string message
    implicitWidth: Math.max(113, column.implicitWidth + 40)
    implicitHeight: column.implicitHeight + 40
    RoundBox {
        anchors.fill: parent
        radius: 8
        color: Qt.rgba(0, 0, 0, 0.8)
    }

    Column {
        id: column
        anchors.centerIn: parent
        spacing: 12
        LoadingSpinner {
            anchors.horizontalCenter: parent.horizontalCenter
            strokeWidth: 1
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: box.message
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            color: "white"
            font.pixelSize: 12
            lineHeight: 1.3
        }
    }
}
