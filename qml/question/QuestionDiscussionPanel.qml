import QtQuick
import QtQuick.Controls
import Quorvel

// The statistics box and the discussion area of the analysis panel. Everything shown comes
// from QuestionDiscussion; names and comments are plain text.
Column {
    id: panel
    property QtObject discussion
    width: parent ? parent.width : 600
    spacing: 12

    // A shimmering bar standing in for a figure or a line of a comment.
    component Shimmer: Rectangle {
        id: bar
        radius: 4
        color: "#EEF1F5"
        clip: true
        Rectangle {
            width: bar.width * 0.4
            height: bar.height
            x: -width
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0.0; color: "#00FFFFFF" }
                GradientStop { position: 0.5; color: "#CCFFFFFF" }
                GradientStop { position: 1.0; color: "#00FFFFFF" }
            }
            NumberAnimation on x {
                from: -bar.width * 0.4
                to: bar.width
                duration: 1200
                loops: Animation.Infinite
                running: bar.visible
            }
        }
    }

    component Figure: Column {
        property string caption
        property string value
        property color valueColor: BasicTheme.basicTextColor
        property bool loading: false
        width: parent ? parent.width / 2 - 1 : 100
        spacing: 8
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: parent.caption
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: BasicTheme.descTextColor
        }
        Text {
            objectName: "figure:" + parent.caption
            visible: !parent.loading
            anchors.horizontalCenter: parent.horizontalCenter
            text: parent.value
            textFormat: Text.PlainText
            font.pixelSize: 20
            font.bold: true
            color: parent.valueColor
        }
        Shimmer {
            visible: parent.loading
            anchors.horizontalCenter: parent.horizontalCenter
            width: 64
            height: 22
        }
    }

    // Statistics.
    Rectangle {
        objectName: "statisticsBox"
        width: parent.width
        height: statColumn.implicitHeight + 24
        radius: 8
        color: BasicTheme.basicBgColor
        Column {
            id: statColumn
            x: 16
            y: 12
            width: parent.width - 32
            spacing: 14
            Text {
                text: "答题统计："
                textFormat: Text.PlainText
                font.pixelSize: 15
                font.bold: true
                color: BasicTheme.basicTextColor
            }
            Row {
                width: parent.width
                Row {
                    width: (parent.width - 1) / 2
                    Figure { caption: "作答本题(个人)"; value: panel.discussion.selfAnswers; loading: panel.discussion.loading }
                    Figure { caption: "做错次数(个人)"; value: panel.discussion.selfWrong; loading: panel.discussion.loading }
                }
                Hairline {
                    vertical: true
                    height: 48
                    anchors.verticalCenter: parent.verticalCenter
                    color: BasicTheme.borderColor
                }
                Row {
                    width: (parent.width - 1) / 2
                    Figure { caption: "作答本题(全站)"; value: panel.discussion.allAnswers; loading: panel.discussion.loading }
                    Figure {
                        caption: "答错率(全站)"
                        value: panel.discussion.errorRate
                        valueColor: BasicTheme.errorColor
                        loading: panel.discussion.loading
                    }
                }
            }
        }
    }

    // Discussion.
    Column {
        width: parent.width
        spacing: 12
        Item {
            width: parent.width
            height: 36
            Column {
                spacing: 4
                Text {
                    text: "考友互动"
                    textFormat: Text.PlainText
                    font.pixelSize: 15
                    font.bold: true
                    color: BasicTheme.primaryColor
                }
                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 24
                    height: 3
                    radius: 1.5
                    color: BasicTheme.primaryColor
                }
            }
            Hairline {
                anchors.bottom: parent.bottom
                width: parent.width
                color: BasicTheme.borderColor
            }
        }
        Row {
            width: parent.width
            spacing: 12
            Rectangle {
                width: parent.width - commentButton.width - 12
                height: 36
                radius: 4
                color: "transparent"
                RoundBox {
                    anchors.fill: parent
                    radius: 4
                    color: "white"
                    borderWidth: 1
                    borderColor: commentInput.activeFocus ? BasicTheme.primaryColor : BasicTheme.borderColor
                }
                TextField {
                    id: commentInput
                    objectName: "commentInput"
                    anchors.fill: parent
                    anchors.margins: 1
                    // 12 from the border, as the bubbles' text below.
                    leftPadding: 11
                    rightPadding: 11
                    placeholderText: "请输入内容…"
                    font.pixelSize: 14
                    color: BasicTheme.basicTextColor
                    background: null
                    text: panel.discussion.input
                    onTextEdited: panel.discussion.input = text
                }
            }
            PrimaryButton {
                id: commentButton
                objectName: "commentButton"
                fixedWidth: 96
                implicitHeight: 36
                text: "我要评论"
                onTapped: panel.discussion.submitComment()
            }
        }

        // Placeholders while loading.
        Repeater {
            model: panel.discussion.loading ? 2 : 0
            delegate: Row {
                objectName: "commentPlaceholder"
                width: panel.width
                spacing: 12
                Shimmer { width: 40; height: 40; radius: 20 }
                Column {
                    spacing: 8
                    Shimmer { width: 120; height: 14 }
                    Shimmer { width: panel.width - 64; height: 14 }
                    Shimmer { width: (panel.width - 64) * 0.6; height: 14 }
                }
            }
        }

        Column {
            objectName: "emptyComments"
            visible: !panel.discussion.loading && panel.discussion.empty
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8
            topPadding: 8
            bottomPadding: 8
            Image {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 120
                height: 90
                fillMode: Image.PreserveAspectFit
                source: "qrc:/Quorvel/assets/image/empty_back.svg"
                sourceSize: Qt.size(240, 180)
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "暂无评论~"
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: BasicTheme.descTextColor
            }
        }

        // The comments: a list view over the part of this area that is on screen, so that only
        // the rows in sight (and a screen's worth around them) are made, however long the list.
        Item {
            id: commentArea
            objectName: "commentArea"
            visible: !panel.discussion.loading
            width: panel.width
            height: panel.discussion.loading ? 0 : commentList.contentHeight
            // Keeps the list over the span and scrolled to it.
            VisibleSpan {
                target: commentArea
                view: commentList
                margin: 600
            }
            ListView {
                id: commentList
                objectName: "commentList"
                interactive: false
                width: parent.width
                spacing: 12
                model: panel.discussion.loading ? null : panel.discussion.comments
                delegate: Row {
                    id: commentRow
                    required property int index
                    required property var commentId
                    required property string nickname
                    required property string avatar
                    required property string message
                    required property string timeText
                    required property string province
                    required property bool own
                    required property bool cut
                    required property bool expanded
                    objectName: "comment" + index
                    width: panel.width
                    spacing: 12
                    Item {
                        width: 40
                        height: 40
                        Rectangle {
                            anchors.fill: parent
                            radius: 20
                            color: "#B8C7DC"
                            Text {
                                anchors.centerIn: parent
                                text: commentRow.nickname.length > 0 ? commentRow.nickname.charAt(0) : ""
                                textFormat: Text.PlainText
                                font.pixelSize: 16
                                color: "white"
                            }
                        }
                        // Arrives cut to a circle; nothing is drawn over it.
                        Image {
                            objectName: "avatar"
                            anchors.fill: parent
                            source: commentRow.avatar
                            asynchronous: true
                            sourceSize: Qt.size(80, 80)
                        }
                    }
                    Column {
                        width: commentRow.width - 52
                        spacing: 6
                        Rectangle {
                            width: parent.width
                            height: bubble.implicitHeight + 20
                            radius: 8
                            color: BasicTheme.basicBgColor
                            Column {
                                id: bubble
                                x: 12
                                y: 10
                                width: parent.width - 24
                                spacing: 6
                                Row {
                                    spacing: 8
                                    Text {
                                        objectName: "nickname"
                                        text: commentRow.nickname
                                        textFormat: Text.PlainText
                                        font.pixelSize: 14
                                        font.bold: true
                                        color: BasicTheme.basicTextColor
                                    }
                                    Rectangle {
                                        objectName: "ownTag"
                                        visible: commentRow.own
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: ownText.implicitWidth + 10
                                        height: 18
                                        radius: 3
                                        color: "#EFF4FF"
                                        Text {
                                            id: ownText
                                            anchors.centerIn: parent
                                            text: "我的"
                                            textFormat: Text.PlainText
                                            font.pixelSize: 11
                                            color: BasicTheme.primaryColor
                                        }
                                    }
                                }
                                Text {
                                    objectName: "message"
                                    width: parent.width
                                    text: commentRow.message
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    font.pixelSize: 14
                                    lineHeight: 1.3
                                    color: BasicTheme.optionTextColor
                                }
                                // A long comment is cut; this reads it whole, or cuts it again.
                                Text {
                                    objectName: "expandComment"
                                    visible: commentRow.cut
                                    text: commentRow.expanded ? "收起" : "展开全文"
                                    textFormat: Text.PlainText
                                    font.pixelSize: 13
                                    color: BasicTheme.primaryColor
                                    MouseArea {
                                        anchors.fill: parent
                                        anchors.margins: -4
                                        cursorShape: Qt.PointingHandCursor
                                        onClicked: panel.discussion.comments.toggleExpanded(commentRow.index)
                                    }
                                }
                            }
                        }
                        Row {
                            spacing: 10
                            Text {
                                text: commentRow.timeText
                                visible: text !== ""
                                textFormat: Text.PlainText
                                font.pixelSize: 12
                                color: BasicTheme.descTextColor
                            }
                            Hairline {
                                vertical: true
                                visible: commentRow.timeText !== ""
                                height: 10
                                anchors.verticalCenter: parent.verticalCenter
                                color: BasicTheme.borderColor
                            }
                            Text {
                                text: "IP属地：" + commentRow.province
                                textFormat: Text.PlainText
                                font.pixelSize: 12
                                color: BasicTheme.descTextColor
                            }
                            Text {
                                objectName: "deleteComment"
                                visible: commentRow.own
                                text: "删除"
                                textFormat: Text.PlainText
                                font.pixelSize: 12
                                color: BasicTheme.errorColor
                                MouseArea {
                                    anchors.fill: parent
                                    anchors.margins: -4
                                    cursorShape: Qt.PointingHandCursor
                                    onClicked: panel.discussion.deleteComment(commentRow.commentId)
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
