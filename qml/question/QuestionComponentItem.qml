import QtQuick
import Quorvel

// One item of an answer card: a circle 40 across with the question's number; colours come
// from the card's model (they carry the state of the answer), the active item has a 1-pixel
// border in the number's colour.
Item {
    id: item
    property string number
    property color circleColor: BasicTheme.basicBgColor
    property color numberColor: BasicTheme.basicColor
    property bool active: false
    signal tapped()

    implicitWidth: 40
    implicitHeight: 40

    RoundBox {
        anchors.fill: parent
        radius: 20
        color: item.circleColor
        borderWidth: item.active ? 1 : 0
        borderColor: item.numberColor
        // The hardware renderers draw a path's thin outline unsmoothed (dotted around a
        // circle); the ring of the active item is drawn multisampled there.
        layer.enabled: item.active && GraphicsInfo.api !== GraphicsInfo.Software
        layer.samples: 4
        layer.textureSize: Qt.size(Math.ceil(width * KitShapes.canvasScale), Math.ceil(height * KitShapes.canvasScale))
    }
    Text {
        anchors.centerIn: parent
        text: item.number
        textFormat: Text.PlainText
        font.pixelSize: 14
        color: item.numberColor
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: item.tapped()
    }
}
