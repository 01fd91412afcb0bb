import QtQuick
import Quorvel

// A catalogue page as the frame draws it.
BasicLayoutBuilder {
    anchors.fill: parent
    BasicContainer {
        anchors.fill: parent
        title: "章节练习"
        image: "assets/image/container_img_1.png"
        action: PrimaryButton {
            text: "做题设置"
            color: "#33FFFFFF"
            leftIcon: "assets/icons/back_arrow.svg"
        }
        Column {
            x: 35
            y: 8
            spacing: 14
            Repeater {
                model: ["第一章 建设工程法律制度", "第二章 施工许可法律制度", "第三章 建设工程发承包法律制度"]
                Text {
                    required property string modelData
                    text: modelData
                    textFormat: Text.PlainText
                    font.pixelSize: 16
                    color: BasicTheme.basicTextColor
                }
            }
        }
    }
}
