import QtQuick
import Quorvel

// The "继续上次" card: gauge, chapter name and time line, and the button; a tap anywhere on it
// continues, the close icon above its right end hides it.
Item {
    id: card
    property var chapter: null
    signal continueTapped()
    signal closeTapped()
    implicitHeight: 30 + 80

    Item {
        id: body
        objectName: "continueCard"
        y: 30
        width: parent.width
        height: 80
        // A path: the software renderer leaves light ticks in a scaled rectangle's round corners.
        RoundBox {
            anchors.fill: parent
            radius: 12
            color: Qt.rgba(0.0, 0.06, 0.16, 0.82)
        }

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: card.continueTapped()
        }
        LiquidGauge {
            id: gauge
            x: 20
            anchors.verticalCenter: parent.verticalCenter
            fill: card.chapter ? card.chapter.continueFill : 0
            text: (card.chapter ? card.chapter.continuePercent : 0) + "%"
        }
        Column {
            anchors.left: gauge.right
            anchors.leftMargin: 16
            anchors.right: button.left
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            Text {
                objectName: "continueName"
                width: parent.width
                text: card.chapter ? card.chapter.continueName : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: "white"
                font.pixelSize: 16
                font.weight: Font.Medium
            }
            Text {
                objectName: "continueLine"
                width: parent.width
                text: card.chapter ? card.chapter.continueLine : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: "#A0A8B4"
                font.pixelSize: 13
            }
        }
        PrimaryButton {
            id: button
            objectName: "continueButton"
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            height: 36
            text: "继续上次"
            onTapped: card.continueTapped()
        }
    }
    // The close control above the card's right end.
    Item {
        objectName: "continueClose"
        anchors.right: parent.right
        width: 24
        height: 24
        Image {
            anchors.fill: parent
            source: KitShapes.tint("assets/image/icon_close_circle.png", "#8A8F99")
            sourceSize: Qt.size(72, 72)
            fillMode: Image.PreserveAspectFit
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: card.closeTapped()
        }
    }
}
