import QtQuick
import Quorvel

// The summary card: the gauge, the time used and the four counts, over the card picture.
Rectangle {
    id: card
    required property QuestionResultPageState result
    radius: 12
    color: "white"
    implicitHeight: body.implicitHeight + 48

    Image {
        anchors.fill: parent
        source: "qrc:/Quorvel/assets/image/question_result_bg.webp"
        fillMode: Image.Stretch
        smooth: true
    }
    CornerMask {
        anchors.fill: parent
        radius: card.radius
        color: BasicTheme.pageBgColor
    }

    Column {
        id: body
        anchors.top: parent.top
        anchors.topMargin: 24
        width: parent.width
        spacing: 16

        ResultScoreGauge {
            objectName: "resultGauge"
            anchors.horizontalCenter: parent.horizontalCenter
            value: card.result.gaugeValue
            centreText: card.result.centreText
            caption: card.result.caption
        }

        Row {
            objectName: "usedTime"
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 0
            Image {
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
                sourceSize.width: 48
                sourceSize.height: 48
                source: "qrc:/Quorvel/assets/image/icon_clock.png"
            }
            Item { width: 6; height: 1 }
            // Only the two whole numbers of the run go into the markup.
            Text {
                objectName: "usedTimeText"
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.StyledText
                text: "总用时:<font color='" + BasicTheme.primaryColor + "'>" + card.result.usedMinutes
                      + "</font>分<font color='" + BasicTheme.primaryColor + "'>" + card.result.usedSeconds + "</font>秒"
                font.pixelSize: 14
                color: BasicTheme.basicTextColor
            }
        }

        Row {
            width: parent.width
            Repeater {
                model: [
                    { name: "answeredCount", number: card.result.answeredCount, caption: "已答题数" },
                    { name: "rightCount", number: card.result.rightCount, caption: "答对题数" },
                    { name: "unansweredCount", number: card.result.unansweredCount, caption: "未答题数" },
                    { name: "wrongCount", number: card.result.wrongCount, caption: "" }
                ]
                delegate: Column {
                    id: cell
                    required property var modelData
                    required property int index
                    width: card.width / 4
                    spacing: 8
                    Row {
                        anchors.horizontalCenter: parent.horizontalCenter
                        Text {
                            objectName: cell.modelData.name
                            anchors.baseline: unit.baseline
                            text: cell.modelData.number
                            font.pixelSize: 30
                            font.bold: true
                            color: cell.index === 3 ? BasicTheme.errorColor : BasicTheme.basicTextColor
                        }
                        Text {
                            id: unit
                            text: " 题"
                            font.pixelSize: 14
                            color: BasicTheme.basicTextColor
                        }
                    }
                    Text {
                        visible: cell.index !== 3
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: cell.modelData.caption
                        font.pixelSize: 14
                        color: BasicTheme.descTextColor
                    }
                    PrimaryButton {
                        visible: cell.index === 3
                        objectName: cell.index === 3 ? "clearErrorsButton" : ""
                        anchors.horizontalCenter: parent.horizontalCenter
                        implicitHeight: 24
                        fontSize: 12
                        text: "清空错题"
                        onTapped: card.result.clearErrors()
                    }
                }
            }
        }
    }
}
