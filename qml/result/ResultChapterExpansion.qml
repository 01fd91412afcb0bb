import QtQuick
import Quorvel

// One row of the result page's chapter breakdown: a 56-high header line with the expand icon,
// the title and three figures, and, while expanded, its child rows under it (200 ms, ease-in).
// The expanded flag is kept by the page per row position, so a rebuilt row keeps it.
Item {
    id: row
    property QuestionResultPageState store
    property string positionKey
    property string title
    property bool bold: false
    property bool hideEmptyIcon: false
    property int count: 0
    property int correct: 0
    property int accuracy: 0
    property int unanswered: 0
    property var children_: []

    property bool expanded: false
    property real heightFactor: 0
    readonly property bool hasChildren: children_.length > 0
    readonly property bool closed: !expanded && heightFactor === 0

    objectName: "chapterRow:" + title
    implicitHeight: header.height + childArea.height
    clip: true

    Component.onCompleted: {
        expanded = store ? store.rowExpanded(positionKey) : false
        heightFactor = expanded ? 1 : 0
    }

    NumberAnimation {
        id: slide
        target: row
        property: "heightFactor"
        to: row.expanded ? 1 : 0
        duration: 200
        easing.type: Easing.InQuad
    }
    // The store keeps the flag; the slide follows it.
    function toggle() {
        expanded = store.toggleRowExpanded(positionKey)
        slide.restart()
    }

    HoverBuilder {
        id: header
        objectName: "chapterHeader:" + row.title
        width: row.width
        height: 56

        Rectangle {
            anchors.fill: parent
            color: row.hasChildren ? "transparent" : (header.hovered ? "#F1F1F4" : "#F9F9FA")
        }

        ExpandMark {
            id: icon
            objectName: "chapterIcon"
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            width: 18
            height: 18
            radius: 4
            visible: row.hasChildren || !row.hideEmptyIcon
            color: row.hasChildren ? BasicTheme.primaryColor : "#C8CBD4"
            minus: row.hasChildren && row.expanded
        }

        Text {
            anchors.left: icon.visible ? icon.right : parent.left
            anchors.leftMargin: icon.visible ? 15 : 12 + 18 + 15
            anchors.right: figures.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: row.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 15
            font.bold: row.bold
            color: BasicTheme.basicTextColor
        }

        Row {
            id: figures
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 104
            // Whole numbers only go into the markup.
            Text {
                objectName: "rowCorrect"
                width: 100
                textFormat: Text.StyledText
                text: "答对<font color='" + BasicTheme.primaryColor + "'>" + row.correct + "</font>/" + row.count + "题"
                font.pixelSize: 14
                color: BasicTheme.descTextColor
            }
            Text {
                objectName: "rowAccuracy"
                width: 100
                textFormat: Text.StyledText
                text: "正确率<font color='" + BasicTheme.primaryColor + "'>" + row.accuracy + "</font>%"
                font.pixelSize: 14
                color: BasicTheme.descTextColor
            }
            Text {
                objectName: "rowUnanswered"
                width: 100
                textFormat: Text.StyledText
                text: "未答<font color='" + BasicTheme.primaryColor + "'>" + row.unanswered + "</font>题"
                font.pixelSize: 14
                color: BasicTheme.descTextColor
            }
        }

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: row.toggle()
        }
    }

    Item {
        id: childArea
        anchors.top: header.bottom
        width: row.width
        height: childColumn.implicitHeight * row.heightFactor
        clip: true
        Column {
            id: childColumn
            width: parent.width
            visible: !row.closed
            Repeater {
                model: row.closed ? [] : row.children_
                delegate: Loader {
                    id: childRow
                    required property var modelData
                    width: childColumn.width
                    Component.onCompleted: setSource("ResultChapterExpansion.qml", {
                        store: row.store,
                        positionKey: childRow.modelData.key,
                        title: childRow.modelData.title,
                        bold: childRow.modelData.bold,
                        hideEmptyIcon: childRow.modelData.hideEmptyIcon,
                        count: childRow.modelData.count,
                        correct: childRow.modelData.correct,
                        accuracy: childRow.modelData.accuracy,
                        unanswered: childRow.modelData.unanswered,
                        children_: childRow.modelData.children
                    })
                }
            }
        }
    }
}
