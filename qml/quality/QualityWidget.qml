import QtQuick
import QtQuick.Controls
import Quorvel

// The high-frequency sets of a category as a list of cards.
BasicContainer {
    id: view
    property alias categoryId: widgetState.categoryId
    readonly property alias widgetState: widgetState
    title: "考点必刷"
    image: "assets/image/container_img_2.webp"

    QualityWidgetState {
        id: widgetState
    }
    Flickable {
        objectName: "qualityList"
        anchors.fill: parent
        anchors.margins: 20
        // The bar, while shown, lies in the right margin beside the cards.
        anchors.rightMargin: 20 - qualityBar.gutter
        // The gap below the content only while it scrolls: content that fits scrolls not for the
        // gap alone.
        contentHeight: list.height > height ? list.height + 20 : height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: PageScrollBar { id: qualityBar }
        Column {
            id: list
            width: parent.width - qualityBar.gutter
            spacing: 16
            LoadFailedView {
                objectName: "qualityLoadFailed"
                width: list.width
                visible: widgetState.loadFailed
                text: widgetState.loadFailureText
                buttonText: widgetState.retryText
                onRetry: widgetState.retry()
            }
            Repeater {
                model: widgetState.loaded || widgetState.loadFailed ? 0 : 3
                QualityPlaceholderCard {
                    objectName: "qualityPlaceholder"
                    width: list.width
                }
            }
            Repeater {
                model: widgetState.loaded && !widgetState.loadFailed ? widgetState.sets : null
                delegate: QualitySetCard {
                    width: list.width
                    onPractise: widgetState.practise(index)
                    onReport: widgetState.showReport(index)
                }
            }
        }
    }
}
