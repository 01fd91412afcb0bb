import QtQuick
import Quorvel

// The leading mark of an expandable row: a filled box (a circle when the radius is half its
// side) holding a white "+", or a "−" while the row is open. The sign is a picture drawn at the
// device resolution, so both strokes hold at every canvas scale and under every renderer.
Item {
    id: mark
    property color color: BasicTheme.primaryColor
    property real radius: width / 2
    property bool minus: false
    implicitWidth: 18
    implicitHeight: 18

    RoundBox {
        anchors.fill: parent
        radius: mark.radius
        color: mark.color
    }
    Image {
        objectName: "expandSign"
        anchors.fill: parent
        source: mark.minus ? "qrc:/Quorvel/assets/icons/expand_minus.svg" : "qrc:/Quorvel/assets/icons/expand_plus.svg"
        sourceSize: Qt.size(Math.ceil(mark.width * KitShapes.canvasScale), Math.ceil(mark.height * KitShapes.canvasScale))
        smooth: true
    }
}
