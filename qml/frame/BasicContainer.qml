import QtQuick
import Quorvel

// The white content card of the catalogue pages: the header picture behind a 110-high strip
// with the title at the left and the action at the right, then the content.
Item {
    id: container
    property string title
    // Asset of the header picture, e.g. "assets/image/container_img_1.png".
    property string image
    // Moves the header picture left (design units), where its drawing would otherwise run into
    // the action; the strip it leaves at the right shows the picture's last columns stretched.
    property real imageShift: 0
    property real padding: 0
    // The view at the right end of the title row.
    property alias action: actionHolder.data
    default property alias content: contentHolder.data

    SoftShadow {
        anchors.fill: card
        radius: card.radius
        strength: 0.05
        spread: 8
    }
    Rectangle {
        id: card
        anchors.fill: parent
        radius: 16
        color: "white"
        clip: true

        Image {
            id: picture
            x: -container.imageShift
            width: parent.width
            height: parent.width > 0 && implicitWidth > 0 ? implicitHeight * parent.width / implicitWidth : 0
            source: container.image === "" ? "" : "qrc:/Quorvel/" + container.image
            fillMode: Image.Stretch
            smooth: true
        }
        Image {
            visible: container.imageShift > 0 && picture.status === Image.Ready
            x: parent.width - container.imageShift
            width: container.imageShift
            height: picture.height
            source: visible ? picture.source : ""
            sourceClipRect: Qt.rect(picture.implicitWidth - 4, 0, 4, picture.implicitHeight)
            fillMode: Image.Stretch
            smooth: true
        }
        Item {
            id: strip
            x: 35
            width: parent.width - 70
            height: 110
            Text {
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                text: container.title
                textFormat: Text.PlainText
                font.pixelSize: 18
                font.weight: Font.Medium
                color: "white"
            }
            Item {
                id: actionHolder
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: childrenRect.width
                height: childrenRect.height
            }
        }
        Item {
            id: contentHolder
            x: container.padding
            y: 110 + container.padding
            width: parent.width - 2 * container.padding
            height: parent.height - 110 - 2 * container.padding
        }
        // The rounded corners over the picture (the renderer clips to the bounding box).
        CornerMask {
            anchors.fill: parent
            radius: 16
            color: BasicTheme.pageBgColor
        }
    }
}
