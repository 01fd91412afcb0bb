import QtQuick
import Quorvel

// "试题分布": one row per top chapter (or "真题试卷"); the rows scroll with the page.
Item {
    id: card
    required property QuestionResultPageState result
    implicitHeight: column.implicitHeight + 32

    // Drawn as a path: the software renderer leaves a seam in a scaled Rectangle's rounded edge.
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
        spacing: 0
        Text {
            text: "试题分布"
            font.pixelSize: 18
            font.bold: true
            color: BasicTheme.basicTextColor
            bottomPadding: 12
        }
        Hairline { width: parent.width; color: BasicTheme.borderColor }
        Repeater {
            model: card.result.chapterRows
            delegate: ResultChapterExpansion {
                id: chapterRow
                required property var modelData
                width: column.width
                store: card.result
                positionKey: chapterRow.modelData.key
                title: chapterRow.modelData.title
                bold: chapterRow.modelData.bold
                hideEmptyIcon: chapterRow.modelData.hideEmptyIcon
                count: chapterRow.modelData.count
                correct: chapterRow.modelData.correct
                accuracy: chapterRow.modelData.accuracy
                unanswered: chapterRow.modelData.unanswered
                children_: chapterRow.modelData.children
            }
        }
    }
}
