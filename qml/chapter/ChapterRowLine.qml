import QtQuick
import Quorvel

// The line of a chapter row: leading mark, name, numbers and the practise button. The hover
// covers the line only; its background follows the row kind.
Rectangle {
    id: line
    objectName: "chapterRowLine"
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
    readonly property bool hovered: hover.hovered
    signal lineTapped()
    signal practiseTapped()

    height: 56
    radius: 6
    color: "transparent"

    RoundBox {
        anchors.fill: parent
        radius: 6
        color: line.hasChildren ? "transparent"
             : line.hovered ? "#F1F1F4"
             : line.tinted ? "#F9F9FA" : "transparent"
    }
    HoverHandler {
        id: hover
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: line.lineTapped()
    }

    // Leading mark.
    ExpandMark {
        id: mark
        objectName: "chapterRowMark"
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        width: 18
        height: 18
        visible: line.hasChildren || !line.hideEmptyIcon
        color: line.hasChildren ? BasicTheme.primaryColor : "#C8C9CC"
        minus: line.hasChildren && line.expanded
    }
    Text {
        id: name
        x: mark.x + mark.width + 12
        anchors.verticalCenter: parent.verticalCenter
        width: numbers.x - x - 16
        text: line.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: 15
        font.weight: line.bold ? Font.Bold : Font.Normal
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
            text: line.countText
            textFormat: Text.PlainText
            font.pixelSize: 14
            color: BasicTheme.descTextColor
        }
        Text {
            objectName: "chapterRowAccuracy"
            visible: line.showProgress
            width: 104
            horizontalAlignment: Text.AlignRight
            text: line.accuracyText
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
        fixedWidth: line.showProgress ? 108 : 76
        height: 30
        text: line.buttonText
        rightIcon: "assets/image/icon_arrow_right.svg"
        iconSize: 12
        color: line.hovered ? BasicTheme.primaryColor : "transparent"
        labelColor: line.hovered ? "white" : BasicTheme.descTextColor
        onTapped: line.practiseTapped()
    }
}
