import QtQuick
import Quorvel

// The past papers of a category as a grid of cards.
BasicContainer {
    id: view
    property alias categoryId: widgetState.categoryId
    readonly property alias widgetState: widgetState
    title: "真题考练"
    image: "assets/image/container_img_3.webp"

    ZtiWidgetState {
        id: widgetState
    }
    LoadFailedView {
        objectName: "ztiLoadFailed"
        anchors.centerIn: parent
        visible: widgetState.loadFailed
        text: widgetState.loadFailureText
        buttonText: widgetState.retryText
        onRetry: widgetState.retry()
    }
    CenteredCardGrid {
        objectName: "ztiGrid"
        anchors.fill: parent
        anchors.margins: 20
        visible: !widgetState.loadFailed
        model: widgetState.papers
        delegate: ZtiPaperCard {
            onPractise: widgetState.practise(index)
            onExam: widgetState.startExam(index)
        }
    }
}
