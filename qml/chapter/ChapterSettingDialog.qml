import QtQuick
import Quorvel

// "做题设置": test-point order, the question types of chapter practice and the order of a run,
// for the current category. The editor keeps the copy; "确定" saves it.
LayoutDialog {
    id: dialog
    property string dialogTag
    property int dialogId
    property var editor: null

    title: "做题设置"
    cancelText: "取消"
    confirmText: "确定"
    onConfirmed: editor.confirm()
    onCancelled: editor.cancel()

    Column {
        width: parent ? parent.width : 325
        spacing: 14

        Item {
            width: parent.width
            height: 30
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "按知识点刷题"
                textFormat: Text.PlainText
                font.pixelSize: 14
                color: BasicTheme.basicTextColor
            }
            // The switch.
            Rectangle {
                id: track
                objectName: "topicSortSwitch"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 44
                height: 24
                radius: 12
                color: dialog.editor && dialog.editor.topicSort ? BasicTheme.primaryColor : "#DCDEE0"
                Rectangle {
                    width: 20
                    height: 20
                    radius: 10
                    y: 2
                    x: dialog.editor && dialog.editor.topicSort ? track.width - width - 2 : 2
                    color: "white"
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: dialog.editor.topicSort = !dialog.editor.topicSort
                }
            }
        }
        Text {
            text: "题型选择"
            textFormat: Text.PlainText
            font.pixelSize: 14
            font.weight: Font.Medium
            color: BasicTheme.basicTextColor
        }
        Flow {
            width: parent.width
            spacing: 10
            SettingChip {
                objectName: "chipAllTypes"
                text: "全部题型"
                selected: dialog.editor ? dialog.editor.allTypes : false
                onTapped: dialog.editor.selectAllTypes()
            }
            Repeater {
                model: dialog.editor ? dialog.editor.typeChips : []
                delegate: SettingChip {
                    required property var modelData
                    objectName: "chipType:" + modelData.type
                    text: modelData.label
                    selected: modelData.selected
                    onTapped: dialog.editor.toggleType(modelData.type)
                }
            }
        }
        Text {
            text: "排序方式"
            textFormat: Text.PlainText
            font.pixelSize: 14
            font.weight: Font.Medium
            color: BasicTheme.basicTextColor
        }
        Row {
            width: parent.width
            spacing: 10
            SettingChip {
                objectName: "choiceByType"
                fixedWidth: (parent.width - 10) / 2
                text: "按题型排序"
                idleTextColor: BasicTheme.descTextColor
                selected: dialog.editor ? dialog.editor.getType === 1 : false
                onTapped: dialog.editor.getType = 1
            }
            SettingChip {
                objectName: "choiceUndoneFirst"
                fixedWidth: (parent.width - 10) / 2
                text: "按未做题优先排序"
                idleTextColor: BasicTheme.descTextColor
                selected: dialog.editor ? dialog.editor.getType === 2 : false
                onTapped: dialog.editor.getType = 2
            }
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "*本次设置仅对当前科目有效"
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: BasicTheme.descTextColor
        }
    }
}
