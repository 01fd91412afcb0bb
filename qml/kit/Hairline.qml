import QtQuick
import QtQuick.Shapes
import Quorvel

// A thin separating line: one design unit drawn on whole device pixels, never thinner than one,
// at every canvas scale and wherever the layout puts it. Horizontal unless `vertical`; the
// other side follows the layout.
Item {
    id: line
    property bool vertical: false
    property color color: BasicTheme.borderColor
    implicitWidth: vertical ? snap.lineWidth : 0
    implicitHeight: vertical ? 0 : snap.lineWidth
    width: implicitWidth
    height: implicitHeight

    PixelSnap {
        id: snap
        target: line
    }
    ClipWatch {
        id: clipWatch
        target: line
    }
    // Drawn as a path of whole device pixels, moved onto a pixel boundary. A path, as the cards under
    // it are: the software renderer loses a filled rectangle drawn over a path.
    Shape {
        id: shape
        readonly property real w: snap.pixelWidth * snap.unit
        readonly property real h: snap.pixelHeight * snap.unit
        x: snap.dx
        y: snap.dy
        width: w
        height: h
        // Under that renderer a path wholly outside its clip would be drawn unclipped.
        visible: clipWatch.inside && snap.pixelWidth > 0 && snap.pixelHeight > 0
        // Without smoothing the edges fall on pixel boundaries under every renderer.
        antialiasing: false
        ShapePath {
            fillColor: line.color
            strokeWidth: -1
            strokeColor: "transparent"
            startX: 0; startY: 0
            PathLine { x: shape.w; y: 0 }
            PathLine { x: shape.w; y: shape.h }
            PathLine { x: 0; y: shape.h }
            PathLine { x: 0; y: 0 }
        }
    }
}
