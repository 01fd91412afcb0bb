import QtQuick
import Quorvel

// A one-line label: as wide as its text, primary colour on the primary background, with a thin
// outline in the primary colour (drawn as a path so that all four sides hold at every scale).
Item {
    id: tag
    property string text
    implicitWidth: label.implicitWidth + 12
    implicitHeight: label.implicitHeight + 4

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
