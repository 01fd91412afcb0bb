import QtQuick
import Quorvel

// A set card's shape in grey with a sweeping shimmer, shown while the sets load.
Rectangle {
    id: card
    height: 112
    radius: 12
    color: "transparent"
    clip: true

    RoundBox {
        anchors.fill: parent
        radius: 12
        color: "white"
        borderWidth: 1
        borderColor: "#EEF0F4"
    }
    Item {
        id: shapes
        anchors.fill: parent
        Rectangle { x: 24; y: 20; width: 52; height: 22; radius: 4; color: "#EDEFF2" }
        Rectangle { x: 86; y: 22; width: 120; height: 18; radius: 4; color: "#EDEFF2" }
        Rectangle { x: 24; y: 54; width: parent.width - 24 - 260; height: 8; radius: 4; color: "#EDEFF2" }
        Rectangle { x: 24; y: 76; width: 70; height: 14; radius: 4; color: "#EDEFF2" }
        Rectangle { x: 118; y: 76; width: 90; height: 14; radius: 4; color: "#EDEFF2" }
        Rectangle { anchors.right: parent.right; anchors.rightMargin: 24; anchors.verticalCenter: parent.verticalCenter
                    width: 100; height: 32; radius: 4; color: "#F4F5F7" }
    }
    Rectangle {
        id: sweep
        width: 160
        height: parent.height * 2
        y: -parent.height / 2
        rotation: 20
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0.0; color: "#00FFFFFF" }
            GradientStop { position: 0.5; color: "#B3FFFFFF" }
            GradientStop { position: 1.0; color: "#00FFFFFF" }
        }
        NumberAnimation on x {
            from: -200
            to: card.width + 40
            duration: 1200
            loops: Animation.Infinite
            running: card.visible
        }
    }
}
