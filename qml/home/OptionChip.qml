import QtQuick
import QtQuick.Shapes
import Quorvel

// A choice chip of the setting dialogs: light blue with the brand colour and a check badge in
// its top-right corner when chosen, grey otherwise.
Rectangle {
    id: chip
    property string text
    property bool chosen: false
    property bool badge: true
    property real fontSize: 14
    property color idleTextColor: BasicTheme.descTextColor
    signal tapped()

    implicitWidth: label.implicitWidth + 32
    implicitHeight: 36
    radius: 4
    color: "transparent"

    RoundBox {
        anchors.fill: parent
        radius: 4
        color: chip.chosen ? "#E5F0FF" : BasicTheme.basicBgColor
        borderWidth: chip.chosen ? 1 : 0
        borderColor: BasicTheme.primaryColor
    }
    Text {
        id: label
        anchors.centerIn: parent
        text: chip.text
        textFormat: Text.PlainText
        font.pixelSize: chip.fontSize
        color: chip.chosen ? BasicTheme.primaryColor : chip.idleTextColor
    }
    // The check badge: a brand-coloured corner triangle with a tick, its outer corner rounded
    // as the chip's own. A path, smoothed by the software renderer itself and, under the GL
    // renderer, drawn into a multisampled layer (the only way that renderer smooths a path).
    Shape {
        id: badge
        objectName: "chipBadge"
        // Under the software renderer a path wholly outside its clip would be drawn unclipped.
        visible: chip.chosen && chip.badge && badgeClip.inside
        anchors.right: parent.right
        anchors.top: parent.top
        width: 16
        height: 16
        antialiasing: true
        layer.enabled: visible && GraphicsInfo.api !== GraphicsInfo.Software
        layer.samples: 4
        layer.textureSize: Qt.size(Math.ceil(width * KitShapes.canvasScale), Math.ceil(height * KitShapes.canvasScale))
        ClipWatch {
            id: badgeClip
            target: badge
        }
        ShapePath {
            fillColor: BasicTheme.primaryColor
            strokeColor: "transparent"
            strokeWidth: -1
            startX: 0; startY: 0
            PathLine { x: badge.width - chip.radius; y: 0 }
            PathArc { x: badge.width; y: chip.radius; radiusX: chip.radius; radiusY: chip.radius }
            PathLine { x: badge.width; y: badge.height }
            PathLine { x: 0; y: 0 }
        }
        Text {
            x: 7
            y: -2
            text: "✓"
            textFormat: Text.PlainText
            font.pixelSize: 9
            color: "white"
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: chip.tapped()
    }
}
