import QtQuick
import Quorvel

// Routes "/error_page" (error book first) and "/collect_page" (favourites first): the tabs of
// the categories with mock papers, then one card that switches between the two.
CataloguePage {
    id: page
    objectName: "ErrorCollectIndex"
    tabFilter: CategoryTabs.Secret

    ErrorCollectState {
        id: pageState
    }

    Rectangle {
        anchors.fill: parent
        radius: 16
        color: "white"

        Row {
            id: switches
            x: 24
            y: 20
            spacing: 12
            Repeater {
                model: [
                    { text: "我的错题", icon: "assets/image/error_collect_icon_1.svg" },
                    { text: "我的收藏", icon: "assets/image/error_collect_icon_2.svg" }
                ]
                delegate: Rectangle {
                    required property var modelData
                    required property int index
                    readonly property bool chosen: pageState.currTab === index
                    objectName: index === 0 ? "errorTabButton" : "collectTabButton"
                    width: switchRow.implicitWidth + 36
                    height: 40
                    color: "transparent"
                    // A path under the software renderer: a scaled Rectangle's rounded ends step.
                    RoundBox {
                        anchors.fill: parent
                        radius: 20
                        color: parent.chosen ? BasicTheme.primaryColor : "transparent"
                    }
                    Row {
                        id: switchRow
                        anchors.centerIn: parent
                        spacing: 8
                        Image {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 18
                            height: 18
                            sourceSize: Qt.size(54, 54)
                            source: KitShapes.tint(modelData.icon, chosen ? "white" : BasicTheme.basicTextColor)
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: modelData.text
                            textFormat: Text.PlainText
                            font.pixelSize: 16
                            font.weight: Font.Medium
                            color: chosen ? "white" : BasicTheme.basicTextColor
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: pageState.selectTab(index)
                    }
                }
            }
        }

        // The view of the chosen tab; switching makes the other view afresh.
        Loader {
            id: hosted
            objectName: "reviewHost"
            x: 24
            y: switches.y + switches.height + 16
            width: parent.width - 48
            height: parent.height - y - 12
            sourceComponent: pageState.currTab === 0 ? errorView : collectView
        }
        Component {
            id: errorView
            ErrorIndex {
                objectName: "errorIndex"
                categoryId: page.currentCategoryId
            }
        }
        Component {
            id: collectView
            CollectIndex {
                objectName: "collectIndex"
                categoryId: page.currentCategoryId
            }
        }
    }
}
