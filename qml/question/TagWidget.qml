import QtQuick
import Quorvel

// A one-line label: as wide as its text, primary colour on the primary background.
Rectangle {
    id: tag
    property string text
    implicitWidth: label.implicitWidth + 12
    implicitHeight: label.implicitHeight + 4
    color: "transparent"
    radius: 2

    RoundBox {
        anchors.fill: parent
        radius: 2
        color: BasicTheme.primaryBgColor
        borderWidth: 1
        borderColor: BasicTheme.primaryColor
    }
    Text {
        id: label
        anchors.centerIn: parent
        text: tag.text
        textFormat: Text.PlainText
        font.pixelSize: 12
        color: BasicTheme.primaryColor
    }
}
