import QtQuick
import Quorvel

// "试题分布": one row per top chapter (or "真题试卷"); the rows scroll with the page.
Rectangle {
    id: card
    required property QtObject result
    radius: 12
    color: "white"
    implicitHeight: column.implicitHeight + 32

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
        Rectangle { width: parent.width; height: 1; color: BasicTheme.borderColor }
        Repeater {
            model: card.result.chapterRows
            delegate: ResultChapterExpansion {
                required property var modelData
                width: column.width
                store: card.result
                positionKey: modelData.key
                title: modelData.title
                bold: modelData.bold
                hideEmptyIcon: modelData.hideEmptyIcon
                count: modelData.count
                correct: modelData.correct
                accuracy: modelData.accuracy
                unanswered: modelData.unanswered
                children_: modelData.children
            }
        }
    }
}
