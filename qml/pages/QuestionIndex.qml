import QtQuick
import QtQuick.Controls
import Quorvel

// Route "/question_page": the run's question in the main card (mode switch, question view,
// favourite, error report, previous/next) and the side panel (exam clock, counters, answer
// card, hand-in). The run comes from the route argument "handler".
BasicLayoutBuilder {
    id: page
    objectName: "QuestionIndex"

    QuestionIndexState {
        id: pageState
        Component.onCompleted: handler = Navigator.currentArguments["handler"]
    }

    // Main card.
    Rectangle {
        id: mainCard
        objectName: "mainCard"
        x: 0
        y: 0
        width: parent.width - sidePanel.width - 16
        height: parent.height
        radius: 12
        color: "transparent"

        RoundBox {
            anchors.fill: parent
            radius: 12
            color: "white"
        }

        // Mode switch: "练习" / "背题", two joined segments; the current one is filled.
        Rectangle {
            id: modeSwitch
            objectName: "modeSwitch"
            visible: pageState.showModeSwitch
            x: 24
            y: 20
            width: 144
            height: 30
            radius: 4
            color: "transparent"
            RoundBox {
                anchors.fill: parent
                radius: 4
                color: "white"
                borderWidth: 1
                borderColor: BasicTheme.primaryColor
            }
            Rectangle {
                x: pageState.isRecite ? parent.width / 2 : 0
                width: parent.width / 2
                height: parent.height
                radius: 4
                color: BasicTheme.primaryColor
                // The inner side is square where the segments join.
                Rectangle {
                    x: pageState.isRecite ? 0 : parent.width - width
                    width: 4
                    height: parent.height
                    color: BasicTheme.primaryColor
                }
            }
            Row {
                anchors.fill: parent
                Repeater {
                    model: [{ "label": "练习", "recite": false }, { "label": "背题", "recite": true }]
                    delegate: Item {
                        required property var modelData
                        readonly property bool current: pageState.isRecite === modelData.recite
                        objectName: modelData.recite ? "reciteSegment" : "practiceSegment"
                        width: modeSwitch.width / 2
                        height: modeSwitch.height
                        Text {
                            anchors.centerIn: parent
                            text: modelData.label
                            textFormat: Text.PlainText
                            font.pixelSize: 14
                            color: parent.current ? "white" : BasicTheme.primaryColor
                        }
                        MouseArea {
                            anchors.fill: parent
                            enabled: !parent.current
                            cursorShape: Qt.PointingHandCursor
                            onClicked: pageState.setRecite(modelData.recite)
                        }
                    }
                }
            }
        }

        QuestionItem {
            id: questionView
            objectName: "questionItem"
            x: 0
            y: modeSwitch.visible ? 60 : 12
            width: parent.width
            height: bottomBar.y - y
            handler: pageState.handler
            onChanged: pageState.refresh()
            onNext: pageState.advance()
        }

        // Bottom bar: favourite, error report, previous / next.
        Item {
            id: bottomBar
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 64
            Hairline {
                width: parent.width
                color: BasicTheme.borderColor
            }
            Row {
                x: 24
                anchors.verticalCenter: parent.verticalCenter
                spacing: 28
                Row {
                    objectName: "favouriteToggle"
                    spacing: 4
                    readonly property color tone: pageState.isCollect ? "#FFB800" : BasicTheme.descTextColor
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: pageState.isCollect ? "\u2605" : "\u2606"
                        textFormat: Text.PlainText
                        font.pixelSize: 18
                        color: parent.tone
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "收藏"
                        textFormat: Text.PlainText
                        font.pixelSize: 14
                        color: parent.tone
                    }
                    TapHandler { onTapped: pageState.toggleFavourite() }
                }
                Row {
                    objectName: "reportButton"
                    spacing: 4
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "\u270E"
                        textFormat: Text.PlainText
                        font.pixelSize: 16
                        color: BasicTheme.descTextColor
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "纠错"
                        textFormat: Text.PlainText
                        font.pixelSize: 14
                        color: BasicTheme.descTextColor
                    }
                    TapHandler { onTapped: pageState.reportError() }
                }
            }
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 24
                anchors.verticalCenter: parent.verticalCenter
                spacing: 12
                GuestButton {
                    objectName: "previousButton"
                    text: "上一题"
                    fixedWidth: 96
                    implicitHeight: 36
                    enabled: pageState.canPrevious
                    onTapped: pageState.previous()
                }
                PrimaryButton {
                    objectName: "nextButton"
                    text: "下一题"
                    fixedWidth: 96
                    implicitHeight: 36
                    enabled: pageState.canNext
                    onTapped: pageState.next()
                }
            }
        }
    }

    // Side panel.
    Column {
        id: sidePanel
        objectName: "sidePanel"
        anchors.right: parent.right
        width: 300
        height: parent.height
        spacing: 16

        // Exam clock with its pause button and the collapsible exam details.
        Rectangle {
            id: clockCard
            objectName: "clockCard"
            visible: pageState.isExam
            width: parent.width
            height: 80 + details.height + 14
            radius: 12
            color: "transparent"
            clip: true
            RoundBox {
                anchors.fill: parent
                radius: 12
                color: "white"
            }
            Row {
                x: 24
                y: 20
                height: 40
                spacing: 12
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 28
                    height: 28
                    radius: 14
                    color: "transparent"
                    border.width: 2.5
                    border.color: BasicTheme.primaryColor
                    Rectangle { x: 12.75; y: 6; width: 2.5; height: 9; radius: 1; color: BasicTheme.primaryColor }
                    Rectangle { x: 12.75; y: 12.75; width: 7; height: 2.5; radius: 1; color: BasicTheme.primaryColor }
                }
                Text {
                    objectName: "clockText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: pageState.clockText
                    textFormat: Text.PlainText
                    font.pixelSize: 28
                    font.bold: true
                    font.family: "DejaVu Sans"
                    color: BasicTheme.basicTextColor
                }
            }
            Rectangle {
                objectName: "pauseButton"
                anchors.right: parent.right
                anchors.rightMargin: 24
                y: 20
                width: 40
                height: 40
                radius: 20
                color: BasicTheme.primaryBgColor
                Row {
                    visible: pageState.clockRunning
                    anchors.centerIn: parent
                    spacing: 5
                    Rectangle { width: 4; height: 14; radius: 1; color: BasicTheme.primaryColor }
                    Rectangle { width: 4; height: 14; radius: 1; color: BasicTheme.primaryColor }
                }
                Text {
                    visible: !pageState.clockRunning
                    anchors.centerIn: parent
                    anchors.horizontalCenterOffset: 2
                    text: "\u25B6"
                    textFormat: Text.PlainText
                    font.pixelSize: 16
                    color: BasicTheme.primaryColor
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: pageState.pause()
                }
            }
            Column {
                id: details
                objectName: "examDetails"
                x: 24
                y: 76
                width: parent.width - 48
                spacing: 8
                height: pageState.detailsExpanded ? implicitHeight : 0
                clip: true
                Behavior on height { NumberAnimation { duration: 200 } }
                Repeater {
                    model: [{ "label": "试卷总分", "value": pageState.examScoreText + "分" },
                            { "label": "考试时间", "value": pageState.examTimeText + "分钟" }]
                    delegate: Item {
                        required property var modelData
                        width: parent.width
                        height: 22
                        Text {
                            text: modelData.label
                            textFormat: Text.PlainText
                            font.pixelSize: 14
                            color: BasicTheme.descTextColor
                        }
                        Text {
                            anchors.right: parent.right
                            text: modelData.value
                            textFormat: Text.PlainText
                            font.pixelSize: 14
                            color: BasicTheme.basicTextColor
                        }
                    }
                }
            }
            // The tab at the bottom edge that shows or hides the details.
            Rectangle {
                objectName: "detailsTab"
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                width: 48
                height: 14
                radius: 7
                color: BasicTheme.basicBgColor
                Text {
                    anchors.centerIn: parent
                    text: pageState.detailsExpanded ? "\u25B2" : "\u25BC"
                    textFormat: Text.PlainText
                    font.pixelSize: 9
                    color: BasicTheme.descTextColor
                }
                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -6
                    cursorShape: Qt.PointingHandCursor
                    onClicked: pageState.toggleDetails()
                }
            }
        }

        // Counters.
        Rectangle {
            id: counterCard
            objectName: "counterCard"
            width: parent.width
            height: 56
            radius: 12
            color: "transparent"
            RoundBox {
                anchors.fill: parent
                radius: 12
                color: "white"
            }
            Row {
                anchors.centerIn: parent
                spacing: 48
                visible: pageState.isExam
                Text {
                    objectName: "answeredCounter"
                    text: "已答：" + pageState.answeredCount
                    textFormat: Text.PlainText
                    font.pixelSize: 15
                    color: BasicTheme.basicTextColor
                }
                Text {
                    objectName: "unansweredCounter"
                    text: "未答：" + pageState.unansweredCount
                    textFormat: Text.PlainText
                    font.pixelSize: 15
                    color: BasicTheme.basicTextColor
                }
            }
            Row {
                anchors.centerIn: parent
                spacing: 48
                visible: !pageState.isExam
                Row {
                    spacing: 6
                    Text { text: "\u2713"; textFormat: Text.PlainText; font.pixelSize: 16; font.bold: true; color: BasicTheme.successColor }
                    Text {
                        objectName: "rightCounter"
                        text: "答对：" + pageState.rightCount
                        textFormat: Text.PlainText
                        font.pixelSize: 15
                        color: BasicTheme.successColor
                    }
                }
                Row {
                    spacing: 6
                    Text { text: "\u2715"; textFormat: Text.PlainText; font.pixelSize: 16; font.bold: true; color: BasicTheme.errorColor }
                    Text {
                        objectName: "wrongCounter"
                        text: "答错：" + pageState.wrongCount
                        textFormat: Text.PlainText
                        font.pixelSize: 15
                        color: BasicTheme.errorColor
                    }
                }
            }
        }

        // Answer card.
        Rectangle {
            objectName: "answerCardPanel"
            width: parent.width
            height: sidePanel.height - y
            radius: 12
            color: "transparent"
            RoundBox {
                anchors.fill: parent
                radius: 12
                color: "white"
            }

            Text {
                id: cardTitle
                x: 20
                y: 16
                text: "答题卡"
                textFormat: Text.PlainText
                font.pixelSize: 16
                font.bold: true
                color: BasicTheme.basicTextColor
            }
            Column {
                id: switches
                x: 20
                anchors.top: cardTitle.bottom
                anchors.topMargin: 10
                width: parent.width - 40
                spacing: 4
                visible: pageState.showAutoSwitches
                height: visible ? implicitHeight : 0
                AutoSwitch {
                    objectName: "successNextSwitch"
                    width: parent.width
                    text: "答对自动下一道题"
                    checked: pageState.successNext
                    onToggled: on => pageState.setSuccessNext(on)
                }
                AutoSwitch {
                    objectName: "errorNextSwitch"
                    width: parent.width
                    text: "答错自动下一道题"
                    checked: pageState.errorNext
                    onToggled: on => pageState.setErrorNext(on)
                }
            }
            GridView {
                id: cardGrid
                objectName: "answerCardGrid"
                x: 20
                anchors.top: switches.bottom
                anchors.topMargin: 12
                anchors.bottom: handInButton.visible ? handInButton.top : parent.bottom
                anchors.bottomMargin: 12
                // The bar, while shown, lies in the right margin beside the fifth column.
                width: parent.width - 40 + cardBar.gutter
                cellWidth: (width - cardBar.gutter) / 5
                cellHeight: 52
                clip: true
                model: pageState.answerCard
                currentIndex: pageState.currentIndex
                highlightFollowsCurrentItem: false
                onCurrentIndexChanged: positionViewAtIndex(currentIndex, GridView.Contain)
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: PageScrollBar { id: cardBar }
                delegate: Item {
                    required property int index
                    required property string number
                    required property color circleColor
                    required property color numberColor
                    required property bool active
                    width: cardGrid.cellWidth
                    height: cardGrid.cellHeight
                    QuestionComponentItem {
                        objectName: "cardItem" + parent.index
                        anchors.centerIn: parent
                        number: parent.number
                        circleColor: parent.circleColor
                        numberColor: parent.numberColor
                        active: parent.active
                        onTapped: pageState.selectCard(parent.index)
                    }
                }
            }
            PrimaryButton {
                id: handInButton
                objectName: "handInButton"
                visible: pageState.showHandIn
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 20
                anchors.horizontalCenter: parent.horizontalCenter
                fixedWidth: parent.width - 40
                implicitHeight: 40
                fontSize: 16
                text: pageState.handInText
                onTapped: pageState.handIn()
            }
        }
    }
}
