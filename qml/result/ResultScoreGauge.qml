import QtQuick
import QtQuick.Shapes
import Quorvel

// A 270-degree arc gauge on the scale 0 to 100, open at the bottom: a translucent track and a
// bar in the primary colour that runs up to the value in one second. Not interactive.
Item {
    id: gauge
    property real value: 0
    property string centreText
    property string caption
    property real thickness: 14
    property real shown: 0

    implicitWidth: 180
    implicitHeight: 180

    NumberAnimation {
        id: rise
        objectName: "gaugeAnimation"
        target: gauge
        property: "shown"
        from: 0
        duration: 1000
        easing.type: Easing.Linear
    }
    // Started once every binding holds its value, and again whenever the value changes. The end
    // is set here rather than bound: a value change handled before the binding of "to" is
    // updated would otherwise start the rise towards the old value and leave the bar at 0.
    Component.onCompleted: { rise.to = Math.max(0, Math.min(100, gauge.value)); rise.restart() }
    onValueChanged: { rise.to = Math.max(0, Math.min(100, gauge.value)); rise.restart() }

    // Track and bar each drawn into a multisampled layer: the GL renderer smooths a path only
    // so, and a translucent stroke drawn straight onto the scene shows darker seams where the
    // pieces of its path overlap; the track is drawn opaque and faded as a whole instead.
    Shape {
        anchors.fill: parent
        opacity: 0.2
        layer.enabled: true
        layer.samples: 4
        layer.textureSize: Qt.size(width * KitShapes.canvasScale, height * KitShapes.canvasScale)
        ShapePath {
            strokeColor: BasicTheme.primaryColor
            strokeWidth: gauge.thickness
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: gauge.width / 2
                centerY: gauge.height / 2
                radiusX: (gauge.width - gauge.thickness) / 2
                radiusY: radiusX
                startAngle: 135
                sweepAngle: 270
            }
        }
    }
    Shape {
        anchors.fill: parent
        layer.enabled: true
        layer.samples: 4
        layer.textureSize: Qt.size(width * KitShapes.canvasScale, height * KitShapes.canvasScale)
        ShapePath {
            strokeColor: BasicTheme.primaryColor
            strokeWidth: gauge.thickness
            fillColor: "transparent"
            capStyle: gauge.shown > 0 ? ShapePath.RoundCap : ShapePath.FlatCap
            PathAngleArc {
                centerX: gauge.width / 2
                centerY: gauge.height / 2
                radiusX: (gauge.width - gauge.thickness) / 2
                radiusY: radiusX
                startAngle: 135
                sweepAngle: 270 * gauge.shown / 100
            }
        }
    }
    Column {
        anchors.centerIn: parent
        spacing: 4
        // A long score (a share of a case question's points) keeps all its digits and is set
        // smaller until it fits inside the ring.
        Text {
            objectName: "gaugeCentre"
            anchors.horizontalCenter: parent.horizontalCenter
            width: gauge.width - 2 * gauge.thickness - 16
            horizontalAlignment: Text.AlignHCenter
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 10
            text: gauge.centreText
            textFormat: Text.PlainText
            font.pixelSize: 36
            font.bold: true
            color: BasicTheme.primaryColor
        }
        Text {
            objectName: "gaugeCaption"
            anchors.horizontalCenter: parent.horizontalCenter
            text: gauge.caption
            textFormat: Text.PlainText
            font.pixelSize: 14
            color: BasicTheme.descTextColor
        }
    }
}
