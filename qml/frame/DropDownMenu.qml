import QtQuick
import Quorvel

// The avatar menu: a small white card with one entry, "退出登陆".
Item {
    id: menu
    width: 110
    height: Math.max(40, entries.height) + 12

    SoftShadow {
        x: card.x
        y: card.y
        width: card.width
        height: card.height
        radius: card.radius
        strength: 0.07
        spread: 6
    }
    Rectangle {
        id: card
        y: 6
        width: parent.width
        height: Math.max(40, entries.height)
        radius: 8
        color: "white"

        Column {
            id: entries
            width: parent.width
            Item {
                id: logoutEntry
                width: parent.width
                height: 40
                Rectangle {
                    anchors.fill: parent
                    anchors.margins: 4
                    radius: 6
                    color: Qt.rgba(0, 0, 0, 0.04)
                    visible: logoutMouse.containsMouse
                }
                Row {
                    anchors.centerIn: parent
                    spacing: 6
                    Image {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 14
                        height: 14
                        sourceSize: Qt.size(42, 42)
                        source: KitShapes.tint("assets/icons/logout.svg", BasicTheme.basicTextColor)
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "退出登陆"
                        textFormat: Text.PlainText
                        font.pixelSize: 14
                        color: BasicTheme.basicTextColor
                    }
                }
                MouseArea {
                    id: logoutMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: PageFrame.logout()
                }
            }
        }
    }
}
