import QtQuick
import Quorvel

// Option buttons, four to a row, the chosen one marked.
Grid {
    id: grid
    // [{"key", "label"}]
    property var options: []
    property var selectedKey
    signal chosen(var key)
    columns: 4
    columnSpacing: 12
    rowSpacing: 12
    readonly property real cellWidth: (width - 3 * columnSpacing) / 4

    Repeater {
        model: grid.options
        delegate: RadioCircularButton {
            required property var modelData
            objectName: "option:" + modelData.label
            width: grid.cellWidth
            text: modelData.label
            selected: modelData.key === grid.selectedKey
            onTapped: grid.chosen(modelData.key)
        }
    }
}
