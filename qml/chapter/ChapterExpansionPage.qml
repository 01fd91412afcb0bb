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
    readonly property bool hovered: line.hovered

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

    ChapterRowLine {
        id: line
        width: parent.width
        title: row.title
        bold: row.bold
        hideEmptyIcon: row.hideEmptyIcon
        tinted: row.tinted
        showProgress: row.showProgress
        countText: row.countText
        accuracyText: row.accuracyText
        buttonText: row.buttonText
        hasChildren: row.hasChildren
        expanded: row.expanded
        onLineTapped: row.lineTapped()
        onPractiseTapped: row.practiseTapped()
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
                    delegate: ChapterRowLine {
                        required property int index
                        required property var model
                        objectName: "chapterSubRow:" + index
                        width: childLoader.width
                        title: model.name
                        showProgress: row.showProgress
                        hasChildren: false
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
