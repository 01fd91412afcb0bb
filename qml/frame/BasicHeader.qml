import QtQuick
import Quorvel

// The white header bar: logo, title and slogan, the back button (only when the page can go
// back and is not the home page), the feedback link, and room for the avatar.
Item {
    id: header
    implicitHeight: 70

    // The soft shadow below the bar.
    Rectangle {
        y: header.height
        width: header.width
        height: 10
        gradient: Gradient {
            GradientStop { position: 0; color: "#0F0F2A5C" }
            GradientStop { position: 1; color: "#000F2A5C" }
        }
    }
    Rectangle {
        anchors.fill: parent
        color: "white"
    }

    Row {
        id: row
        x: 108
        y: 15
        height: 40
        spacing: 0

        Image {
            width: 40
            height: 40
            source: "qrc:/Quorvel/assets/image/logo_radius.png"
            sourceSize: Qt.size(120, 120)
            smooth: true
        }
        Item { width: 10; height: 1 }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            Text {
                text: "Quorvel"
                textFormat: Text.PlainText
                font.pixelSize: 16
                font.weight: Font.Medium
                color: BasicTheme.basicTextColor
            }
            Text {
                text: "建造行业职业资格备考题库"
                textFormat: Text.PlainText
                font.pixelSize: 10
                color: BasicTheme.descTextColor
            }
        }
        Item { width: 30; height: 1; visible: back.visible }
        Item {
            id: back
            visible: PageFrame.showBackButton
            anchors.verticalCenter: parent.verticalCenter
            width: 53
            height: 32
            readonly property bool hovered: backMouse.containsMouse
            RoundBox {
                anchors.fill: parent
                radius: 12
                color: back.hovered ? BasicTheme.primaryBgColor : "white"
                borderWidth: 1
                borderColor: back.hovered ? BasicTheme.primaryColor : "#B5BCC9"
            }
            Image {
                x: 8 + (back.width - 8 - 12) / 2 - 4
                anchors.verticalCenter: parent.verticalCenter
                width: 12
                height: 12
                sourceSize: Qt.size(36, 36)
                source: KitShapes.tint("assets/icons/back_arrow.svg",
                                       back.hovered ? BasicTheme.primaryColor : BasicTheme.basicTextColor)
            }
            MouseArea {
                id: backMouse
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: PageFrame.back()
            }
        }
    }

    Row {
        anchors.right: parent.right
        anchors.rightMargin: 35
        anchors.verticalCenter: parent.verticalCenter
        spacing: 0
        Text {
            id: feedback
            anchors.verticalCenter: parent.verticalCenter
            text: "用户反馈"
            textFormat: Text.PlainText
            font.pixelSize: 14
            color: feedbackMouse.containsMouse ? BasicTheme.primaryColor : BasicTheme.basicTextColor
            MouseArea {
                id: feedbackMouse
                anchors.fill: parent
                anchors.margins: -6
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: PageFrame.openFeedback()
            }
        }
        // Room for the avatar, which the frame draws above the header.
        Item { width: 40; height: 1 }
        Item { width: 40; height: 1 }
    }
}
