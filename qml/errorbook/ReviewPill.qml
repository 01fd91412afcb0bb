import QtQuick
import Quorvel

// A pill button of the distribution heading ("按章节" / "按真题").
Rectangle {
    id: pill
    property string text
    property bool chosen: false
    signal tapped()

    width: label.implicitWidth + 28
    height: 28
    radius: 14
    color: "transparent"
    RoundBox {
        anchors.fill: parent
        radius: 14
        color: pill.chosen ? BasicTheme.primaryColor : "white"
        borderWidth: 1
        borderColor: BasicTheme.primaryColor
    }
    Text {
        id: label
        anchors.centerIn: parent
        text: pill.text
        textFormat: Text.PlainText
        font.pixelSize: 13
        color: pill.chosen ? "white" : BasicTheme.primaryColor
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: pill.tapped()
    }
}
