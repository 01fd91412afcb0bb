import QtQuick
import Quorvel

// The exam-paused notice: a white card with "考试已暂停" and "继续考试"; its picture sits centred
// over the card's top edge. "继续考试" closes it (the page then starts the clock again).
Item {
    id: dialog
    objectName: "ztiPausedDialog"
    property string dialogTag
    property int dialogId

    implicitWidth: 320
    implicitHeight: 230

    Rectangle {
        id: card
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 190
        radius: 12
        color: "transparent"
        RoundBox {
            anchors.fill: parent
            radius: 12
            color: "white"
        }

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 62
            text: "考试已暂停"
            textFormat: Text.PlainText
            font.pixelSize: 20
            font.bold: true
            color: BasicTheme.basicTextColor
        }
        PrimaryButton {
            objectName: "resumeExamButton"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 24
            fixedWidth: 200
            implicitHeight: 40
            borderRadius: 20
            fontSize: 16
            text: "继续考试"
            onTapped: OverlayManager.closeDialogById(dialog.dialogId, false)
        }
    }

    // The picture over the top edge: a clock face paused.
    Rectangle {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.verticalCenter: card.top
        width: 84
        height: 84
        radius: 42
        color: "transparent"
        RoundBox {
            anchors.fill: parent
            radius: 42
            color: BasicTheme.primaryBgColor
            borderWidth: 4
            borderColor: "white"
        }
        Rectangle {
            anchors.centerIn: parent
            width: 56
            height: 56
            radius: 28
            color: BasicTheme.primaryColor
            Row {
                anchors.centerIn: parent
                spacing: 8
                Rectangle { width: 7; height: 22; radius: 2; color: "white" }
                Rectangle { width: 7; height: 22; radius: 2; color: "white" }
            }
        }
    }
}
