import QtQuick
import QtQuick.Controls
import Quorvel

// The favourites of one category: their distribution by chapter or past paper.
Flickable {
    id: view
    ScrollBar.vertical: PageScrollBar { id: scrollBar }
    property int categoryId: 0
    readonly property alias reviewState: collectState

    // The gap below the content only while it scrolls: content that fits scrolls not for the
    // gap alone.
    contentHeight: card.height > height ? card.height + 24 : height
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    CollectIndexState {
        id: collectState
        categoryId: view.categoryId
    }

    Rectangle {
        id: card
        width: view.width - scrollBar.gutter
        height: Math.max(view.height - 24, dist.height + 48)
        radius: 12
        gradient: Gradient {
            GradientStop { position: 0.0; color: "#E8F1FF" }
            GradientStop { position: Math.min(1, 120 / Math.max(1, card.height)); color: "white" }
            GradientStop { position: 1.0; color: "white" }
        }
        RoundBox {
            anchors.fill: parent
            radius: 12
            borderWidth: 1
            borderColor: "#EEF1F6"
        }
        ReviewDistribution {
            id: dist
            x: 24
            y: 24
            width: parent.width - 48
            title: "收藏分布"
            reviewState: collectState
        }
    }
}
