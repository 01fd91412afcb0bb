import QtQuick
import Quorvel

// One past paper: name, difficulty, participants, practise and exam buttons.
Rectangle {
    id: card
    required property int index
    required property string name
    required property int level
    required property var participants
    required property string practiseLabel
    required property string lastScore
    signal practise()
    signal exam()

    objectName: "ztiCard" + index
    width: 320
    height: 180
    radius: 12
    color: "transparent"

    RoundBox {
        anchors.fill: parent
        radius: 12
        color: "white"
        borderWidth: 1
        borderColor: "#EEF0F4"
    }
    Text {
        id: title
        x: 20
        y: 14
        width: parent.width - 40
        height: 54
        verticalAlignment: Text.AlignVCenter
        text: card.name
        textFormat: Text.PlainText
        font.pixelSize: 16
        font.bold: true
        color: BasicTheme.basicTextColor
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
    }
    Row {
        id: levelRow
        x: 20
        y: 76
        spacing: 6
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "难度"
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: "#FFAE01"
        }
        StartScoreWidget {
            anchors.verticalCenter: parent.verticalCenter
            value: card.level
            starSize: 14
        }
    }
    Text {
        anchors.right: parent.right
        anchors.rightMargin: 20
        anchors.verticalCenter: levelRow.verticalCenter
        text: card.participants + "人做过"
        textFormat: Text.PlainText
        font.pixelSize: 13
        color: BasicTheme.descTextColor
    }
    Text {
        objectName: "lastScore"
        x: 20
        y: 98
        visible: card.lastScore !== ""
        text: "上次考试成绩 " + card.lastScore + "分"
        textFormat: Text.PlainText
        font.pixelSize: 12
        color: BasicTheme.descTextColor
    }
    Hairline {
        x: 20
        y: 122
        width: parent.width - 40
        color: "#EEF0F4"
    }
    Row {
        x: 20
        y: 134
        spacing: 12
        PrimaryButton {
            objectName: "practiseButton"
            fixedWidth: (card.width - 40 - 12) / 2
            text: card.practiseLabel
            color: "#F2F4F7"
            labelColor: BasicTheme.basicTextColor
            onTapped: card.practise()
        }
        PrimaryButton {
            objectName: "examButton"
            fixedWidth: (card.width - 40 - 12) / 2
            text: "考试模式"
            onTapped: card.exam()
        }
    }
}
