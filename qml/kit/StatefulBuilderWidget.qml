import QtQuick
import Quorvel

// A piece of a view with its own rebuild: children bind to revision, and rebuild() makes
// them read their values again.
Item {
    id: builder
    property int revision: 0
    function rebuild() { revision += 1 }
    implicitWidth: childrenRect.width
    implicitHeight: childrenRect.height
}
