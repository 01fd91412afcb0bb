import QtQuick
import Quorvel

// One expandable chapter row: leading mark, name, numbers and the practise button on one line,
// the sub-chapter rows below it while open. The line's hover covers the line only. Opening and
// closing take 200 ms; the sub-chapter rows exist only while open or animating.
Item {
    id: row
    property string title
    property bool bold: false
    property bool hideEmptyIcon: false
    property bool tinted: false
    property bool showProgress: true
    property string countText
    property string accuracyText
    property string buttonText
    property bool hasChildren: false
    property bool expanded: false
    // ChapterRowsModel of the sub-chapters (null: none).
    property var childRows: null
    // Tap on the line (the host opens/closes or practises) and on the practise button.
    signal lineTapped()
    signal practiseTapped()

    property real heightFactor: 0
    readonly property bool childrenBuilt: expanded || heightFactor > 0
    readonly property bool hovered: hover.hovered

    width: parent ? parent.width : 0
    height: line.height + childArea.height
    Component.onCompleted: heightFactor = expanded ? 1 : 0
    onExpandedChanged: {
        anim.stop()
        anim.to = expanded ? 1 : 0
        anim.start()
    }
    NumberAnimation {
        id: anim
        target: row
        property: "heightFactor"
        duration: 200
        easing.type: Easing.InQuad
    }

    Rectangle {
        id: line
        objectName: "chapterRowLine"
        width: parent.width
        height: 56
        radius: 6
        color: row.hasChildren ? "transparent"
             : row.hovered ? "#F1F1F4"
             : row.tinted ? "#F9F9FA" : "transparent"

        HoverHandler {
            id: hover
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: row.lineTapped()
        }

        // Leading mark.
        Rectangle {
            id: mark
            objectName: "chapterRowMark"
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            width: 18
            height: 18
            radius: 9
            visible: row.hasChildren || !row.hideEmptyIcon
            color: row.hasChildren ? BasicTheme.primaryColor : "#C8C9CC"
            Rectangle {
                anchors.centerIn: parent
                width: 9
                height: 2
                color: "white"
            }
            Rectangle {
                anchors.centerIn: parent
                width: 2
                height: 9
                color: "white"
                visible: !(row.hasChildren && row.expanded)
            }
        }
        Text {
            id: name
            x: mark.x + mark.width + 12
            anchors.verticalCenter: parent.verticalCenter
            width: numbers.x - x - 16
            text: row.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 15
            font.weight: row.bold ? Font.Bold : Font.Normal
            color: BasicTheme.basicTextColor
        }
        Row {
            id: numbers
            anchors.right: button.left
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            spacing: 16
            Text {
                objectName: "chapterRowCount"
                width: 80
                horizontalAlignment: Text.AlignRight
                text: row.countText
                textFormat: Text.PlainText
                font.pixelSize: 14
                color: BasicTheme.descTextColor
            }
            Text {
                objectName: "chapterRowAccuracy"
                visible: row.showProgress
                width: 104
                horizontalAlignment: Text.AlignRight
                text: row.accuracyText
                textFormat: Text.PlainText
                font.pixelSize: 14
                color: BasicTheme.descTextColor
            }
        }
        PrimaryButton {
            id: button
            objectName: "chapterRowButton"
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            fixedWidth: row.showProgress ? 108 : 76
            height: 30
            text: row.buttonText
            rightIcon: "assets/image/icon_arrow_right.svg"
            iconSize: 12
            color: row.hovered ? BasicTheme.primaryColor : "transparent"
            labelColor: row.hovered ? "white" : BasicTheme.descTextColor
            onTapped: row.practiseTapped()
        }
    }

    Item {
        id: childArea
        y: line.height
        width: parent.width
        height: childLoader.item ? childLoader.item.height * row.heightFactor : 0
        clip: true
        Loader {
            id: childLoader
            width: parent.width
            active: row.childrenBuilt && row.childRows !== null
            sourceComponent: Column {
                width: childLoader.width
                Repeater {
                    model: row.childRows
                    delegate: ChapterExpansionPage {
                        required property int index
                        required property var model
                        objectName: "chapterSubRow:" + index
                        width: childLoader.width
                        title: model.name
                        showProgress: row.showProgress
                        countText: model.countText
                        accuracyText: model.accuracyText
                        buttonText: model.buttonText
                        hideEmptyIcon: model.hideEmptyIcon
                        tinted: model.tinted
                        bold: model.bold
                        onLineTapped: row.childRows.tapRow(index)
                        onPractiseTapped: row.childRows.practise(index)
                    }
                }
            }
        }
    }
}
