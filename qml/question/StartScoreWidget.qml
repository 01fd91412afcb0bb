import QtQuick
import Quorvel

// Five difficulty stars: star i is lit (gold) while the value is above i, unlit (black at
// 26/255) otherwise; every star is followed by the spacing, the last one too.
Item {
    id: stars
    property real value: 0
    property real starSize: 15
    property real spacing: 4

    implicitWidth: row.implicitWidth
    implicitHeight: starSize

    Row {
        id: row
        anchors.centerIn: parent
        Repeater {
            model: 5
            delegate: Item {
                required property int index
                objectName: "star" + index
                readonly property bool lit: stars.value - index > 0
                width: stars.starSize + stars.spacing
                height: stars.starSize
                Text {
                    width: stars.starSize
                    height: stars.starSize
                    text: "\u2605"
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: stars.starSize
                    color: parent.lit ? "#FFC60C" : "#1A000000"
                }
                MouseArea {
                    anchors.fill: parent
                }
            }
        }
    }
}
