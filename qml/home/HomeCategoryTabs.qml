import QtQuick
import Quorvel

// The category tabs of the current exam: every category, the current one marked by a light-blue
// bar behind the lower half of its text; a tap chooses it.
Flow {
    id: tabs
    objectName: "categoryTabs"
    spacing: 28
    Repeater {
        model: AppController.currCategoryList
        delegate: Item {
            id: tab
            required property var modelData
            readonly property bool marked: modelData.id === TabBarController.currCategoryId
            objectName: "tab:" + modelData.id
            width: label.implicitWidth
            height: 36
            Rectangle {
                visible: tab.marked
                x: 0
                y: label.y + label.height / 2
                width: parent.width
                height: label.height / 2
                color: "#FFBADEFF"
            }
            Text {
                id: label
                anchors.verticalCenter: parent.verticalCenter
                text: tab.modelData.name
                textFormat: Text.PlainText
                font.pixelSize: 16
                font.weight: tab.marked ? Font.Bold : Font.Normal
                color: BasicTheme.basicTextColor
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: TabBarController.currCategoryId = tab.modelData.id
            }
        }
    }
}
