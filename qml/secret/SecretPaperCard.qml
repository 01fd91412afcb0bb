import QtQuick
import Quorvel

// One mock paper: name, difficulty, participants, best score and "开始考试". A locked card
// covers everything below the name with a frosted panel that takes every pointer event.
Rectangle {
    id: card
    property string name
    property int level
    property var participants
    property string scoreText
    property bool locked: false
    signal start()

    width: 300
    height: 212
    radius: 12
    gradient: Gradient {
        GradientStop { position: 0.0; color: "#EAF2FF" }
        GradientStop { position: 0.55; color: "#FFFFFF" }
    }
    RoundBox {
        anchors.fill: parent
        radius: 12
        borderWidth: 1
        borderColor: "#E3ECFF"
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
    Item {
        id: body
        x: 0
        y: 72
        width: parent.width
        height: parent.height - 72
        Column {
            x: 20
            y: 4
            spacing: 8
            Row {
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
                text: card.participants + "人做过"
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: BasicTheme.descTextColor
            }
            Text {
                objectName: "scoreText"
                visible: card.scoreText !== ""
                text: card.scoreText
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: BasicTheme.errorColor
            }
        }
        PrimaryButton {
            objectName: "startButton"
            x: 20
            y: body.height - height - 18
            fixedWidth: card.width - 40
            text: "开始考试"
            color: card.locked ? "#E8E8E8" : BasicTheme.primaryColor
            onTapped: card.start()
        }
    }
    // The frosted panel: a coarse copy of what lies under it, washed with white.
    Item {
        id: lockPanel
        objectName: "lockPanel"
        visible: card.locked
        anchors.fill: body
        clip: true
        ShaderEffectSource {
            anchors.fill: parent
            sourceItem: body
            textureSize: Qt.size(Math.max(1, body.width / 10), Math.max(1, body.height / 10))
            smooth: true
            live: true
            hideSource: card.locked
        }
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: "#C8FFFFFF"
        }
        Column {
            anchors.centerIn: parent
            spacing: 10
            SecretLockIcon {
                anchors.horizontalCenter: parent.horizontalCenter
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "密卷开启时间：考前两月开启"
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: BasicTheme.basicTextColor
            }
        }
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.AllButtons
            onWheel: (wheel) => { wheel.accepted = false }
        }
    }
}
