import QtQuick
import Quorvel

// The padlock of a locked mock paper, drawn in the primary colour.
Item {
    id: lock
    implicitWidth: 28
    implicitHeight: 32
    RoundBox {
        x: lock.width * 0.2
        y: 0
        width: lock.width * 0.6
        height: lock.height * 0.6
        radius: width / 2
        color: "transparent"
        borderWidth: Math.max(2, lock.width * 0.12)
        borderColor: BasicTheme.primaryColor
    }
    Rectangle {
        y: lock.height * 0.4
        width: lock.width
        height: lock.height * 0.6
        radius: 4
        color: BasicTheme.primaryColor
        Rectangle {
            anchors.centerIn: parent
            width: 4
            height: parent.height * 0.4
            radius: 2
            color: "white"
        }
    }
}
