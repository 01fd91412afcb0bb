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
    // The rows of cards, built only where they are on screen: a reply may hold thousands.
    ListView {
        id: rows
        objectName: "secretRows"
        visible: !widgetState.loadFailed
        ScrollBar.vertical: PageScrollBar {}
        anchors.fill: parent
        anchors.margins: 20
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        spacing: 20
        footer: Item { width: 1; height: 20 }
        // The heading lines up with the wider of the two sections.
        readonly property real rowsX: widgetState.rowsX(width, cardRows.firstCount, cardRows.secondCount)
        model: CardRowsModel {
            id: cardRows
            first: widgetState.currentPapers
            second: widgetState.pastPapers
            perRow: widgetState.cardsPerRow(rows.width)
        }
        delegate: Item {
            id: row
            required property bool heading
            required property int section
            required property var cards
            readonly property bool current: row.section === 0
            width: ListView.view.width
            height: row.heading ? 22 : 212

            Row {
                visible: row.heading
                x: rows.rowsX
                anchors.verticalCenter: parent.verticalCenter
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
            Row {
                objectName: row.current ? "currentPapers" : "pastPapers"
                x: rows.rowsX
                spacing: 20
                Repeater {
                    model: row.cards
                    SecretPaperCard {
                        required property var modelData
                        objectName: (row.current ? "currentCard" : "pastCard") + modelData.row
                        name: modelData.name
                        level: modelData.level
                        participants: modelData.participants
                        scoreText: modelData.scoreText
                        locked: row.current && !widgetState.isOpen
                        onStart: widgetState.startExam(row.current, modelData.row)
                    }
                }
            }
        }
    }
}
