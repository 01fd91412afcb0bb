import QtQuick
import Quorvel

// The test points of the category: the mastery filters and the cards of the filtered list.
// An empty space while the list loads.
Item {
    id: section
    property TestTopicWidgetState widgetState
    height: widgetState.topicLoading ? 200 : panel.height

    Rectangle {
        id: panel
        objectName: "topicSection"
        visible: !section.widgetState.topicLoading
        width: parent.width
        height: body.height + 40
        radius: 12
        color: "transparent"

        RoundBox {
            anchors.fill: parent
            radius: 12
            color: "white"
        }

        Column {
            id: body
            x: 20; y: 20
            width: parent.width - 40
            spacing: 16

            // The section's title picture.
            Image {
                objectName: "topicTitlePicture"
                width: 240
                height: 40
                source: "qrc:/Quorvel/assets/image/test_topic_bg_1.svg"
                sourceSize: Qt.size(720, 120)
            }
            Row {
                spacing: 12
                Repeater {
                    model: section.widgetState.filterLabels
                    delegate: Rectangle {
                        id: filterPill
                        required property string modelData
                        required property int index
                        readonly property bool chosen: section.widgetState.topicFilter === index
                        objectName: "topicFilter:" + index
                        width: pillText.implicitWidth + 32
                        height: 32
                        radius: 16
                        color: "transparent"
                        RoundBox {
                            anchors.fill: parent
                            radius: 16
                            color: filterPill.chosen ? BasicTheme.primaryColor : "white"
                            borderWidth: filterPill.chosen ? 0 : 1
                            borderColor: BasicTheme.borderColor
                        }
                        Text {
                            id: pillText
                            anchors.centerIn: parent
                            text: modelData
                            font.pixelSize: 14
                            color: parent.chosen ? "white" : BasicTheme.basicTextColor
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: section.widgetState.topicFilter = index
                        }
                    }
                }
            }
            Column {
                objectName: "topicEmpty"
                visible: section.widgetState.topics.length === 0
                width: parent.width
                spacing: 8
                Image {
                    anchors.horizontalCenter: parent.horizontalCenter
                    source: "qrc:/Quorvel/assets/image/empty_back.svg"
                    width: 160; height: 120
                    fillMode: Image.PreserveAspectFit
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "没有更多了～"
                    font.pixelSize: 14
                    color: BasicTheme.descTextColor
                }
            }
            Flow {
                id: flow
                width: parent.width
                spacing: 12
                readonly property int perRow: width >= 900 ? 3 : 2
                readonly property real cardWidth: (width - spacing * (perRow - 1)) / perRow
                Repeater {
                    model: section.widgetState.topics
                    delegate: Rectangle {
                        required property var modelData
                        required property int index
                        objectName: "topicRow:" + index
                        width: flow.cardWidth
                        height: 76
                        radius: 10
                        color: rowMouse.containsMouse ? "#EEF5FF" : "#F6F8FB"
                        Rectangle {
                            x: 14
                            anchors.verticalCenter: parent.verticalCenter
                            width: 28; height: 28; radius: 14
                            color: BasicTheme.primaryColor
                            Text {
                                anchors.centerIn: parent
                                text: String(modelData.number)
                                font.pixelSize: 13
                                color: "white"
                            }
                        }
                        Column {
                            x: 56
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - 70
                            spacing: 8
                            Text {
                                objectName: "topicName:" + index
                                width: parent.width
                                text: modelData.name
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.pixelSize: 15
                                font.weight: Font.Medium
                                color: BasicTheme.basicTextColor
                            }
                            Text {
                                objectName: "topicFigures:" + index
                                width: parent.width
                                elide: Text.ElideRight
                                text: "答题 " + modelData.doneText + "    答对 " + modelData.correctText
                                      + "    正确率 " + modelData.accuracyText
                                textFormat: Text.PlainText
                                font.pixelSize: 12
                                color: BasicTheme.descTextColor
                            }
                        }
                        MouseArea {
                            id: rowMouse
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: section.widgetState.practiseTopic(index)
                        }
                    }
                }
            }
        }
    }
}
