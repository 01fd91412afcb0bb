import QtQuick
import Quorvel

// One question on the result page's answer card: a numbered circle, green right, red wrong,
// grey unanswered.
Item {
    id: item
    property int number: 0
    property int state_: 0 // 0 unanswered, 1 right, 2 wrong
    signal tapped()

    width: 40
    height: 40
    objectName: "cardItem:" + number

    Rectangle {
        anchors.fill: parent
        radius: 20
        color: item.state_ === 1 ? BasicTheme.successBgColor
             : item.state_ === 2 ? BasicTheme.errorBgColor : BasicTheme.basicBgColor
    }
    Text {
        anchors.centerIn: parent
        text: item.number
        font.pixelSize: 14
        color: item.state_ === 1 ? BasicTheme.successColor
             : item.state_ === 2 ? BasicTheme.errorColor : BasicTheme.basicColor
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: item.tapped()
    }
}
