import QtQuick
import Quorvel

// The overlay's default toast look (toasts of the application bring their own pill): 60 high,
// fully rounded, its bottom 300 above the bottom of the window.
Item {
    id: toast
    property string message
    anchors.fill: parent

    Rectangle {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 300
        height: 60
        width: label.implicitWidth + 60
        radius: 30
        color: Qt.rgba(0, 0, 0, 0.7)
        Text {
            id: label
            anchors.centerIn: parent
            text: toast.message
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 13
        }
    }
}
