import QtQuick
import Quorvel

// The dashboard of one category: the chapter-practice and daily-practice cards side by side,
// then the panel of feature tiles.
Column {
    id: widget
    property alias categoryId: dash.categoryId
    readonly property alias dashboard: dash
    objectName: "homeWidget"
    spacing: 16

    HomeWidgetState { id: dash }

    Row {
        width: widget.width
        spacing: 16
        readonly property real cardWidth: (width - spacing) / 2

        // Chapter practice.
        Item {
            id: chapterCard
            objectName: "chapterCard"
            width: parent.cardWidth
            height: 180
            Image {
                anchors.fill: parent
                source: "qrc:/Quorvel/assets/image/home_bg_1.jpg"
                fillMode: Image.PreserveAspectCrop
            }
            CornerMask {
                anchors.fill: parent
                radius: 16
                color: BasicTheme.pageBgColor
            }
            Column {
                x: 32
                y: 30
                width: parent.width - 64
                spacing: 18
                Text {
                    text: "章节练习"
                    textFormat: Text.PlainText
                    font.pixelSize: 22
                    font.weight: Font.Bold
                    color: "white"
                }
                Rectangle {
                    objectName: "chapterProgressBar"
                    visible: !dash.loadFailed
                    width: parent.width * 0.72
                    height: 8
                    radius: 4
                    color: Qt.rgba(1, 1, 1, 0.3)
                    Rectangle {
                        width: parent.width * dash.chapterProgress
                        height: parent.height
                        radius: 4
                        color: "white"
                    }
                }
                Text {
                    objectName: "chapterProgressText"
                    visible: !dash.loadFailed
                    text: dash.chapterProgressText
                    textFormat: Text.PlainText
                    font.pixelSize: 14
                    color: "white"
                }
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: dash.openChapterPractice()
            }
            // The chapter total could not be read: no figures, a way to read again.
            LoadFailedView {
                objectName: "homeLoadFailed"
                x: 32
                y: 78
                visible: dash.loadFailed
                text: dash.loadFailureText
                buttonText: dash.retryText
                textColor: "white"
                onRetry: dash.retry()
            }
        }

        // Daily practice.
        Item {
            id: dailyCard
            objectName: "dailyCard"
            width: parent.cardWidth
            height: 180
            Image {
                anchors.fill: parent
                source: "qrc:/Quorvel/assets/image/home_bg_2.jpg"
                fillMode: Image.PreserveAspectCrop
            }
            CornerMask {
                anchors.fill: parent
                radius: 16
                color: BasicTheme.pageBgColor
            }
            MouseArea {
                objectName: "dailyStart"
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: dash.startDaily()
            }
            Row {
                x: 32
                y: 30
                spacing: 8
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "每日一练"
                    textFormat: Text.PlainText
                    font.pixelSize: 22
                    font.weight: Font.Bold
                    color: "white"
                }
                Image {
                    objectName: "dailySetting"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 18
                    height: 18
                    source: "qrc:/Quorvel/assets/image/icon_setting.png"
                    sourceSize: Qt.size(64, 64)
                    MouseArea {
                        anchors.fill: parent
                        anchors.margins: -6
                        cursorShape: Qt.PointingHandCursor
                        onClicked: dash.openDailySetting()
                    }
                }
            }
            Row {
                x: 32
                y: 84
                height: 64
                Column {
                    width: 150
                    spacing: 6
                    Text {
                        text: "坚持打卡"
                        textFormat: Text.PlainText
                        font.pixelSize: 14
                        color: Qt.rgba(1, 1, 1, 0.85)
                    }
                    Row {
                        spacing: 4
                        Text {
                            objectName: "checkInDays"
                            anchors.baseline: checkInUnit.baseline
                            text: dash.checkInText
                            textFormat: Text.PlainText
                            font.pixelSize: 28
                            font.weight: Font.Bold
                            color: "white"
                        }
                        Text {
                            id: checkInUnit
                            text: "天"
                            textFormat: Text.PlainText
                            font.pixelSize: 14
                            color: "white"
                            topPadding: 12
                        }
                    }
                }
                Hairline {
                    vertical: true
                    height: 48
                    y: 8
                    color: Qt.rgba(1, 1, 1, 0.6)
                }
                Column {
                    leftPadding: 32
                    spacing: 6
                    Text {
                        text: "今日任务"
                        textFormat: Text.PlainText
                        font.pixelSize: 14
                        color: Qt.rgba(1, 1, 1, 0.85)
                    }
                    Row {
                        spacing: 4
                        Text {
                            objectName: "dailyTask"
                            anchors.baseline: taskUnit.baseline
                            text: dash.taskText
                            textFormat: Text.PlainText
                            font.pixelSize: 28
                            font.weight: Font.Bold
                            color: "white"
                        }
                        Text {
                            id: taskUnit
                            text: "题"
                            textFormat: Text.PlainText
                            font.pixelSize: 14
                            color: "white"
                            topPadding: 12
                        }
                    }
                }
            }
        }
    }

    // Feature tiles.
    Rectangle {
        objectName: "featurePanel"
        width: widget.width
        height: tilesColumn.height + 48
        radius: 16
        color: "white"
        Column {
            id: tilesColumn
            x: 24
            y: 24
            width: parent.width - 48
            spacing: 20
            Text {
                text: "常用功能"
                textFormat: Text.PlainText
                font.pixelSize: 18
                font.weight: Font.Bold
                color: BasicTheme.basicTextColor
            }
            Flow {
                id: tileFlow
                width: parent.width
                spacing: 16
                readonly property real tileWidth: (width - 3 * spacing) / 4
                Repeater {
                    model: dash.tiles
                    delegate: Rectangle {
                        id: tile
                        required property var modelData
                        objectName: "tile:" + modelData.key
                        width: tileFlow.tileWidth
                        height: 84
                        radius: 12
                        color: "transparent"
                        RoundBox {
                            anchors.fill: parent
                            radius: 12
                            color: tileMouse.containsMouse ? "#F5F8FF" : "white"
                            borderWidth: 1
                            borderColor: BasicTheme.borderColor
                        }
                        Image {
                            x: 18
                            anchors.verticalCenter: parent.verticalCenter
                            width: 44
                            height: 44
                            source: tile.modelData.icon
                            sourceSize: Qt.size(96, 96)
                        }
                        Text {
                            x: 76
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - 76 - 48
                            text: tile.modelData.label
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: 16
                            font.weight: Font.Medium
                            color: BasicTheme.basicTextColor
                        }
                        Rectangle {
                            anchors.right: parent.right
                            anchors.rightMargin: 16
                            anchors.verticalCenter: parent.verticalCenter
                            width: 24
                            height: 24
                            radius: 12
                            color: BasicTheme.primaryBgColor
                            Image {
                                anchors.centerIn: parent
                                width: 12
                                height: 12
                                rotation: 180
                                source: "qrc:/Quorvel/assets/icons/back_arrow.svg"
                                sourceSize: Qt.size(48, 48)
                            }
                        }
                        MouseArea {
                            id: tileMouse
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: dash.tapTile(tile.modelData.key)
                        }
                    }
                }
            }
        }
    }
}
