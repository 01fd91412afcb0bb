import QtQuick
import Quorvel

// A load that failed: its text and a button that loads again.
Column {
    id: failure
    property string text
    property string buttonText
    property color textColor: BasicTheme.basicTextColor
    signal retry()
    spacing: 12

    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        text: failure.text
        textFormat: Text.PlainText
        font.pixelSize: 14
        color: failure.textColor
    }
    PrimaryButton {
        objectName: "retryButton"
        anchors.horizontalCenter: parent.horizontalCenter
        text: failure.buttonText
        onTapped: failure.retry()
    }
}
