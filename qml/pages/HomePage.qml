import QtQuick
import QtQuick.Controls
import Quorvel

// Route "/": the exam title with the exam selector and the countdown, the category tabs and the
// dashboard of the chosen category, all in one scrolling list. A plain white page until the
// first sign-in has finished loading.
Rectangle {
    id: page
    objectName: "HomePage"
    color: "white"

    Loader {
        anchors.fill: parent
        active: AppController.isReady
        sourceComponent: BasicLayoutBuilder {
            HomePageState { id: home }

            Flickable {
                id: scroller
                ScrollBar.vertical: PageScrollBar { id: homeBar }
                objectName: "homeScroller"
                anchors.fill: parent
                contentWidth: width
                contentHeight: column.height
                clip: true
                boundsBehavior: Flickable.StopAtBounds

                Column {
                    id: column
                    width: scroller.width - homeBar.gutter
                    spacing: 16

                    Item {
                        width: parent.width
                        height: 48
                        Item {
                            id: examTitle
                            objectName: "examTitle"
                            anchors.verticalCenter: parent.verticalCenter
                            width: titleRow.width
                            height: titleRow.height
                            Row {
                                id: titleRow
                                spacing: 8
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: AppController.currExamTitle
                                    textFormat: Text.PlainText
                                    font.pixelSize: 22
                                    font.weight: Font.Bold
                                    color: BasicTheme.basicTextColor
                                }
                                Image {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 16
                                    height: 16
                                    rotation: -90
                                    source: "qrc:/Quorvel/assets/icons/back_arrow.svg"
                                    sourceSize: Qt.size(64, 64)
                                }
                            }
                            MouseArea {
                                anchors.fill: parent
                                cursorShape: Qt.PointingHandCursor
                                onClicked: home.openExamSelector(examTitle)
                            }
                        }
                        HomeCountdown {
                            objectName: "countdown"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            digits: home.countdownDigits
                        }
                    }
                    CategoryTabBar {
                        width: parent.width
                    }
                    HomeWidget {
                        width: parent.width
                        categoryId: TabBarController.currCategoryId
                    }
                    Item { width: 1; height: 8 }
                }
            }
        }
    }
}
