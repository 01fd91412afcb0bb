import QtQuick
import Quorvel

// The frame of every page but the sign-in page: header across the top, side bar on the left,
// the page's content in the rest (16 in from every side, top centre), the avatar with its
// sign-out menu at the top right.
Rectangle {
    id: frame
    default property alias content: contentArea.data
    color: BasicTheme.pageBgColor

    BasicSlider {
        id: slider
        x: 0
        y: 70
        width: 84
        height: frame.height - 70
    }
    Item {
        id: contentArea
        x: 84 + 16
        y: 70 + 16
        width: frame.width - 84 - 32
        height: frame.height - 70 - 32
    }
    // The header is drawn after the side bar so its shadow falls over it.
    BasicHeader {
        id: header
        x: 0
        y: 0
        width: frame.width
        height: 70
    }

    // The avatar: a hover region holding the picture and, while hovered, the menu under it.
    HoverBuilder {
        id: avatarRegion
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.rightMargin: 35
        width: Math.max(avatarBox.width, menu.visible ? menu.width : 0)
        height: avatarBox.height + (menu.visible ? menu.height : 0)

        Item {
            id: avatarBox
            anchors.right: parent.right
            width: 40
            height: 70
            Item {
                anchors.verticalCenter: parent.verticalCenter
                width: 40
                height: 40
                Rectangle {
                    anchors.fill: parent
                    radius: 20
                    color: BasicTheme.primaryBgColor
                }
                // An address that cannot be loaded leaves the circle empty.
                Image {
                    anchors.fill: parent
                    source: PageFrame.avatarUrl
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                    sourceSize: Qt.size(120, 120)
                    visible: status === Image.Ready
                }
                CornerMask {
                    anchors.fill: parent
                    color: "white"
                }
            }
        }
        DropDownMenu {
            id: menu
            anchors.right: parent.right
            anchors.top: avatarBox.bottom
            anchors.topMargin: -8
            visible: avatarRegion.hovered
        }
    }
}
