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
        running: true
        from: 0
        to: Math.max(0, Math.min(100, gauge.value))
        duration: 1000
        easing.type: Easing.Linear
    }
    onValueChanged: rise.restart()

    Shape {
        anchors.fill: parent
        ShapePath {
            strokeColor: "#331378FF"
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
        Text {
            objectName: "gaugeCentre"
            anchors.horizontalCenter: parent.horizontalCenter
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
