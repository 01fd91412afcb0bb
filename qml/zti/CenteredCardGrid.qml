import QtQuick
import QtQuick.Controls
import Quorvel

// A vertically scrolling, centred, wrapping grid of equally sized cards.
Flickable {
    id: grid
    ScrollBar.vertical: PageScrollBar { id: scrollBar }
    property alias model: repeater.model
    property alias delegate: repeater.delegate
    property real cardWidth: 320
    property real spacing: 20
    // Room for the bar is kept whether or not it shows, so that the count of columns never
    // depends on whether the grid scrolls.
    readonly property int columns: Math.max(1, Math.floor((width - scrollBar.width - 4 + spacing) / (cardWidth + spacing)))
    // Columns actually filled: a short list is centred as a block of its own width.
    readonly property int usedColumns: Math.max(1, Math.min(columns, repeater.count))

    // The gap below the content only while it scrolls: content that fits scrolls not for the
    // gap alone.
    contentHeight: flow.height > height ? flow.height + 20 : height
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    Flow {
        id: flow
        y: 0
        width: grid.usedColumns * grid.cardWidth + (grid.usedColumns - 1) * grid.spacing
        x: Math.max(0, (grid.width - scrollBar.gutter - width) / 2)
        spacing: grid.spacing
        Repeater {
            id: repeater
        }
    }
}
