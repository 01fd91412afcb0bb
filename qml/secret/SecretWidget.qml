import QtQuick
import QtQuick.Controls
import Quorvel

// The mock papers of a category: the current papers (locked until their opening time), then
// "往期密卷" with the earlier papers.
BasicContainer {
    id: view
    property alias categoryId: widgetState.categoryId
    readonly property alias widgetState: widgetState
    title: "考前密卷"
    image: "assets/image/container_img_4.webp"

    SecretWidgetState {
        id: widgetState
    }
    LoadFailedView {
        objectName: "secretLoadFailed"
        anchors.centerIn: parent
        visible: widgetState.loadFailed
        text: widgetState.loadFailureText
        buttonText: widgetState.retryText
        onRetry: widgetState.retry()
    }
    Flickable {
        id: scroller
        visible: !widgetState.loadFailed
        ScrollBar.vertical: PageScrollBar {}
        anchors.fill: parent
        anchors.margins: 20
        contentHeight: sections.height + 20
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        readonly property real spacing: 20
        // The heading lines up with the wider of the two sections.
        readonly property real rowsX: widgetState.rowsX(width, currentRepeater.count, pastRepeater.count)

        Column {
            id: sections
            width: scroller.width
            spacing: 20
            Flow {
                objectName: "currentPapers"
                x: scroller.rowsX
                width: widgetState.rowWidth(scroller.width, currentRepeater.count)
                spacing: scroller.spacing
                Repeater {
                    id: currentRepeater
                    model: widgetState.currentPapers
                    SecretPaperCard {
                        objectName: "currentCard" + index
                        locked: !widgetState.isOpen
                        onStart: widgetState.startExam(true, index)
                    }
                }
            }
            Row {
                x: scroller.rowsX
                spacing: 8
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 4
                    height: 16
                    radius: 2
                    color: BasicTheme.primaryColor
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "往期密卷"
                    textFormat: Text.PlainText
                    font.pixelSize: 16
                    font.bold: true
                    color: BasicTheme.basicTextColor
                }
            }
            Flow {
                objectName: "pastPapers"
                x: scroller.rowsX
                width: widgetState.rowWidth(scroller.width, pastRepeater.count)
                spacing: scroller.spacing
                Repeater {
                    id: pastRepeater
                    model: widgetState.pastPapers
                    SecretPaperCard {
                        objectName: "pastCard" + index
                        onStart: widgetState.startExam(false, index)
                    }
                }
            }
        }
    }
}
