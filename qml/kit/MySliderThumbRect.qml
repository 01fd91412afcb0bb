import QtQuick
import Quorvel

// The percentage slider's thumb: a 44 x 30 pill in the brand colour with the value on it. The
// pill is the kit's rounded box, whose caps come out round under every renderer.
Item {
    id: thumb
    property real value: 0
    property real thumbRadius: 15
    property real thumbHeight: 30
    property real thumbWidth: 44
    property color color: BasicTheme.primaryColor
    property color textColor: "white"
    property real fontSize: 14

    width: thumbWidth
    height: thumbHeight

    RoundBox {
        anchors.fill: parent
        radius: thumb.thumbRadius
        color: thumb.color
    }
    Text {
        anchors.centerIn: parent
        text: KitShapes.thumbLabel(thumb.value)
        textFormat: Text.PlainText
        color: thumb.textColor
        font.pixelSize: thumb.fontSize
    }
}
