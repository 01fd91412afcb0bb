import QtQuick
import Quorvel

// "答题卡" with its legend, and the run's questions grouped by type under their headings.
Item {
    id: card
    required property QuestionResultPageState result
    property real bottomSpace: 0
    implicitHeight: column.implicitHeight + 32 + bottomSpace

    RoundBox {
        anchors.fill: parent
        radius: 12
        color: "white"
    }

    Column {
        id: column
        x: 20
        y: 16
        width: parent.width - 40
        spacing: 12

        Row {
            spacing: 24
            Text {
                text: "答题卡"
                font.pixelSize: 18
                font.bold: true
                color: BasicTheme.basicTextColor
            }
            Repeater {
                model: [
                    { label: "正确", fill: BasicTheme.successBgColor, edge: BasicTheme.successColor },
                    { label: "错误", fill: BasicTheme.errorBgColor, edge: BasicTheme.errorColor },
                    { label: "未作答", fill: "white", edge: BasicTheme.descTextColor }
                ]
                delegate: Row {
                    id: legend
                    required property var modelData
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6
                    RoundBox {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 12
                        height: 12
                        radius: 6
                        color: legend.modelData.fill
                        borderWidth: 1
                        borderColor: legend.modelData.edge
                    }
                    Text {
                        text: legend.modelData.label
                        font.pixelSize: 13
                        color: BasicTheme.descTextColor
                    }
                }
            }
        }
        Hairline { width: parent.width; color: BasicTheme.borderColor }

        Repeater {
            model: card.result.cardGroups
            delegate: Column {
                id: group
                required property var modelData
                width: column.width
                spacing: 12
                Text {
                    text: group.modelData.heading
                    textFormat: Text.PlainText
                    font.pixelSize: 15
                    font.bold: true
                    color: BasicTheme.basicTextColor
                }
                Flow {
                    width: parent.width
                    spacing: 16
                    Repeater {
                        model: group.modelData.items
                        delegate: ResultAnswerCardItem {
                            id: cardItem
                            required property var modelData
                            number: cardItem.modelData.number
                            state_: cardItem.modelData.state
                            onTapped: card.result.openCardItem(cardItem.modelData.position)
                        }
                    }
                }
            }
        }
    }
}
