import QtQuick
import QtQuick.Controls
import Quorvel

// The dialog "question_error_report": category, description and pictures of a report on one
// question. The overlay host creates it with the question id; ErrorReportState does the rest.
LayoutDialog {
    id: dialog
    property string dialogTag
    property int dialogId
    property var questionId: 0
    readonly property alias report: report

    title: "试题纠错"
    cancelText: "取消"
    confirmText: "提交"
    onCancelled: report.cancel()
    onConfirmed: report.submit()

    ErrorReportState {
        id: report
        questionId: dialog.questionId
        dialogId: dialog.dialogId
    }

    Column {
        width: parent ? parent.width : 325
        spacing: 12

        Text {
            text: "问题分类（必选）"
            textFormat: Text.PlainText
            font.pixelSize: 14
            font.weight: Font.Medium
            color: BasicTheme.basicTextColor
        }
        Grid {
            id: categoryGrid
            width: parent.width
            columns: 2
            columnSpacing: 12
            rowSpacing: 12
            Repeater {
                model: report.categories
                delegate: RadioCircularButton {
                    required property var modelData
                    objectName: "category:" + modelData.label
                    width: (categoryGrid.width - categoryGrid.columnSpacing) / 2
                    text: modelData.label
                    selected: modelData.id === report.chosenId
                    onTapped: report.choose(modelData.id)
                }
            }
        }

        Text {
            topPadding: 4
            text: "问题描述（必填）"
            textFormat: Text.PlainText
            font.pixelSize: 14
            font.weight: Font.Medium
            color: BasicTheme.basicTextColor
        }
        Rectangle {
            width: parent.width
            height: 5 * 20 + 16 + 24
            radius: 4
            color: "transparent"
            RoundBox {
                anchors.fill: parent
                radius: 4
                borderWidth: 1
                borderColor: description.activeFocus ? BasicTheme.primaryColor : BasicTheme.borderColor
            }
            TextAreaScroller {
                anchors.fill: parent
                anchors.margins: 1
                anchors.bottomMargin: 25
                TextArea.flickable: TextArea {
                    id: description
                    objectName: "reportDescription"
                    placeholderText: "遇到什么问题了，请在这里简单描述下～"
                    wrapMode: TextEdit.Wrap
                    font.pixelSize: 13
                    color: BasicTheme.basicTextColor
                    background: null
                    leftPadding: 10
                    rightPadding: 10
                    topPadding: 6
                    bottomPadding: 6
                    text: report.description
                    onTextChanged: if (text !== report.description) report.description = text
                }
            }
            Text {
                objectName: "reportCounter"
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.rightMargin: 10
                anchors.bottomMargin: 6
                text: report.counterText
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: BasicTheme.descTextColor
            }
        }

        Row {
            topPadding: 4
            spacing: 8
            Text {
                text: "上传图片"
                textFormat: Text.PlainText
                font.pixelSize: 14
                font.weight: Font.Medium
                color: BasicTheme.basicTextColor
            }
            Text {
                anchors.bottom: parent.bottom
                text: "最多上传5张"
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: BasicTheme.descTextColor
            }
        }
        Flow {
            width: parent.width
            spacing: 10
            Repeater {
                model: report.pictureUrls
                delegate: FeedbackPictureTile {
                    required property string modelData
                    required property int index
                    objectName: "reportPicture" + index
                    width: 72
                    height: 72
                    source: modelData
                    onRemoveRequested: report.removePicture(index)
                }
            }
            FeedbackAddTile {
                objectName: "reportAddPicture"
                visible: report.canAddPicture
                width: 72
                height: 72
                onTapped: report.addPicture()
            }
        }
    }
}
