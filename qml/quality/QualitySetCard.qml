import QtQuick
import Quorvel

// One high-frequency set: chip, title, progress, accuracy, and its buttons by state.
Rectangle {
    id: card
    required property int index
    required property string title
    required property string label
    required property real progress
    required property string countText
    required property string accuracyText
    required property int stage
    required property string practiseLabel
    signal practise()
    signal report()

    objectName: "qualityCard" + index
    height: 112
    radius: 12
    color: "transparent"

    RoundBox {
        anchors.fill: parent
        radius: 12
        color: "white"
        borderWidth: 1
        borderColor: "#EEF0F4"
    }
    Column {
        x: 24
        anchors.verticalCenter: parent.verticalCenter
        // Room for both buttons, so every card's bar has the same length.
        width: parent.width - 24 - 212 - 48
        spacing: 10
        Row {
            spacing: 10
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: chipText.implicitWidth + 16
                height: 22
                radius: 4
                color: BasicTheme.primaryBgColor
                Text {
                    id: chipText
                    anchors.centerIn: parent
                    text: card.label
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: BasicTheme.primaryColor
                }
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: card.title
                textFormat: Text.PlainText
                font.pixelSize: 16
                font.bold: true
                color: BasicTheme.basicTextColor
            }
        }
        Rectangle {
            width: parent.width
            height: 8
            radius: 4
            color: "#EEF0F4"
            Rectangle {
                objectName: "progressFill"
                width: parent.width * card.progress
                height: parent.height
                radius: 4
                color: BasicTheme.primaryColor
            }
        }
        Row {
            spacing: 24
            Text {
                objectName: "countText"
                text: card.countText
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: BasicTheme.descTextColor
            }
            Text {
                objectName: "accuracyText"
                text: card.accuracyText
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: BasicTheme.descTextColor
            }
        }
    }
    Row {
        id: buttons
        anchors.right: parent.right
        anchors.rightMargin: 24
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12
        GuestButton {
            objectName: "reportButton"
            visible: card.stage === 2
            fixedWidth: 100
            text: "查看报告"
            labelColor: BasicTheme.primaryColor
            onTapped: card.report()
        }
        PrimaryButton {
            objectName: "practiseButton"
            fixedWidth: 100
            text: card.practiseLabel
            onTapped: card.practise()
        }
    }
}
