import QtQuick
import Quorvel

// The percentage slider's thumb: a 44 x 30 pill in the brand colour with the value on it.
Rectangle {
    id: thumb
    property real value: 0
    property real thumbRadius: 15
    property real thumbHeight: 30
    property real thumbWidth: 44
    property color textColor: "white"
    property real fontSize: 14

    width: thumbWidth
    height: thumbHeight
    radius: thumbRadius
    color: BasicTheme.primaryColor

    Text {
        anchors.centerIn: parent
        text: KitShapes.thumbLabel(thumb.value)
        textFormat: Text.PlainText
        color: thumb.textColor
        font.pixelSize: thumb.fontSize
    }
}
