import QtQuick
import Quorvel

// "距离考试" + one tile per digit of the days left + "天"; nothing when there are no digits.
Row {
    id: countdown
    property var digits: []
    visible: digits.length > 0
    spacing: 6

    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: "距离考试"
        textFormat: Text.PlainText
        font.pixelSize: 14
        color: BasicTheme.descTextColor
    }
    Repeater {
        model: countdown.digits
        delegate: Image {
            required property string modelData
            objectName: "countdownDigit"
            anchors.verticalCenter: parent.verticalCenter
            width: 26
            height: 32
            source: "qrc:/Quorvel/assets/image/home_icon_1.png"
            sourceSize: Qt.size(72, 88)
            Text {
                anchors.centerIn: parent
                text: parent.modelData
                textFormat: Text.PlainText
                font.pixelSize: 20
                font.weight: Font.Bold
                color: "white"
            }
        }
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: "天"
        textFormat: Text.PlainText
        font.pixelSize: 14
        color: BasicTheme.descTextColor
    }
}
