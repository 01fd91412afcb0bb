import QtQuick
import Quorvel

// Every small piece of the kit on one page.
Rectangle {
    anchors.fill: parent
    color: "white"
    Column {
        x: 40
        y: 30
        spacing: 22
        Text { text: "按钮"; font.pixelSize: 18; font.weight: Font.DemiBold; color: BasicTheme.basicTextColor }
        Row {
            spacing: 12
            PrimaryButton { text: "开始练习" }
            PrimaryButton { text: "带图标"; leftIcon: "assets/icons/back_arrow.svg"; rightIcon: "assets/icons/logout.svg" }
            PrimaryButton { text: "不可点"; enabled: false }
            PrimaryButton { text: "固定宽"; fixedWidth: 120; height: 40; fontSize: 16; borderRadius: 20 }
            PrimaryButton { text: "成功色"; color: BasicTheme.successColor }
            GuestButton { text: "取消"; labelColor: BasicTheme.cancelLabelColor }
            GuestButton { text: "圆角"; borderRadius: 16; fixedWidth: 90 }
        }
        Row {
            spacing: 12
            RadioCircularButton { text: "题目错误"; selected: true }
            RadioCircularButton { text: "答案错误" }
            RadioCircularButton { text: "解析错误" }
        }
        Row {
            spacing: 30
            RadioCircularWidget { label: "答对1次就移除"; selected: true }
            RadioCircularWidget { label: "答对3次才移除" }
            RadioCircularWidget { label: "小号"; size: 14; fontSize: 12; selected: true }
        }
        Text { text: "考试范围"; font.pixelSize: 14; color: BasicTheme.basicTextColor }
        PercentSlider { width: 360; value: 40 }
        Text { text: "颜色"; font.pixelSize: 18; font.weight: Font.DemiBold; color: BasicTheme.basicTextColor }
        Flow {
            width: 900
            spacing: 10
            Repeater {
                model: [
                    ["primaryColor", BasicTheme.primaryColor], ["basicTextColor", BasicTheme.basicTextColor],
                    ["primaryBgColor", BasicTheme.primaryBgColor], ["basicBgColor", BasicTheme.basicBgColor],
                    ["basicColor", BasicTheme.basicColor], ["errorBgColor", BasicTheme.errorBgColor],
                    ["successBgColor", BasicTheme.successBgColor], ["successColor", BasicTheme.successColor],
                    ["errorColor", BasicTheme.errorColor], ["descTextColor", BasicTheme.descTextColor],
                    ["optionTextColor", BasicTheme.optionTextColor], ["borderColor", BasicTheme.borderColor]
                ]
                Column {
                    required property var modelData
                    spacing: 4
                    Rectangle { width: 120; height: 36; radius: 4; color: modelData[1]; border.width: 1; border.color: "#E5E5E5" }
                    Text { text: modelData[0]; font.pixelSize: 11; color: BasicTheme.descTextColor }
                }
            }
        }
        Row {
            spacing: 20
            LoadingSpinner { color: BasicTheme.primaryColor }
            CustomLoadingWidget { message: "正在加载中\n请稍候…" }
            ToastPill { message: "已自动跳转至第一道未做题" }
        }
    }
}
