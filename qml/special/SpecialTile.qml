import QtQuick
import Quorvel

// One tile of the answer-state or question-type panel: a round badge, the label and the count.
Item {
    id: tile
    property string badge
    property color badgeColor: BasicTheme.primaryColor
    property string label
    property string count
    signal tapped()

    Column {
        anchors.centerIn: parent
        spacing: 6
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 40; height: 40; radius: 20
            color: Qt.lighter(tile.badgeColor, 1.0)
            opacity: mouse.containsMouse ? 0.85 : 1
            Text {
                anchors.centerIn: parent
                text: tile.badge
                textFormat: Text.PlainText
                font.pixelSize: 17
                font.weight: Font.Medium
                color: "white"
            }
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
