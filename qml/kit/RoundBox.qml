import QtQuick
import QtQuick.Shapes
import Quorvel

// A rounded box (fill and outline) whose corners and edges come out whole and smooth under
// every renderer. The software renderer draws a scaled Rectangle's rounded corners from a cached
// piece and leaves gaps and notches in them, but smooths a path: there the box is drawn as a
// path. The GL renderer smooths a path only when multisampled, but a Rectangle's rounded edges
// itself: there the path is left empty and a Rectangle draws the box. Under the software
// renderer a path wholly outside its clip would be drawn unclipped (over what lies beyond a
// scrolled view), so the box hides itself while it is out.
Shape {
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
    // Drawn as a path: under the software renderer (known once the box is in a window).
    readonly property bool paths: GraphicsInfo.api === GraphicsInfo.Software
    antialiasing: true
    visible: clipWatch.inside
    transform: Translate { x: snap.dx; y: snap.dy }
    PixelSnap {
        id: snap
        target: box
        lineUnits: Math.max(box.borderWidth, 0)
    }
    ClipWatch {
        id: clipWatch
        target: box
    }
    Rectangle {
        visible: !box.paths
        width: box.w
        height: box.h
        radius: Math.max(0, Math.min(box.radius, box.w / 2, box.h / 2))
        color: box.color
        border.width: box.lineWidth
        border.color: box.borderWidth > 0 ? box.borderColor : "transparent"
        antialiasing: true
    }
    ShapePath {
        fillColor: box.paths ? box.color : "transparent"
        strokeColor: box.paths && box.borderWidth > 0 ? box.borderColor : "transparent"
        strokeWidth: box.paths && box.lineWidth > 0 ? box.lineWidth : -1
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
