import QtQuick
import QtQuick.Controls
import Quorvel

// Route "/feed_back_page": a report of a problem or a suggestion, inside the page frame.
BasicLayoutBuilder {
    id: page
    objectName: "feedBackPage"

    FeedbackPageState {
        id: feedback
    }

    Rectangle {
        id: panel
        objectName: "feedbackPanel"
        anchors.top: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(600, parent.width)
        height: parent.height
        radius: 8
        color: "white"

        // A tap outside the text field takes the focus away from it.
        MouseArea {
            anchors.fill: parent
            onPressed: (mouse) => { panel.forceActiveFocus(); mouse.accepted = false }
        }

        Flickable {
            id: scroller
            objectName: "feedbackScroller"
            anchors.fill: parent
            anchors.margins: 24
            // The bar, while shown, lies in the right margin beside the form, never over it.
            anchors.rightMargin: 24 - feedbackBar.gutter
            contentWidth: width
            contentHeight: form.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: PageScrollBar { id: feedbackBar }

            // Behind the form: a tap on the form outside the text field takes its focus away.
            MouseArea {
                width: scroller.width - feedbackBar.gutter
                height: Math.max(form.implicitHeight, scroller.height)
                onPressed: (mouse) => { panel.forceActiveFocus(); mouse.accepted = false }
            }

            // 1 in from each side so the outlines at the edges stay inside the clip.
            Column {
                id: form
                x: 1
                width: scroller.width - feedbackBar.gutter - 2
                spacing: 0

                Text {
                    text: "意见反馈"
                    color: BasicTheme.basicTextColor
                    font.pixelSize: 20
                    font.weight: Font.DemiBold
                }
                Item { width: 1; height: 24 }

                FeedbackSectionTitle { text: "问题分类（必选）" }
                FeedbackOptionGrid {
                    objectName: "categoryGrid"
                    width: form.width
                    options: feedback.categories.map(c => ({ key: c, label: c }))
                    selectedKey: feedback.category
                    onChosen: (key) => feedback.chooseCategory(key)
                }

                Column {
                    width: form.width
                    visible: feedback.category !== ""
                    Item { width: 1; height: 24 }
                    FeedbackSectionTitle { text: "功能模块（必选）" }
                    FeedbackOptionGrid {
                        objectName: "moduleGrid"
                        width: form.width
                        options: feedback.modules.map(m => ({ key: m.id, label: m.label }))
                        selectedKey: feedback.moduleId
                        onChosen: (key) => feedback.chooseModule(key)
                    }
                }

                Item { width: 1; height: 24 }
                FeedbackSectionTitle { text: "问题描述（必填）" }
                Rectangle {
                    id: field
                    width: form.width
                    // Five lines of text.
                    height: 5 * descriptionFont.height + 20
                    radius: 4
                    color: "transparent"
                    RoundBox {
                        anchors.fill: parent
                        radius: 4
                        color: "white"
                        borderWidth: 1
                        borderColor: description.activeFocus ? BasicTheme.primaryColor : "#DCDFE6"
                    }
                    FontMetrics { id: descriptionFont; font: description.font }

                    TextAreaScroller {
                        anchors.fill: parent
                        anchors.margins: 1
                        TextArea.flickable: TextArea {
                            id: description
                            objectName: "descriptionField"
                            text: feedback.description
                            onTextChanged: feedback.description = text
                            placeholderText: "遇到什么问题了，请在这里简单描述下～"
                            placeholderTextColor: "#A8ABB2"
                            color: BasicTheme.basicTextColor
                            font.pixelSize: 14
                            wrapMode: TextEdit.Wrap
                            textFormat: TextEdit.PlainText
                            leftPadding: 12
                            rightPadding: 12
                            topPadding: 10
                            bottomPadding: 10
                            background: null
                            selectByMouse: true
                        }
                    }
                }
                Item { width: 1; height: 8 }
                Text {
                    objectName: "descriptionCounter"
                    width: form.width
                    horizontalAlignment: Text.AlignRight
                    text: feedback.counterText
                    color: BasicTheme.descTextColor
                    font.pixelSize: 12
                }

                Item { width: 1; height: 16 }
                Row {
                    spacing: 8
                    FeedbackSectionTitle { id: uploadTitle; text: "上传图片" }
                    Text {
                        anchors.baseline: uploadTitle.baseline
                        text: "最多上传5张"
                        color: BasicTheme.descTextColor
                        font.pixelSize: 12
                    }
                }
                Flow {
                    objectName: "pictureFlow"
                    width: form.width
                    spacing: 10
                    topPadding: 6
                    Repeater {
                        model: feedback.pictureUrls
                        delegate: FeedbackPictureTile {
                            required property string modelData
                            required property int index
                            source: modelData
                            onRemoveRequested: feedback.removePicture(index)
                        }
                    }
                    FeedbackAddTile {
                        objectName: "addPicture"
                        visible: feedback.canAddPicture
                        onTapped: feedback.addPicture()
                    }
                }

                Item { width: 1; height: 32 }
                PrimaryButton {
                    objectName: "submitButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    fixedWidth: 160
                    height: 40
                    text: "提交反馈"
                    enabled: !feedback.sending
                    onTapped: feedback.submit()
                }
                Item { width: 1; height: 8 }
            }
        }
    }
}
