import QtQuick

// A vertically scrolling, centred, wrapping grid of equally sized cards.
Flickable {
    id: grid
    property alias model: repeater.model
    property alias delegate: repeater.delegate
    property real cardWidth: 320
    property real spacing: 20
    readonly property int columns: Math.max(1, Math.floor((width + spacing) / (cardWidth + spacing)))

    contentHeight: flow.height + 20
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    Flow {
        id: flow
        y: 0
        width: grid.columns * grid.cardWidth + (grid.columns - 1) * grid.spacing
        x: Math.max(0, (grid.width - width) / 2)
        spacing: grid.spacing
        Repeater {
            id: repeater
        }
    }
}
