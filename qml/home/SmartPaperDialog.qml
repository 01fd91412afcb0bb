import QtQuick
import Quorvel

// "组卷设置": difficulty, the share of chapter against past-paper questions and four options;
// "开始组卷" assembles the paper and opens it.
LayoutDialog {
    id: dialog
    property string dialogTag
    property int dialogId
    objectName: "smartPaperDialog"
    title: "组卷设置"
    cancelText: "取消"
    confirmText: "开始组卷"
    onCancelled: paper.cancel()
    onConfirmed: paper.start()

    SmartPaperState {
        id: paper
        dialogId: dialog.dialogId
    }

    Column {
        width: parent.width
        spacing: 14

        Text {
            text: "选择难度"
            textFormat: Text.PlainText
            font.pixelSize: 14
            font.weight: Font.Medium
            color: BasicTheme.basicTextColor
        }
        Flow {
            width: parent.width
            spacing: 10
            Repeater {
                model: paper.levels
                delegate: OptionChip {
                    required property var modelData
                    objectName: "level:" + modelData.value
                    width: 68
                    text: modelData.label
                    chosen: paper.level === modelData.value
                    onTapped: paper.level = modelData.value
                }
            }
        }

        Item { width: 1; height: 4 }
        Text {
            text: "考试范围"
            textFormat: Text.PlainText
            font.pixelSize: 14
            font.weight: Font.Medium
            color: BasicTheme.basicTextColor
        }
        PercentSlider {
            id: slider
            objectName: "shareSlider"
            width: parent.width
            value: paper.chapterShare
            onMoved: paper.chapterShare = value
        }
        Item {
            width: parent.width
            height: captions.height
            Column {
                id: captions
                spacing: 4
                Text {
                    text: "章节练习题"
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    color: BasicTheme.basicColor
                }
                Text {
                    objectName: "chapterPercent"
                    text: paper.chapterPercent + "%"
                    textFormat: Text.PlainText
                    font.pixelSize: 16
                    font.weight: Font.Bold
                    color: BasicTheme.primaryColor
                }
            }
            Column {
                anchors.right: parent.right
                spacing: 4
                Text {
                    anchors.right: parent.right
                    text: "历年真题"
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    color: BasicTheme.basicColor
                }
                Text {
                    objectName: "ztiPercent"
                    anchors.right: parent.right
                    text: paper.ztiPercent + "%"
                    textFormat: Text.PlainText
                    font.pixelSize: 16
                    font.weight: Font.Bold
                    color: BasicTheme.primaryColor
                }
            }
        }

        Item { width: 1; height: 4 }
        Text {
            text: "高级选项"
            textFormat: Text.PlainText
            font.pixelSize: 14
            font.weight: Font.Medium
            color: BasicTheme.basicTextColor
        }
        Repeater {
            model: [
                { key: "showAnalysis", label: "答题后，显示答案" },
                { key: "randOption", label: "选项乱序" },
                { key: "errorFirst", label: "错题优先" },
                { key: "unDoneFirst", label: "未做题优先" }
            ]
            delegate: Item {
                required property var modelData
                width: parent.width
                height: 32
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: parent.modelData.label
                    textFormat: Text.PlainText
                    font.pixelSize: 14
                    color: BasicTheme.optionTextColor
                }
                ToggleSwitch {
                    objectName: "switch:" + parent.modelData.key
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    checked: paper[parent.modelData.key]
                    onToggled: (on) => paper[parent.modelData.key] = on
                }
            }
        }
    }
}
