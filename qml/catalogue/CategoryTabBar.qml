import QtQuick
import Quorvel

// The row of category tabs: left to right, wrapping onto further lines. The current
// category's tab has a light-blue bar behind the lower half of its text.
Item {
    id: bar
    property alias filter: tabs.filter
    readonly property alias model: tabs
    implicitHeight: flow.height
    height: implicitHeight

    CategoryTabs {
        id: tabs
    }

    Flow {
        id: flow
        objectName: "categoryTabs"
        width: bar.width
        spacing: 32

        Repeater {
            model: tabs
            delegate: Item {
                id: tab
                required property int categoryId
                required property string name
                required property bool selected
                objectName: "categoryTab:" + categoryId
                width: label.implicitWidth
                height: 44

                Rectangle {
                    objectName: "tabMark"
                    visible: tab.selected
                    x: 0
                    width: parent.width
                    y: label.y + label.height / 2
                    height: label.height / 2
                    color: "#BADEFF"
                }
                Text {
                    id: label
                    anchors.verticalCenter: parent.verticalCenter
                    text: tab.name
                    textFormat: Text.PlainText
                    font.pixelSize: 18
                    font.weight: Font.Medium
                    color: BasicTheme.basicTextColor
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: tabs.select(tab.categoryId)
                }
            }
        }
    }
}
