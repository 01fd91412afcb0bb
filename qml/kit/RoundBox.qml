import QtQuick
import QtQuick.Shapes
import Quorvel

// A rounded box (fill and outline) whose corners and edges come out whole and smooth under
// every renderer. The GL renderer smooths a Rectangle's rounded edges itself, but a path only
// when multisampled, so there the box is a Rectangle. The software renderer draws a scaled
// Rectangle's rounded corners from a cached piece and leaves gaps and notches in them, so there
// the box is a path; under that renderer a path wholly outside its clip would be drawn
// unclipped (over what lies beyond a scrolled view), so the path hides itself while it is out.
Item {
    id: box
    property color color: "transparent"
    property color borderColor: "transparent"
    property real borderWidth: 0
    property real radius: 0
    // The outline on whole device pixels, one at least, so that it neither fades nor breaks:
    // its width rounded, the box moved onto a pixel boundary.
    readonly property real lineWidth: borderWidth > 0 ? snap.lineWidth : 0
    readonly property real inset: lineWidth / 2
    // The box as drawn: its size rounded to whole device pixels.
    readonly property real w: snap.boxWidth
    readonly property real h: snap.boxHeight
    readonly property real r: Math.max(0, Math.min(radius - inset, w / 2 - inset, h / 2 - inset))
    transform: Translate { x: snap.dx; y: snap.dy }
    PixelSnap {
        id: snap
        target: box
        lineUnits: Math.max(box.borderWidth, 0)
    }
    Loader {
        sourceComponent: KitShapes.pathBoxes ? pathBox : plainBox
    }
    Component {
        id: plainBox
        Rectangle {
            width: box.w
            height: box.h
            radius: Math.max(0, Math.min(box.radius, box.w / 2, box.h / 2))
            color: box.color
            border.width: box.lineWidth
            border.color: box.borderWidth > 0 ? box.borderColor : "transparent"
            antialiasing: true
        }
    }
    Component {
        id: pathBox
        Shape {
            id: shape
            width: box.w
            height: box.h
            antialiasing: true
            visible: clipWatch.inside
            ClipWatch {
                id: clipWatch
                target: shape
            }
            ShapePath {
                fillColor: box.color
                strokeColor: box.borderWidth > 0 ? box.borderColor : "transparent"
                strokeWidth: box.lineWidth > 0 ? box.lineWidth : -1
                startX: box.inset + box.r; startY: box.inset
                PathLine { x: box.w - box.inset - box.r; y: box.inset }
                PathArc { x: box.w - box.inset; y: box.inset + box.r; radiusX: box.r; radiusY: box.r }
                PathLine { x: box.w - box.inset; y: box.h - box.inset - box.r }
                PathArc { x: box.w - box.inset - box.r; y: box.h - box.inset; radiusX: box.r; radiusY: box.r }
                PathLine { x: box.inset + box.r; y: box.h - box.inset }
                PathArc { x: box.inset; y: box.h - box.inset - box.r; radiusX: box.r; radiusY: box.r }
                PathLine { x: box.inset; y: box.inset + box.r }
                PathArc { x: box.inset + box.r; y: box.inset; radiusX: box.r; radiusY: box.r }
            }
        }
    }
}
