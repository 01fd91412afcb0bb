import QtQuick
import Quorvel

// The tile that adds a picture: 112 x 112 with a plus.
Rectangle {
    id: tile
    signal tapped()
    width: 112
    height: 112
    radius: 4
    color: "transparent"

    RoundBox {
        anchors.fill: parent
        radius: 4
        color: mouse.containsMouse ? BasicTheme.primaryBgColor : BasicTheme.basicBgColor
        borderWidth: 1
        borderColor: mouse.containsMouse ? BasicTheme.primaryColor : "#DCDFE6"
    }
    Rectangle { anchors.centerIn: parent; width: 32; height: 2; radius: 1; color: BasicTheme.descTextColor }
    Rectangle { anchors.centerIn: parent; width: 2; height: 32; radius: 1; color: BasicTheme.descTextColor }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: tile.tapped()
    }
}
