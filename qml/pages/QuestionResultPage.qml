import QtQuick
import QtQuick.Controls
import Quorvel

// Route "/question_result_page": how the finished run went (gauge, time, counts), its chapter
// breakdown and its answer card, and the analysis runs it opens.
BasicLayoutBuilder {
    id: page
    objectName: "questionResultPage"

    QuestionResultPageState {
        id: resultState
        objectName: "questionResultState"
    }

    ListView {
        id: list
        objectName: "resultList"
        anchors.fill: parent
        spacing: 16
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        cacheBuffer: 0
        model: resultState.sections
        ScrollBar.vertical: PageScrollBar { id: scrollBar }
        delegate: Loader {
            id: section
            required property string modelData
            objectName: "section:" + section.modelData
            width: ListView.view.width - scrollBar.gutter
            sourceComponent: section.modelData === "summary" ? summaryCard
                           : section.modelData === "breakdown" ? breakdownCard : answerCard
        }
    }

    Component {
        id: summaryCard
        ResultSummaryCard { result: resultState }
    }
    Component {
        id: breakdownCard
        ResultBreakdownCard { result: resultState }
    }
    Component {
        id: answerCard
        ResultAnswerCard {
            result: resultState
            bottomSpace: bar.height + 16
        }
    }

    Row {
        id: bar
        objectName: "analysisBar"
        anchors.bottom: parent.bottom
        // Inside the answer card's empty end, also while the cards are shorter than the page.
        anchors.bottomMargin: 16 + Math.max(0, list.height - list.contentHeight)
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 24
        height: 40
        PrimaryButton {
            objectName: "wrongAnalysisButton"
            height: 40
            fixedWidth: 140
            fontSize: 16
            text: "错题解析"
            onTapped: resultState.openWrongAnalysis()
        }
        PrimaryButton {
            objectName: "allAnalysisButton"
            height: 40
            fixedWidth: 140
            fontSize: 16
            text: "全部解析"
            onTapped: resultState.openAllAnalysis()
        }
    }
}
