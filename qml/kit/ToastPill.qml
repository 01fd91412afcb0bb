import QtQuick
import Quorvel

// The toast of ToastManager: a fully rounded pill 30 high, one line of white text.
Item {
    id: pill
    property string message
    height: 30
    width: label.implicitWidth + 40
    RoundBox {
        anchors.fill: parent
        radius: 15
        color: Qt.rgba(0, 0, 0, 0.7)
    }
    Text {
        id: label
        anchors.centerIn: parent
        text: pill.message
        textFormat: Text.PlainText
        maximumLineCount: 1
        color: "white"
        font.pixelSize: 14
    }
}
