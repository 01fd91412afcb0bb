import QtQuick
import Quorvel

// One picked picture, 112 x 112, with its remove button (a white cross on red) at the top right.
Item {
    id: tile
    property url source
    signal removeRequested()
    width: 112
    height: 112

    Rectangle {
        anchors.fill: parent
        radius: 4
        color: "transparent"
        clip: true
        RoundBox {
            anchors.fill: parent
            radius: 4
            color: BasicTheme.basicBgColor
            borderWidth: 1
            borderColor: BasicTheme.borderColor
        }
        Image {
            anchors.fill: parent
            anchors.margins: 1
            source: tile.source
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
            sourceSize: Qt.size(336, 336)
        }
    }
    Rectangle {
        objectName: "removePicture"
        width: 20
        height: 20
        radius: 10
        color: BasicTheme.errorColor
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.rightMargin: -6
        anchors.topMargin: -6
        Rectangle { anchors.centerIn: parent; width: 10; height: 2; radius: 1; color: "white"; rotation: 45 }
        Rectangle { anchors.centerIn: parent; width: 10; height: 2; radius: 1; color: "white"; rotation: -45 }
        MouseArea {
            anchors.fill: parent
            anchors.margins: -4
            cursorShape: Qt.PointingHandCursor
            onClicked: tile.removeRequested()
        }
    }
}
