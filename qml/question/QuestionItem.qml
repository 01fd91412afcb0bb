import QtQuick
import QtQuick.Controls
import Quorvel

// The view of the question a run shows: case material and child tabs, the type label, the
// stem, the options or the typed-answer area, and the analysis panel. All state is in
// QuestionItemState; this file lays it out.
Item {
    id: view
    property alias handler: itemState.handler
    readonly property alias itemState: itemState
    // Where the statistics and comments of the analysis panel go.
    default property alias analysisExtension: analysisSlot.data
    signal changed()
    signal next()

    QuestionItemState {
        id: itemState
        keyWindow: view.Window.window
        onAnswerCommitted: view.changed()
        onNextRequested: view.next()
        // Another question shown: its input starts empty.
        onShownChanged: answerInput.clear()
    }

    Flickable {
        id: flick
        objectName: "questionFlick"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 40
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: PageScrollBar {}

        // A tap on an empty spot takes the focus away from the text input.
        MouseArea {
            width: flick.width
            height: Math.max(flick.height, flick.contentHeight)
            onClicked: view.forceActiveFocus()
        }

        Column {
            id: column
            x: 24
            y: 16
            width: flick.width - 48
            spacing: 16

            // Case material and the tabs of its child questions.
            Rectangle {
                objectName: "materialBox"
                visible: itemState.showMaterial
                width: parent.width
                height: materialColumn.implicitHeight + 24
                radius: 8
                color: BasicTheme.basicBgColor
                Column {
                    id: materialColumn
                    x: 12
                    y: 12
                    width: parent.width - 24
                    spacing: 8
                    Text {
                        text: "材料："
                        textFormat: Text.PlainText
                        font.pixelSize: 15
                        font.bold: true
                        color: BasicTheme.basicTextColor
                    }
                    Text {
                        objectName: "materialText"
                        width: parent.width
                        text: PictureSizes.fit(itemState.material, width, PictureSizes.revision)
                        textFormat: Text.RichText
                        wrapMode: Text.Wrap
                        font.pixelSize: 15
                        lineHeight: itemState.lineHeightFor(itemState.material, 1.3)
                        color: BasicTheme.basicTextColor
                        onLinkActivated: link => itemState.openLink(link)
                    }
                }
            }
            Row {
                visible: itemState.showMaterial
                spacing: 12
                Repeater {
                    model: itemState.childTabs
                    delegate: Rectangle {
                        required property var modelData
                        required property int index
                        objectName: "childTab" + index
                        width: 64
                        height: 30
                        radius: 15
                        color: "transparent"
                        RoundBox {
                            anchors.fill: parent
                            radius: 15
                            color: modelData.active ? BasicTheme.primaryColor : "white"
                            borderWidth: 1
                            borderColor: modelData.active ? BasicTheme.primaryColor : "#415966"
                        }
                        Text {
                            anchors.centerIn: parent
                            text: modelData.label
                            textFormat: Text.PlainText
                            font.pixelSize: 14
                            color: modelData.active ? "white" : "#415966"
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: itemState.selectChild(index)
                        }
                    }
                }
            }

            TagWidget {
                objectName: "typeTag"
                text: itemState.typeLabel
                visible: text !== ""
            }

            Text {
                objectName: "stemText"
                width: parent.width
                text: PictureSizes.fit(itemState.stem, width, PictureSizes.revision)
                textFormat: Text.RichText
                wrapMode: Text.Wrap
                font.pixelSize: 16
                font.bold: true
                lineHeight: itemState.lineHeightFor(itemState.stem, 1.4)
                color: BasicTheme.basicTextColor
                onLinkActivated: link => itemState.openLink(link)
            }

            // Options.
            Column {
                visible: itemState.answerArea === "options"
                width: parent.width
                spacing: 12
                Repeater {
                    model: itemState.options
                    delegate: Item {
                        id: optionRow
                        required property int index
                        required property string letter
                        required property string optionText
                        required property bool rich
                        required property color badgeColor
                        required property color letterColor
                        objectName: "option" + index
                        width: parent.width
                        height: Math.max(36, optionLabel.implicitHeight + 12)
                        Rectangle {
                            anchors.fill: parent
                            radius: 8
                            color: optionMouse.containsMouse && itemState.optionsReact ? "#F2F6FF" : "transparent"
                        }
                        Rectangle {
                            objectName: "badge"
                            x: 8
                            anchors.verticalCenter: parent.verticalCenter
                            width: 28
                            height: 28
                            radius: 14
                            color: optionRow.badgeColor
                            Text {
                                anchors.centerIn: parent
                                text: optionRow.letter
                                textFormat: Text.PlainText
                                font.pixelSize: 15
                                font.bold: true
                                color: optionRow.letterColor
                            }
                        }
                        FontMetrics { id: optionMetrics; font: optionLabel.font }
                        Text {
                            id: optionLabel
                            objectName: "optionLabel"
                            x: 48
                            width: parent.width - 56
                            anchors.verticalCenter: parent.verticalCenter
                            // The line height adds its extra space below each line: moved down
                            // by half of it, the text's lines sit centred on the badge.
                            anchors.verticalCenterOffset: (lineHeight - 1) * optionMetrics.height / 2
                            text: optionRow.rich ? PictureSizes.fit(optionRow.optionText, width, PictureSizes.revision) : optionRow.optionText
                            textFormat: optionRow.rich ? Text.RichText : Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: 15
                            lineHeight: optionRow.rich ? itemState.lineHeightFor(optionRow.optionText, 1.3) : 1.3
                            color: BasicTheme.optionTextColor
                            onLinkActivated: link => itemState.openLink(link)
                        }
                        MouseArea {
                            id: optionMouse
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: itemState.optionsReact ? Qt.PointingHandCursor : Qt.ArrowCursor
                            onClicked: mouse => itemState.tapOptionAt(optionRow.index, optionLabel.linkAt(mouse.x - optionLabel.x, mouse.y - optionLabel.y))
                        }
                    }
                }
            }

            PrimaryButton {
                objectName: "submitChoiceButton"
                visible: itemState.showSubmit
                fixedWidth: 120
                implicitHeight: 36
                fontSize: 15
                text: "提交答案"
                onTapped: itemState.submitChoice()
            }

            // Typed answers: the input, or the stored text; then the self-judgement.
            Column {
                visible: itemState.answerArea === "typed"
                width: parent.width
                spacing: 12
                Rectangle {
                    visible: itemState.showInput
                    width: parent.width
                    height: 5 * 22 + 20
                    radius: 8
                    color: "transparent"
                    RoundBox {
                        anchors.fill: parent
                        radius: 8
                        color: "white"
                        borderWidth: 1
                        borderColor: answerInput.activeFocus ? BasicTheme.primaryColor : BasicTheme.borderColor
                    }
                    TextAreaScroller {
                        anchors.fill: parent
                        anchors.margins: 4
                        TextArea.flickable: TextArea {
                            id: answerInput
                            objectName: "answerInput"
                            placeholderText: "请输入您的答案…"
                            wrapMode: TextEdit.Wrap
                            font.pixelSize: 15
                            color: BasicTheme.basicTextColor
                            leftPadding: 10
                            rightPadding: 10
                            topPadding: 6
                            bottomPadding: 6
                            background: null
                        }
                    }
                }
                PrimaryButton {
                    objectName: "submitTypedButton"
                    visible: itemState.showInput
                    fixedWidth: 120
                    implicitHeight: 36
                    fontSize: 15
                    text: "提交答案"
                    onTapped: itemState.submitTyped(answerInput.text)
                }
                Rectangle {
                    objectName: "myAnswerBox"
                    visible: !itemState.showInput
                    width: parent.width
                    height: myAnswerColumn.implicitHeight + 24
                    radius: 8
                    color: BasicTheme.basicBgColor
                    Column {
                        id: myAnswerColumn
                        x: 12
                        y: 12
                        width: parent.width - 24
                        spacing: 6
                        Text {
                            text: "我的答案"
                            textFormat: Text.PlainText
                            font.pixelSize: 14
                            font.bold: true
                            color: BasicTheme.basicTextColor
                        }
                        Text {
                            width: parent.width
                            text: itemState.myAnswer
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: 15
                            color: BasicTheme.optionTextColor
                        }
                    }
                }
                Column {
                    visible: itemState.showSelfJudge
                    width: parent.width
                    spacing: 16
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "-本题不支持系统判断正确错误，请自行判断-"
                        textFormat: Text.PlainText
                        font.pixelSize: 14
                        color: BasicTheme.descTextColor
                    }
                    Row {
                        anchors.horizontalCenter: parent.horizontalCenter
                        spacing: 80
                        Repeater {
                            model: [{ "caption": "已掌握", "mastered": true, "glyph": "\u2713", "tone": BasicTheme.successColor },
                                    { "caption": "未掌握", "mastered": false, "glyph": "\u2715", "tone": BasicTheme.errorColor }]
                            delegate: Column {
                                required property var modelData
                                objectName: modelData.mastered ? "masteredButton" : "notMasteredButton"
                                spacing: 6
                                Rectangle {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    width: 48
                                    height: 48
                                    radius: 24
                                    color: Qt.lighter(modelData.tone, 1.0)
                                    opacity: 0.9
                                    Text {
                                        anchors.centerIn: parent
                                        text: modelData.glyph
                                        textFormat: Text.PlainText
                                        font.pixelSize: 24
                                        font.bold: true
                                        color: "white"
                                    }
                                }
                                Text {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    text: modelData.caption
                                    textFormat: Text.PlainText
                                    font.pixelSize: 14
                                    color: BasicTheme.basicTextColor
                                }
                                TapHandler {
                                    onTapped: itemState.selfJudge(modelData.mastered)
                                }
                            }
                        }
                    }
                }
            }

            // The analysis panel.
            Column {
                objectName: "analysisPanel"
                visible: itemState.showAnalysis
                width: parent.width
                spacing: 12
                Rectangle {
                    visible: itemState.showAnswerResult
                    width: parent.width
                    height: 48
                    radius: 8
                    color: BasicTheme.basicBgColor
                    Row {
                        x: 16
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 32
                        Text {
                            objectName: "referenceAnswer"
                            text: "参考答案：" + itemState.referenceAnswer
                            textFormat: Text.PlainText
                            font.pixelSize: 15
                            font.bold: true
                            color: BasicTheme.successColor
                        }
                        Text {
                            visible: itemState.userAnswer !== ""
                            text: "我的答案：" + itemState.userAnswer
                            textFormat: Text.PlainText
                            font.pixelSize: 15
                            font.bold: true
                            color: itemState.userAnswerRight ? BasicTheme.successColor : BasicTheme.errorColor
                        }
                    }
                }
                Rectangle {
                    width: parent.width
                    height: analysisColumn.implicitHeight + 24
                    radius: 8
                    color: BasicTheme.basicBgColor
                    Column {
                        id: analysisColumn
                        x: 16
                        y: 12
                        width: parent.width - 32
                        spacing: 10
                        Text {
                            text: "试题解析："
                            textFormat: Text.PlainText
                            font.pixelSize: 15
                            font.bold: true
                            color: BasicTheme.basicTextColor
                        }
                        Text {
                            objectName: "analysisText"
                            width: parent.width
                            text: PictureSizes.fit(itemState.analysisHtml, width, PictureSizes.revision)
                            textFormat: Text.RichText
                            wrapMode: Text.Wrap
                            font.pixelSize: 14
                            lineHeight: itemState.lineHeightFor(itemState.analysisHtml, 1.4)
                            color: BasicTheme.optionTextColor
                            onLinkActivated: link => itemState.openLink(link)
                        }
                        Row {
                            visible: itemState.topicName !== ""
                            spacing: 8
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: "考点："
                                textFormat: Text.PlainText
                                font.pixelSize: 14
                                color: BasicTheme.basicTextColor
                            }
                            TagWidget {
                                anchors.verticalCenter: parent.verticalCenter
                                text: itemState.topicName
                            }
                        }
                        Row {
                            spacing: 8
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: "本题难度："
                                textFormat: Text.PlainText
                                font.pixelSize: 14
                                color: BasicTheme.basicTextColor
                            }
                            StartScoreWidget {
                                anchors.verticalCenter: parent.verticalCenter
                                value: itemState.difficulty
                            }
                        }
                    }
                }
                // The shuffle table: "乱序前" over "乱序后", one column per letter.
                Rectangle {
                    objectName: "shuffleTable"
                    visible: itemState.shuffleColumns.length > 0
                    width: parent.width
                    height: visible ? shuffleColumn.implicitHeight + 24 : 0
                    radius: 8
                    color: BasicTheme.basicBgColor
                    Column {
                        id: shuffleColumn
                        x: 16
                        y: 12
                        width: parent.width - 32
                        spacing: 10
                        Text {
                            text: "选项乱序前后对应关系表："
                            textFormat: Text.PlainText
                            font.pixelSize: 15
                            font.bold: true
                            color: BasicTheme.basicTextColor
                        }
                        Row {
                            width: parent.width
                            Column {
                                id: shuffleNames
                                Repeater {
                                    model: ["乱序前", "乱序后"]
                                    delegate: Rectangle {
                                        required property string modelData
                                        width: 72
                                        height: 34
                                        color: "#F2F5F9"
                                        border.width: KitShapes.hairline
                                        border.color: "#E8E8E8"
                                        Text {
                                            anchors.centerIn: parent
                                            text: parent.modelData
                                            textFormat: Text.PlainText
                                            font.pixelSize: 14
                                            color: BasicTheme.basicTextColor
                                        }
                                    }
                                }
                            }
                            Flickable {
                                objectName: "shuffleScroll"
                                width: parent.width - shuffleNames.width
                                height: 68
                                contentWidth: shuffleLetters.width
                                contentHeight: height
                                clip: true
                                flickableDirection: Flickable.HorizontalFlick
                                boundsBehavior: Flickable.StopAtBounds
                                interactive: contentWidth > width
                                Row {
                                    id: shuffleLetters
                                    Repeater {
                                        model: itemState.shuffleColumns
                                        delegate: Column {
                                            required property var modelData
                                            required property int index
                                            objectName: "shuffleColumn" + index
                                            Repeater {
                                                model: [modelData.before, modelData.after]
                                                delegate: Rectangle {
                                                    required property string modelData
                                                    width: 56
                                                    height: 34
                                                    color: "white"
                                                    border.width: KitShapes.hairline
                                                    border.color: "#E8E8E8"
                                                    Text {
                                                        anchors.centerIn: parent
                                                        text: parent.modelData
                                                        textFormat: Text.PlainText
                                                        font.pixelSize: 14
                                                        font.bold: true
                                                        color: BasicTheme.basicTextColor
                                                    }
                                                }
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
                QuestionDiscussionPanel {
                    objectName: "discussionPanel"
                    width: parent.width
                    discussion: itemState.discussion
                }
                Item {
                    id: analysisSlot
                    objectName: "analysisSlot"
                    width: parent.width
                    height: childrenRect.height
                }
            }
        }
    }
}
