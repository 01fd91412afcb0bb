import QtQuick
import QtQuick.Window
import Quorvel

// The design canvas: 1200 design units wide, scaled by window width / 1200, as tall as the
// window allows. Children are laid out in design units.
Item {
    id: viewport
    anchors.fill: parent
    default property alias content: canvas.data
    readonly property real factor: width / 1200
    readonly property alias canvas: canvas

    Binding {
        target: KitShapes
        property: "canvasScale"
        value: viewport.factor * Screen.devicePixelRatio
        when: viewport.factor > 0
    }

    Item {
        id: canvas
        width: 1200
        height: viewport.factor > 0 ? viewport.height / viewport.factor : viewport.height
        scale: viewport.factor
        transformOrigin: Item.TopLeft
    }
}
