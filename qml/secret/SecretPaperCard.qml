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
    // The frosted panel: what lies under it blurred, washed with white. Under the GL renderer the
    // blur is a chain of copies, each half the size of the one before it down to an eighth and
    // back up to a half, every one smoothed from the last: halving averages each 2 x 2 block, so
    // no stroke or glyph edge of the card survives as a speck (as it does in one coarse copy
    // there), and the way back up spreads the blocks smoothly. The software renderer draws no
    // copy of a copy; there one coarse copy, which it smooths as it shrinks, is the blur.
    Item {
        id: lockPanel
        objectName: "lockPanel"
        visible: card.locked
        anchors.fill: body
        clip: true
        readonly property bool chain: GraphicsInfo.api !== GraphicsInfo.Software
        ShaderEffectSource {
            id: blurHalf
            objectName: "blurHalf"
            anchors.fill: parent
            sourceItem: body
            textureSize: KitShapes.blurCopySize(body.width, body.height, KitShapes.canvasScale, lockPanel.chain ? 2 : 10)
            smooth: true
            hideSource: card.locked
        }
        ShaderEffectSource {
            id: blurQuarter
            objectName: "blurQuarter"
            anchors.fill: parent
            visible: lockPanel.chain
            sourceItem: lockPanel.chain ? blurHalf : null
            textureSize: KitShapes.blurCopySize(body.width, body.height, KitShapes.canvasScale, 4)
            smooth: true
            hideSource: true
        }
        ShaderEffectSource {
            id: blurEighth
            objectName: "blurEighth"
            anchors.fill: parent
            visible: lockPanel.chain
            sourceItem: lockPanel.chain ? blurQuarter : null
            textureSize: KitShapes.blurCopySize(body.width, body.height, KitShapes.canvasScale, 8)
            smooth: true
            hideSource: true
        }
        ShaderEffectSource {
            id: blurBackQuarter
            objectName: "blurBackQuarter"
            anchors.fill: parent
            visible: lockPanel.chain
            sourceItem: lockPanel.chain ? blurEighth : null
            textureSize: KitShapes.blurCopySize(body.width, body.height, KitShapes.canvasScale, 4)
            smooth: true
            hideSource: true
        }
        ShaderEffectSource {
            id: blurBackHalf
            objectName: "blurBackHalf"
            anchors.fill: parent
            visible: lockPanel.chain
            sourceItem: lockPanel.chain ? blurBackQuarter : null
            textureSize: KitShapes.blurCopySize(body.width, body.height, KitShapes.canvasScale, 2)
            smooth: true
            hideSource: true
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
