import QtQuick
import Quorvel
import QtQuick.Shapes

// Paints the corners of its box outside a rounded shape in the colour of what lies behind,
// so that a square picture under it looks rounded (no effects needed, any renderer). The
// software renderer smooths the path itself; the GL renderer smooths a path only when it is
// multisampled, so there the mask is drawn into a multisampled layer of the box's size.
Shape {
    id: mask
    property color color: "white"
    property real radius: width / 2
    antialiasing: true
    layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
    layer.samples: 4
    layer.textureSize: Qt.size(Math.ceil(width * KitShapes.canvasScale), Math.ceil(height * KitShapes.canvasScale))
    ShapePath {
        fillColor: mask.color
        strokeColor: "transparent"
        fillRule: ShapePath.OddEvenFill
        startX: -1; startY: -1
        PathLine { x: mask.width + 1; y: -1 }
        PathLine { x: mask.width + 1; y: mask.height + 1 }
        PathLine { x: -1; y: mask.height + 1 }
        PathLine { x: -1; y: -1 }
        PathMove { x: mask.radius; y: 0 }
        PathLine { x: mask.width - mask.radius; y: 0 }
        PathArc { x: mask.width; y: mask.radius; radiusX: mask.radius; radiusY: mask.radius }
        PathLine { x: mask.width; y: mask.height - mask.radius }
        PathArc { x: mask.width - mask.radius; y: mask.height; radiusX: mask.radius; radiusY: mask.radius }
        PathLine { x: mask.radius; y: mask.height }
        PathArc { x: 0; y: mask.height - mask.radius; radiusX: mask.radius; radiusY: mask.radius }
        PathLine { x: 0; y: mask.radius }
        PathArc { x: mask.radius; y: 0; radiusX: mask.radius; radiusY: mask.radius }
    }
}
