import QtQuick
import Quorvel

// A feature card of the special-practice view: its picture, and two figures in its colour
// (made darker by the state where the picture would swallow it).
Item {
    id: cardItem
    property var card
    signal tapped()
    height: 130

    Image {
        anchors.fill: parent
        source: cardItem.card ? "qrc:/Quorvel/" + cardItem.card.image : ""
        fillMode: Image.Stretch
        smooth: true
    }
    Text {
        x: 24; y: 16
        text: cardItem.card ? cardItem.card.title : ""
        font.pixelSize: 17
        font.weight: Font.Medium
        color: cardItem.card ? cardItem.card.textColor : "black"
    }
    Row {
        x: 24
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        spacing: 48
        Repeater {
            model: cardItem.card ? cardItem.card.values : []
            delegate: Column {
                required property var modelData
                required property int index
                spacing: 2
                Row {
                    Text {
                        objectName: "featureValue:" + cardItem.card.id + ":" + index
                        text: String(modelData.value)
                        font.pixelSize: 26
                        font.weight: Font.Bold
                        color: cardItem.card.textColor
                    }
                    Text {
                        anchors.baseline: parent.children[0].baseline
                        text: modelData.unit
                        font.pixelSize: 13
                        color: cardItem.card.textColor
                    }
                }
                Text {
                    text: modelData.label
                    font.pixelSize: 13
                    color: cardItem.card.textColor
                }
            }
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: cardItem.tapped()
    }
}
