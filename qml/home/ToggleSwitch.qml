import QtQuick
import Quorvel

// An on/off switch in the brand colour.
Rectangle {
    id: toggle
    property bool checked: false
    signal toggled(bool on)

    implicitWidth: 40
    implicitHeight: 22
    radius: height / 2
    color: checked ? BasicTheme.primaryColor : "#D9D9D9"
    Behavior on color { ColorAnimation { duration: 120 } }

    Rectangle {
        x: toggle.checked ? toggle.width - width - 2 : 2
        y: 2
        width: toggle.height - 4
        height: width
        radius: width / 2
        color: "white"
        Behavior on x { NumberAnimation { duration: 120 } }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: toggle.toggled(!toggle.checked)
    }
}
