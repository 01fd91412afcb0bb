import QtQuick

// Five stars, the first `value` of them filled (orange), the others grey.
Row {
    id: stars
    property int value: 3
    property real size: 14
    spacing: 2
    Repeater {
        model: 5
        Text {
            required property int index
            text: "★"
            textFormat: Text.PlainText
            font.pixelSize: stars.size
            color: index < stars.value ? "#FFAE01" : "#E0E0E0"
        }
    }
}
