import QtQuick
import Quorvel

// A mouse-tracking region: hovered is true while the pointer is over it. Whatever its children
// add (a menu under an avatar, say) is inside the region as long as it lies within its bounds.
Item {
    id: region
    readonly property bool hovered: handler.hovered
    implicitWidth: childrenRect.width
    implicitHeight: childrenRect.height
    HoverHandler {
        id: handler
    }
}
