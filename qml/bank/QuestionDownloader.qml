import QtQuick
import QtQuick.Controls
import Quorvel

// The body of the question-bank update dialog: what the new build brings, the progress bar,
// and the close button under the card. The release notes come from the service and may be of
// any length: they scroll, so that the header, the bar and the close button stay within
// maxHeight.
Item {
    id: root
    property alias recordJson: downloader.recordJson
    readonly property alias downloader: downloader
    // The height the body may take; the notes scroll beyond their share.
    property real maxHeight: Number.POSITIVE_INFINITY
    // Everything but the notes: the header, the gaps, the failure line, the bar, the close button.
    readonly property real fixedHeight: 150 + 20 + 12 + (failure.visible ? failure.height : 0) + 12 + bar.height + 28
                                        + (closeRow.visible ? column.spacing + closeRow.height : 0)
    // The notes keep at least three lines' room, however little the window leaves.
    readonly property real notesMaxHeight: Math.max(64, maxHeight - fixedHeight)

    implicitWidth: 400
    implicitHeight: column.implicitHeight

    QuestionDownloaderState { id: downloader }

    Column {
        id: column
        width: parent.width
        spacing: 24

        Rectangle {
            id: card
            width: parent.width
            height: cardContent.implicitHeight
            radius: 16
            color: "#FFFFFF"
            clip: true

            Column {
                id: cardContent
                width: parent.width

                Item {
                    width: parent.width
                    height: 150
                    Image {
                        anchors.fill: parent
                        source: "qrc:/Quorvel/assets/image/update_bg.png"
                        fillMode: Image.PreserveAspectCrop
                        smooth: true
                    }
                    Text {
                        objectName: "updateTitle"
                        x: 28
                        y: 46
                        text: downloader.title
                        textFormat: Text.PlainText
                        color: "#FFFFFF"
                        font.pixelSize: 28
                        font.bold: true
                    }
                    Text {
                        x: 28
                        y: 90
                        text: "Quorvel"
                        textFormat: Text.PlainText
                        color: "#D6E6FF"
                        font.pixelSize: 14
                    }
                }

                Item { width: 1; height: 20 }

                // Release notes and tips, or the date line with the counts.
                Flickable {
                    id: notesScroller
                    objectName: "notesScroller"
                    x: 28
                    width: parent.width - 56
                    height: Math.min(notes.height, root.notesMaxHeight)
                    contentWidth: width
                    contentHeight: notes.height
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    interactive: contentHeight > height
                    ScrollBar.vertical: PageScrollBar { id: notesBar }

                    Column {
                        id: notes
                        width: notesScroller.width - notesBar.gutter
                        Column {
                            objectName: "releaseNotes"
                            width: parent.width
                            spacing: 10
                            visible: downloader.hasReleaseNotes
                            Text {
                                width: parent.width
                                text: downloader.releaseNotes
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                color: "#001932"
                                font.pixelSize: 15
                                lineHeight: 1.4
                            }
                            Text {
                                width: parent.width
                                visible: downloader.releaseTips.length > 0
                                text: downloader.releaseTips
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                color: "#FF3741"
                                font.pixelSize: 13
                            }
                        }
                        Column {
                            width: parent.width
                            spacing: 14
                            visible: !downloader.hasReleaseNotes
                            Text {
                                text: downloader.dateLine
                                textFormat: Text.PlainText
                                color: "#001932"
                                font.pixelSize: 17
                                font.bold: true
                            }
                            Row {
                                spacing: 12
                                visible: downloader.chapterBox.length > 0 || downloader.ztiBox.length > 0
                                Repeater {
                                    model: [downloader.chapterBox, downloader.ztiBox]
                                    Rectangle {
                                        id: box
                                        required property string modelData
                                        visible: box.modelData.length > 0
                                        width: boxText.implicitWidth + 28
                                        height: 34
                                        radius: 6
                                        color: "#EFF4FF"
                                        Text {
                                            id: boxText
                                            anchors.centerIn: parent
                                            text: box.modelData
                                            textFormat: Text.PlainText
                                            color: "#1378FF"
                                            font.pixelSize: 14
                                        }
                                    }
                                }
                            }
                        }
                    }
                }

                Item { width: 1; height: 12 }

                Text {
                    id: failure
                    x: 28
                    width: parent.width - 56
                    visible: downloader.failed
                    text: downloader.failureText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    color: "#FF3741"
                    font.pixelSize: 13
                }

                Item { width: 1; height: 12 }

                // The bar: full colour before the install (and after a failure), dimmed and
                // filled by the progress while it runs. While it runs, the text is dark over the
                // pale part and white over the filled part, readable on both.
                Item {
                    id: bar
                    objectName: "updateBar"
                    x: 28
                    width: parent.width - 56
                    height: 48
                    readonly property real radius: 24
                    readonly property real fillWidth: downloader.barEnabled ? width : width * downloader.fillRatio

                    RoundBox {
                        anchors.fill: parent
                        radius: bar.radius
                        color: downloader.barEnabled ? "#1378FF" : "#A1C9FF"
                    }
                    RoundBox {
                        visible: !downloader.barEnabled
                        width: bar.fillWidth
                        height: bar.height
                        radius: bar.radius
                        color: "#1378FF"
                    }
                    Text {
                        objectName: "barTextOnPale"
                        anchors.centerIn: parent
                        visible: !downloader.barEnabled
                        text: downloader.barText
                        textFormat: Text.PlainText
                        color: "#003A8C"
                        font.pixelSize: 17
                        font.bold: true
                    }
                    Item {
                        width: bar.fillWidth
                        height: bar.height
                        clip: true
                        Text {
                            objectName: "barText"
                            x: (bar.width - width) / 2
                            anchors.verticalCenter: parent.verticalCenter
                            text: downloader.barText
                            textFormat: Text.PlainText
                            color: "#FFFFFF"
                            font.pixelSize: 17
                            font.bold: true
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        enabled: downloader.barEnabled
                        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                        onClicked: downloader.start()
                    }
                }

                Item { width: 1; height: 28 }
            }
        }

        Item {
            id: closeRow
            width: parent.width
            height: 40
            visible: downloader.closeVisible
            Image {
                id: closeIcon
                objectName: "updateClose"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 40
                height: 40
                source: "qrc:/Quorvel/assets/image/close_icon.png"
                smooth: true
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: downloader.close()
                }
            }
        }
    }
}
