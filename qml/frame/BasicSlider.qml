import QtQuick
import Quorvel

// The side bar: a white column with the home entry, always drawn active.
Rectangle {
    id: bar
    color: "white"
    implicitWidth: 84

    Hairline {
        vertical: true
        anchors.right: parent.right
        height: parent.height
        color: BasicTheme.borderColor
    }

    Item {
        id: home
        x: (84 - 68) / 2
        y: 24
        width: 68
        height: 68
        Rectangle {
            anchors.fill: parent
            radius: 8
            color: homeMouse.containsMouse ? "#F2F6FF" : "transparent"
        }
        Column {
            anchors.centerIn: parent
            spacing: 6
            Image {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 20
                height: 20
                sourceSize: Qt.size(80, 80)
                source: "qrc:/Quorvel/assets/image/slider_icon_1.png"
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "首页"
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: "#1478FF"
            }
        }
        MouseArea {
            id: homeMouse
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: PageFrame.home()
        }
    }
}
