import QtQuick
import Quorvel

// The distribution of the error book or the favourites: the heading with its two modes, then
// the chapter rows, the paper rows or the empty state.
Column {
    id: dist
    // ErrorIndexState or CollectIndexState.
    required property var reviewState
    property string title

    spacing: 12

    Item {
        width: parent.width
        height: 32
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: dist.title
            textFormat: Text.PlainText
            font.pixelSize: 17
            font.weight: Font.Medium
            color: BasicTheme.basicTextColor
        }
        Row {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            ReviewPill {
                objectName: "byChapterButton"
                text: "按章节"
                chosen: !dist.reviewState.byPaper
                onTapped: dist.reviewState.showByPaper(false)
            }
            ReviewPill {
                objectName: "byPaperButton"
                text: "按真题"
                chosen: dist.reviewState.byPaper
                onTapped: dist.reviewState.showByPaper(true)
            }
        }
    }

    // The list could not be read.
    LoadFailedView {
        objectName: "reviewLoadFailed"
        width: parent.width
        topPadding: 24
        bottomPadding: 24
        visible: dist.reviewState.loadFailed
        text: dist.reviewState.loadFailureText
        buttonText: dist.reviewState.retryText
        onRetry: dist.reviewState.retry()
    }

    // By chapter.
    Column {
        width: parent.width
        visible: !dist.reviewState.byPaper && !dist.reviewState.listEmpty && !dist.reviewState.loadFailed
        spacing: 4
        Repeater {
            model: dist.reviewState.chapterRows
            delegate: ChapterExpansionPage {
                required property int index
                required property var model
                objectName: "reviewChapterRow:" + index
                width: dist.width
                title: model.name
                bold: model.bold
                hideEmptyIcon: model.hideEmptyIcon
                tinted: model.tinted
                showProgress: false
                countText: model.countText
                accuracyText: model.accuracyText
                buttonText: model.buttonText
                hasChildren: model.hasChildren
                expanded: model.expanded
                childRows: model.childRows
                onLineTapped: dist.reviewState.chapterRows.tapRow(index)
                onPractiseTapped: dist.reviewState.chapterRows.practise(index)
            }
        }
    }

    // By past paper.
    Column {
        width: parent.width
        visible: dist.reviewState.byPaper && !dist.reviewState.listEmpty && !dist.reviewState.loadFailed
        spacing: 10
        Repeater {
            model: dist.reviewState.paperRows
            delegate: Rectangle {
                required property int index
                required property var model
                objectName: "reviewPaperRow:" + index
                width: dist.width
                height: 56
                radius: 8
                color: paperHover.hovered ? "#F1F3F7" : "#F7F8FA"
                HoverHandler {
                    id: paperHover
                }
                Text {
                    x: 20
                    width: parent.width - 120
                    anchors.verticalCenter: parent.verticalCenter
                    text: model.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 15
                    font.weight: Font.Bold
                    color: BasicTheme.basicTextColor
                }
                Text {
                    anchors.right: parent.right
                    anchors.rightMargin: 20
                    anchors.verticalCenter: parent.verticalCenter
                    text: String(model.total)
                    textFormat: Text.PlainText
                    font.pixelSize: 14
                    color: BasicTheme.descTextColor
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: dist.reviewState.practisePaper(index)
                }
            }
        }
    }

    // Nothing in the current mode: the picture with the text and the button beside it, low
    // enough to stay above the fold under the counters in a wide, short window.
    Item {
        objectName: "reviewEmpty"
        width: parent.width
        height: emptyRow.height + 32
        visible: dist.reviewState.listEmpty && !dist.reviewState.loadFailed
        Row {
            id: emptyRow
            anchors.centerIn: parent
            spacing: 24
            Image {
                anchors.verticalCenter: parent.verticalCenter
                width: 120
                height: 90
                sourceSize: Qt.size(240, 180)
                source: "qrc:/Quorvel/assets/image/empty_back.svg"
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 14
                Text {
                    text: dist.reviewState.emptyText
                    textFormat: Text.PlainText
                    font.pixelSize: 14
                    color: BasicTheme.descTextColor
                }
                PrimaryButton {
                    objectName: "reviewEmptyButton"
                    fixedWidth: 120
                    height: 36
                    text: dist.reviewState.emptyButtonText
                    onTapped: dist.reviewState.openEmptyTarget()
                }
            }
        }
    }
}
