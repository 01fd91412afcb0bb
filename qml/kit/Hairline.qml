import QtQuick
import Quorvel

// A thin separating line: one design unit drawn on whole device pixels, never thinner than one,
// at every canvas scale. Horizontal unless `vertical`; the other side follows the layout.
Rectangle {
    property bool vertical: false
    implicitWidth: vertical ? KitShapes.hairline : 0
    implicitHeight: vertical ? 0 : KitShapes.hairline
    width: implicitWidth
    height: implicitHeight
    // Without smoothing the edges fall on pixel boundaries under every renderer.
    antialiasing: false
    color: BasicTheme.borderColor
}
