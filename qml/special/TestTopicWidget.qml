import QtQuick
import QtQuick.Controls
import Quorvel

// The special-practice view: feature cards, the answer-state and question-type panels, then
// the test points with their mastery filters.
Flickable {
    id: view
    property alias categoryId: widgetState.categoryId
    readonly property alias widgetState: widgetState

    // The gap below the content only while it scrolls: content that fits scrolls not for the
    // gap alone.
    contentHeight: column.height > height ? column.height + 24 : height
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: PageScrollBar { id: scrollBar }

    TestTopicWidgetState {
        id: widgetState
    }

    Column {
        id: column
        width: view.width - scrollBar.gutter
        spacing: 16

        LoadFailedView {
            objectName: "specialLoadFailed"
            width: parent.width
            visible: widgetState.loadFailed
            text: widgetState.loadFailureText
            buttonText: widgetState.retryText
            onRetry: widgetState.retry()
        }

        Flow {
            id: cardFlow
            objectName: "featureCards"
            width: parent.width
            spacing: 16
            visible: widgetState.cards.length > 0
            readonly property real cardWidth: (width - spacing * (Math.max(widgetState.cards.length, 1) - 1))
                                              / Math.max(widgetState.cards.length, 1)
            Repeater {
                model: widgetState.cards
                delegate: SpecialFeatureCard {
                    required property var modelData
                    required property int index
                    objectName: "featureCard:" + modelData.id
                    width: cardFlow.cardWidth
                    card: modelData
                    onTapped: widgetState.openCard(index)
                }
            }
        }

        Row {
            id: panels
            width: parent.width
            spacing: 16
            height: 150

            Rectangle {
                width: (panels.width - panels.spacing) / 2
                height: parent.height
                radius: 12
                color: "transparent"
                RoundBox {
                    anchors.fill: parent
                    radius: 12
                    color: "white"
                }
                Row {
                    x: 10
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 20
                    height: parent.height - 54
                    Repeater {
                        model: widgetState.stateTiles
                        delegate: SpecialTile {
                            required property var modelData
                            objectName: "stateTile:" + modelData.state
                            width: parent.width / 4
                            height: parent.height
                            icon: modelData.icon
                            label: modelData.label
                            count: modelData.countText
                            onTapped: widgetState.practiseState(modelData.state)
                        }
                    }
                }
            }
            Rectangle {
                width: (panels.width - panels.spacing) / 2
                height: parent.height
                radius: 12
                color: "transparent"
                RoundBox {
                    anchors.fill: parent
                    radius: 12
                    color: "white"
                }
                Row {
                    id: typeRow
                    x: 10
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 20
                    height: parent.height - 54
                    Repeater {
                        model: widgetState.types
                        delegate: SpecialTile {
                            required property var modelData
                            required property int index
                            objectName: "typeTile:" + modelData.type
                            width: typeRow.width / Math.max(widgetState.types.length, 1)
                            height: typeRow.height
                            icon: modelData.icon
                            label: modelData.label
                            count: modelData.totalText
                            onTapped: widgetState.practiseType(index)
                        }
                    }
                }
            }
        }

        TestTopicSection {
            width: parent.width
            widgetState: widgetState
        }
    }
}
