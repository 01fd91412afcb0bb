import QtQuick
import Quorvel

// A one-line label: as wide as its text, primary colour on the primary background.
Rectangle {
    id: tag
    property string text
    implicitWidth: label.implicitWidth + 12
    implicitHeight: label.implicitHeight + 4
    color: BasicTheme.primaryBgColor
    border.width: 0.5
    border.color: BasicTheme.primaryColor
    radius: 2

    Text {
        id: label
        anchors.centerIn: parent
        text: tag.text
        textFormat: Text.PlainText
        font.pixelSize: 12
        color: BasicTheme.primaryColor
    }
}
