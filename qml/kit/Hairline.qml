import QtQuick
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
    // Drawn in device pixels, moved onto a pixel boundary.
    Rectangle {
        x: snap.dx
        y: snap.dy
        width: snap.pixelWidth
        height: snap.pixelHeight
        scale: snap.unit
        transformOrigin: Item.TopLeft
        // Without smoothing the edges fall on pixel boundaries under every renderer.
        antialiasing: false
        color: line.color
    }
}
