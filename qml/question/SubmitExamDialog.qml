import QtQuick
import Quorvel

// The hand-in confirmation: title, two centred lines, and the two text buttons under a thin
// rule: submit on the left closes with true, continue on the right with false.
Rectangle {
    id: dialog
    objectName: "submitExamDialog"
    property string dialogTag
    property int dialogId
    property string title
    property string firstLine
    property string secondLine
    property string submitText
    property string continueText

    implicitWidth: 375
    implicitHeight: column.implicitHeight
    radius: 12
    color: "transparent"

    RoundBox {
        anchors.fill: parent
        radius: 12
        color: "white"
        borderWidth: 1
        borderColor: BasicTheme.borderColor
    }
    Column {
        id: column
        width: parent.width

        Item {
            width: parent.width
            height: 56
            Text {
                anchors.centerIn: parent
                text: dialog.title
                textFormat: Text.PlainText
                font.pixelSize: 17
                font.bold: true
                color: BasicTheme.basicTextColor
            }
        }
        Column {
            width: parent.width
            spacing: 6
            bottomPadding: 24
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: dialog.firstLine
                textFormat: Text.PlainText
                font.pixelSize: 15
                color: BasicTheme.optionTextColor
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: dialog.secondLine
                textFormat: Text.PlainText
                font.pixelSize: 15
                color: BasicTheme.optionTextColor
            }
        }
        Hairline {
            width: parent.width
            color: BasicTheme.borderColor
        }
        Row {
            width: parent.width
            height: 50
            Repeater {
                model: [{ "label": dialog.submitText, "result": true, "name": "submitExamButton" },
                        { "label": dialog.continueText, "result": false, "name": "continueExamButton" }]
                delegate: Item {
                    required property var modelData
                    objectName: modelData.name
                    width: parent.width / 2
                    height: parent.height
                    Text {
                        anchors.centerIn: parent
                        text: modelData.label
                        textFormat: Text.PlainText
                        font.pixelSize: 16
                        color: modelData.result ? BasicTheme.basicTextColor : BasicTheme.primaryColor
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: OverlayManager.closeDialogById(dialog.dialogId, modelData.result)
                    }
                }
            }
        }
    }
}
