import QtQuick
import QtQuick.Controls
import Quorvel

// The top-error set of a category: its figures and start button, the explanation and the
// feedback link.
Flickable {
    id: view
    ScrollBar.vertical: PageScrollBar { id: scrollBar }
    property alias categoryId: widgetState.categoryId
    readonly property alias widgetState: widgetState

    // The gap below the content only while it scrolls: content that fits scrolls not for the
    // gap alone.
    contentHeight: column.height > height ? column.height + 24 : height
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    TopErrorWidgetState {
        id: widgetState
    }

    Column {
        id: column
        width: view.width - scrollBar.gutter
        spacing: 16

        // The set could not be read: the failure in place of its card.
        Rectangle {
            width: parent.width
            height: failure.height + 56
            radius: 16
            color: "white"
            visible: widgetState.loadFailed
            LoadFailedView {
                id: failure
                objectName: "topErrorLoadFailed"
                anchors.centerIn: parent
                text: widgetState.loadFailureText
                buttonText: widgetState.retryText
                onRetry: widgetState.retry()
            }
        }
        Rectangle {
            width: parent.width
            height: card.height + 56
            radius: 16
            color: "white"
            visible: !widgetState.loadFailed
            Column {
                id: card
                y: 28
                width: Math.min(parent.width - 48, 560)
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 20

                Text {
                    objectName: "topErrorTitle"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: widgetState.title
                    textFormat: Text.PlainText
                    font.pixelSize: 22
                    font.weight: Font.Bold
                    color: BasicTheme.basicTextColor
                }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 120
                    Column {
                        spacing: 6
                        Row {
                            anchors.horizontalCenter: parent.horizontalCenter
                            Text {
                                id: countText
                                objectName: "topErrorCount"
                                text: String(widgetState.questionCount)
                                font.pixelSize: 44
                                font.weight: Font.Bold
                                color: BasicTheme.primaryColor
                            }
                            Text {
                                anchors.baseline: countText.baseline
                                text: "道"
                                font.pixelSize: 16
                                color: BasicTheme.primaryColor
                            }
                        }
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: "错题总数"
                            font.pixelSize: 14
                            color: BasicTheme.descTextColor
                        }
                    }
                    Column {
                        spacing: 6
                        Row {
                            anchors.horizontalCenter: parent.horizontalCenter
                            Text {
                                id: rateText
                                objectName: "topErrorRate"
                                text: String(widgetState.errorRate)
                                font.pixelSize: 44
                                font.weight: Font.Bold
                                color: BasicTheme.errorColor
                            }
                            Text {
                                anchors.baseline: rateText.baseline
                                text: "%"
                                font.pixelSize: 16
                                color: BasicTheme.errorColor
                            }
                        }
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: "我的错误率"
                            font.pixelSize: 14
                            color: BasicTheme.descTextColor
                        }
                    }
                }
                Hairline {
                    width: parent.width
                    color: BasicTheme.borderColor
                }
                Text {
                    objectName: "topErrorAnswered"
                    text: "已答数量：" + widgetState.answeredCount + "道"
                    font.pixelSize: 15
                    color: BasicTheme.basicTextColor
                }
                Item {
                    width: parent.width
                    height: timeText.implicitHeight
                    Text {
                        id: timeText
                        objectName: "topErrorTime"
                        text: "题集更新时间：" + widgetState.createdAtText
                        textFormat: Text.PlainText
                        font.pixelSize: 15
                        color: BasicTheme.basicTextColor
                    }
                    Text {
                        objectName: "topErrorUpdate"
                        anchors.right: parent.right
                        text: "更新 >"
                        font.pixelSize: 15
                        color: BasicTheme.primaryColor
                        MouseArea {
                            anchors.fill: parent
                            anchors.margins: -6
                            cursorShape: Qt.PointingHandCursor
                            onClicked: widgetState.update()
                        }
                    }
                }
                PrimaryButton {
                    objectName: "topErrorButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    fixedWidth: 260
                    implicitHeight: 44
                    fontSize: 16
                    borderRadius: 22
                    text: widgetState.buttonText
                    onTapped: widgetState.practise()
                }
            }
        }

        Column {
            width: parent.width
            spacing: 10
            Text {
                text: "题集说明"
                font.pixelSize: 17
                font.weight: Font.Medium
                color: BasicTheme.basicTextColor
            }
            Text {
                width: parent.width
                wrapMode: Text.WordWrap
                text: "基于大数据分析，对全站考友的答题记录进行分析，并将答错频次很高的题进行整合"
                font.pixelSize: 14
                lineHeight: 1.4
                color: BasicTheme.descTextColor
            }
        }

        Item {
            width: parent.width
            height: 40
            Row {
                anchors.centerIn: parent
                spacing: 6
                Image {
                    anchors.verticalCenter: parent.verticalCenter
                    source: "qrc:/Quorvel/assets/image/top_error_help_icon.svg"
                    width: 16; height: 16
                }
                Text {
                    objectName: "topErrorFeedback"
                    text: "问题反馈"
                    font.pixelSize: 14
                    color: BasicTheme.descTextColor
                    MouseArea {
                        anchors.fill: parent
                        anchors.margins: -6
                        cursorShape: Qt.PointingHandCursor
                        onClicked: widgetState.openFeedback()
                    }
                }
            }
        }
    }
}
