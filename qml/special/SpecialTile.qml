import QtQuick
import Quorvel

// One tile of the answer-state or question-type panel: its picture, the label and the count.
Item {
    id: tile
    property url icon
    property string label
    property string count
    signal tapped()

    Column {
        anchors.centerIn: parent
        spacing: 6
        Image {
            objectName: tile.objectName + ":icon"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 40
            height: 40
            source: tile.icon
            sourceSize: Qt.size(120, 120)
            opacity: mouse.containsMouse ? 0.85 : 1
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: tile.label
            textFormat: Text.PlainText
            font.pixelSize: 14
            color: BasicTheme.basicTextColor
        }
        Text {
            objectName: tile.objectName + ":count"
            anchors.horizontalCenter: parent.horizontalCenter
            text: tile.count
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: BasicTheme.descTextColor
        }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: tile.tapped()
    }
}
