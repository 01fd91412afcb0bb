import QtQuick
import QtQuick.Controls
import Quorvel

// The chapter practice content: the "章节练习" card with the "刷题设置" control and one row per
// top-level chapter, and the "继续上次" card over its lower edge while there is one.
Item {
    id: widget
    property int categoryId: 0
    readonly property alias contentState: chapterState

    ChapterWidgetState {
        id: chapterState
        categoryId: widget.categoryId
    }

    BasicContainer {
        id: container
        anchors.fill: parent
        title: "章节练习"
        image: "assets/image/container_img_1.png"
        // The book drawing ends left of "刷题设置".
        imageShift: 110
        action: Item {
            objectName: "chapterSettings"
            width: settingsRow.width
            height: 32
            Row {
                id: settingsRow
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                Image {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16
                    height: 16
                    sourceSize: Qt.size(48, 48)
                    source: KitShapes.tint("assets/image/icon_setting.svg", "white")
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "刷题设置"
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 14
                }
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: chapterState.openSettings()
            }
        }

        LoadFailedView {
            objectName: "chapterLoadFailed"
            anchors.centerIn: parent
            visible: chapterState.loadFailed
            text: chapterState.loadFailureText
            buttonText: chapterState.retryText
            onRetry: chapterState.retry()
        }
        ListView {
            id: list
            visible: !chapterState.loadFailed
            ScrollBar.vertical: PageScrollBar { id: chapterBar }
            objectName: "chapterList"
            anchors.fill: parent
            anchors.leftMargin: 20
            // The bar, while shown, lies in the right margin beside the rows.
            anchors.rightMargin: 20 - chapterBar.gutter
            anchors.bottomMargin: chapterState.hasContinue ? 126 : 12
            clip: true
            spacing: 4
            model: chapterState.rows
            delegate: ChapterExpansionPage {
                required property int index
                required property var model
                objectName: "chapterRow:" + index
                width: list.width - chapterBar.gutter
                title: model.name
                bold: model.bold
                hideEmptyIcon: model.hideEmptyIcon
                tinted: model.tinted
                showProgress: true
                countText: model.countText
                accuracyText: model.accuracyText
                buttonText: model.buttonText
                hasChildren: model.hasChildren
                expanded: model.expanded
                childRows: model.childRows
                onLineTapped: chapterState.rows.tapRow(index)
                onPractiseTapped: chapterState.rows.practise(index)
            }
        }
    }

    ContinueCard {
        id: continueCard
        x: 24
        width: parent.width - 48
        y: chapterState.hasContinue ? parent.height - height - 16 : parent.height + 20
        visible: chapterState.hasContinue
        chapter: chapterState
        Behavior on y {
            NumberAnimation { duration: 300 }
        }
        onContinueTapped: chapterState.continueLast()
        onCloseTapped: chapterState.closeContinue()
    }
}
