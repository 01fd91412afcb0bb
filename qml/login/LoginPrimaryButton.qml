import QtQuick

// A filled button in the primary colour (radius 4, white label).
Rectangle {
    id: button
    property string text
    property int fontSize: 14
    signal clicked()
    radius: 4
    color: "#1378FF"
    opacity: enabled ? 1 : 0.3

    Text {
        anchors.centerIn: parent
        text: button.text
        color: "white"
        font.pixelSize: button.fontSize
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
