import QtQuick
import Quorvel

// A soft drop shadow drawn behind a rounded box: stacked translucent outlines that spread
// outwards. Place it as a sibling under the box, with the same geometry.
Item {
    id: shadow
    property real radius: 0
    property color color: "#000000"
    // Opacity of the innermost ring; the outer rings fade to nothing.
    property real strength: 0.06
    property int spread: 8
    property real offsetY: 2

    Repeater {
        model: shadow.spread
        Rectangle {
            id: ring
            required property int index
            x: -ring.index - 1
            y: -ring.index - 1 + shadow.offsetY
            width: shadow.width + 2 * (ring.index + 1)
            height: shadow.height + 2 * (ring.index + 1)
            radius: shadow.radius + ring.index + 1
            color: "transparent"
            border.width: 1
            border.color: Qt.rgba(shadow.color.r, shadow.color.g, shadow.color.b,
                                  shadow.strength * (1 - ring.index / shadow.spread))
        }
    }
}
