import QtQuick
import QtQuick.Controls
import Quorvel

// The exam selector's card under the exam title: one row per exam group, the group's exams as
// chips; the current exam and the chip under the mouse are highlighted.
Item {
    id: selector
    property string dialogTag
    property int dialogId
    property real availableHeight: 900
    objectName: "examSelector"
    implicitWidth: 640
    implicitHeight: Math.min(list.contentHeight + 32, 420)

    ExamSelectorState { id: selectorState }

    SoftShadow {
        anchors.fill: card
        radius: card.radius
        strength: 0.08
    }
    Rectangle {
        id: card
        anchors.fill: parent
        radius: 8
        color: "white"

        ListView {
            id: list
            ScrollBar.vertical: PageScrollBar {}
            x: 16
            y: 16
            width: parent.width - 32
            height: parent.height - 32
            clip: true
            spacing: 12
            boundsBehavior: Flickable.StopAtBounds
            model: selectorState.groups
            delegate: Item {
                id: group
                required property var modelData
                width: list.width
                height: Math.max(groupName.height, chips.height)

                Text {
                    id: groupName
                    width: 96
                    height: 32
                    verticalAlignment: Text.AlignVCenter
                    text: group.modelData.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 14
                    font.weight: Font.Medium
                    color: BasicTheme.basicTextColor
                }
                Hairline {
                    vertical: true
                    x: 104
                    y: 8
                    height: Math.max(16, group.height - 16)
                    color: BasicTheme.borderColor
                }
                Flow {
                    id: chips
                    x: 116
                    width: group.width - 116
                    spacing: 8
                    Repeater {
                        model: group.modelData.exams
                        delegate: Rectangle {
                            id: chip
                            required property var modelData
                            readonly property bool lit: modelData.current || chipMouse.containsMouse
                            objectName: "examChip:" + modelData.id
                            width: chipText.implicitWidth + 24
                            height: 32
                            radius: 4
                            color: lit ? BasicTheme.primaryBgColor : "transparent"
                            Text {
                                id: chipText
                                anchors.centerIn: parent
                                text: chip.modelData.title
                                textFormat: Text.PlainText
                                font.pixelSize: 14
                                color: chip.lit ? BasicTheme.primaryColor : BasicTheme.optionTextColor
                            }
                            MouseArea {
                                id: chipMouse
                                anchors.fill: parent
                                hoverEnabled: true
                                cursorShape: Qt.PointingHandCursor
                                onClicked: selectorState.choose(chip.modelData.id)
                            }
                        }
                    }
                }
            }
        }
    }
}
