import QtQuick
import Quorvel

// "做题设置": questions per daily set (presets or a typed number) and how they are chosen.
LayoutDialog {
    id: dialog
    property string dialogTag
    property int dialogId
    property int categoryId
    objectName: "dailySettingDialog"
    title: "做题设置"
    cancelText: "取消"
    confirmText: "确定"
    onCancelled: setting.cancel()
    onConfirmed: setting.confirm()

    DailySettingState {
        id: setting
        dialogId: dialog.dialogId
        categoryId: dialog.categoryId
    }

    Column {
        width: parent.width
        spacing: 14

        Text {
            text: "做题数量"
            textFormat: Text.PlainText
            font.pixelSize: 14
            font.weight: Font.Medium
            color: BasicTheme.basicTextColor
        }
        Row {
            id: numberRow
            width: parent.width
            spacing: 8
            Repeater {
                model: setting.presets
                delegate: OptionChip {
                    required property int modelData
                    objectName: "preset:" + modelData
                    width: 44
                    height: 44
                    badge: false
                    fontSize: 16
                    idleTextColor: "black"
                    text: String(modelData)
                    chosen: setting.number === modelData && setting.customText === ""
                    onTapped: setting.choosePreset(modelData)
                }
            }
            Rectangle {
                width: numberRow.width - 4 * (44 + numberRow.spacing)
                height: 44
                radius: 4
                color: "transparent"
                RoundBox {
                    anchors.fill: parent
                    radius: 4
                    color: setting.customText !== "" ? "#E5F0FF" : BasicTheme.basicBgColor
                    borderWidth: setting.customText !== "" ? 1 : 0
                    borderColor: BasicTheme.primaryColor
                }
                TextInput {
                    id: customField
                    objectName: "customNumber"
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 12
                    verticalAlignment: TextInput.AlignVCenter
                    horizontalAlignment: TextInput.AlignHCenter
                    font.pixelSize: 16
                    color: BasicTheme.primaryColor
                    selectByMouse: true
                    inputMethodHints: Qt.ImhDigitsOnly
                    // The state decides what the box shows (kept digits, the bound): every
                    // edit notifies customText, so the binding puts the kept text back.
                    text: setting.customText
                    onTextEdited: setting.editCustom(text)
                    Text {
                        anchors.centerIn: parent
                        visible: customField.text === ""
                        text: "自定义数量"
                        textFormat: Text.PlainText
                        font.pixelSize: 14
                        color: "#BFC3CC"
                    }
                }
            }
        }

        Item { width: 1; height: 4 }
        Text {
            text: "排序方式"
            textFormat: Text.PlainText
            font.pixelSize: 14
            font.weight: Font.Medium
            color: BasicTheme.basicTextColor
        }
        Row {
            spacing: 12
            OptionChip {
                objectName: "type:1"
                text: "按章节顺序"
                chosen: setting.getType === 1
                onTapped: setting.chooseType(1)
            }
            OptionChip {
                objectName: "type:2"
                text: "系统随机(含真题)"
                chosen: setting.getType === 2
                onTapped: setting.chooseType(2)
            }
        }
        Item { width: 1; height: 4 }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "*本次设置将在下次打卡时生效"
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: BasicTheme.descTextColor
        }
    }
}
