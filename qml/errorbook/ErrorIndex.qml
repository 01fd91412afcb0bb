import QtQuick
import QtQuick.Controls
import Quorvel

// The error book of one category: removal setting, counters and the distribution.
Flickable {
    id: view
    ScrollBar.vertical: PageScrollBar { id: scrollBar }
    property int categoryId: 0
    readonly property alias reviewState: errorState

    // The gap below the content only while it scrolls: content that fits scrolls not for the
    // gap alone.
    contentHeight: column.height > height ? column.height + 24 : height
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    ErrorIndexState {
        id: errorState
        categoryId: view.categoryId
    }

    Column {
        id: column
        width: view.width - scrollBar.gutter
        spacing: 16

        // "答对自动移除错题" and, while on, how many right answers remove a question.
        Rectangle {
            objectName: "removalCard"
            width: parent.width
            height: removal.height + 28
            radius: 10
            color: "transparent"
            RoundBox {
                anchors.fill: parent
                radius: 10
                color: "#F7F8FA"
            }
            Column {
                id: removal
                x: 20
                y: 14
                width: parent.width - 40
                spacing: 12
                Item {
                    width: parent.width
                    height: 28
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "答对自动移除错题"
                        textFormat: Text.PlainText
                        font.pixelSize: 15
                        color: BasicTheme.basicTextColor
                    }
                    Rectangle {
                        id: toggle
                        objectName: "successRemoveSwitch"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        width: 44
                        height: 24
                        radius: 12
                        color: errorState.successRemove ? BasicTheme.primaryColor : "#DCDFE6"
                        Rectangle {
                            x: errorState.successRemove ? parent.width - width - 2 : 2
                            anchors.verticalCenter: parent.verticalCenter
                            width: 20
                            height: 20
                            radius: 10
                            color: "white"
                            Behavior on x {
                                NumberAnimation { duration: 120 }
                            }
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: errorState.setSuccessRemove(!errorState.successRemove)
                        }
                    }
                }
                Row {
                    visible: errorState.successRemove
                    spacing: 16
                    RadioCircularButton {
                        objectName: "removeOnce"
                        text: "答对1次就移除"
                        selected: errorState.successRemoveNum === 1
                        onTapped: errorState.setSuccessRemoveNum(1)
                    }
                    RadioCircularButton {
                        objectName: "removeThrice"
                        text: "答对3次才移除"
                        selected: errorState.successRemoveNum === 3
                        onTapped: errorState.setSuccessRemoveNum(3)
                    }
                }
            }
        }

        // "错题情况" and the distribution.
        Rectangle {
            width: parent.width
            height: mainColumn.height + 48
            radius: 12
            gradient: Gradient {
                GradientStop { position: 0.0; color: "#E8F1FF" }
                GradientStop { position: Math.min(1, 140 / Math.max(1, mainColumn.height + 48)); color: "white" }
                GradientStop { position: 1.0; color: "white" }
            }
            RoundBox {
                anchors.fill: parent
                radius: 12
                borderWidth: 1
                borderColor: "#EEF1F6"
            }
            Column {
                id: mainColumn
                x: 24
                y: 24
                width: parent.width - 48
                spacing: 20
                Text {
                    text: "错题情况"
                    textFormat: Text.PlainText
                    font.pixelSize: 17
                    font.weight: Font.Medium
                    color: BasicTheme.basicTextColor
                }
                Row {
                    id: counters
                    width: parent.width
                    Repeater {
                        model: [
                            { label: "全部错题", span: "all", icon: "error_collect_icon_3.svg", tint: "#E6F0FF" },
                            { label: "今日错题", span: "today", icon: "error_collect_icon_4.svg", tint: "#FFF1E3" },
                            { label: "七日错题", span: "day7", icon: "error_collect_icon_5.svg", tint: "#FFE9EA" }
                        ]
                        delegate: Item {
                            required property var modelData
                            objectName: "errorSpan:" + modelData.span
                            width: counters.width / 3
                            height: 150
                            Column {
                                anchors.centerIn: parent
                                spacing: 8
                                Rectangle {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    width: 48
                                    height: 48
                                    radius: 24
                                    color: modelData.tint
                                    Image {
                                        anchors.centerIn: parent
                                        width: 26
                                        height: 26
                                        sourceSize: Qt.size(52, 52)
                                        source: "qrc:/Quorvel/assets/image/" + modelData.icon
                                    }
                                }
                                Text {
                                    objectName: "errorCount:" + modelData.span
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    text: errorState.spanCounts[modelData.span]
                                    textFormat: Text.PlainText
                                    font.pixelSize: 30
                                    font.weight: Font.Bold
                                    color: BasicTheme.basicTextColor
                                }
                                Text {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    text: modelData.label
                                    textFormat: Text.PlainText
                                    font.pixelSize: 14
                                    color: BasicTheme.descTextColor
                                }
                            }
                            MouseArea {
                                anchors.fill: parent
                                cursorShape: Qt.PointingHandCursor
                                onClicked: errorState.practiseSpan(modelData.span)
                            }
                        }
                    }
                }
                ReviewDistribution {
                    width: parent.width
                    title: "错题分布"
                    reviewState: errorState
                }
            }
        }
    }
}
