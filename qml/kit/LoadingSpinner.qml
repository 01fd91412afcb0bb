import QtQuick
import Quorvel
import QtQuick.Shapes

// A thin white circular spinner. Its paths are smoothed by the software renderer itself; the GL
// renderer smooths a path only when multisampled, so there the spinner draws into a
// multisampled layer of its size.
Item {
    id: spinner
    property color color: "white"
    property real strokeWidth: 1.5
    implicitWidth: 30
    implicitHeight: 30
    layer.enabled: visible && GraphicsInfo.api !== GraphicsInfo.Software
    layer.samples: 4
    layer.textureSize: Qt.size(Math.ceil(width * KitShapes.canvasScale), Math.ceil(height * KitShapes.canvasScale))

    Shape {
        anchors.fill: parent
        ShapePath {
            strokeColor: Qt.rgba(spinner.color.r, spinner.color.g, spinner.color.b, 0.25)
            strokeWidth: spinner.strokeWidth
            fillColor: "transparent"
            PathAngleArc {
                centerX: spinner.width / 2
                centerY: spinner.height / 2
                radiusX: spinner.width / 2 - spinner.strokeWidth
                radiusY: radiusX
                startAngle: 0
                sweepAngle: 360
            }
        }
    }
    Shape {
        id: arc
        anchors.fill: parent
        ShapePath {
            strokeColor: spinner.color
            strokeWidth: spinner.strokeWidth
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: spinner.width / 2
                centerY: spinner.height / 2
                radiusX: spinner.width / 2 - spinner.strokeWidth
                radiusY: radiusX
                startAngle: -90
                sweepAngle: 100
            }
        }
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
            running: spinner.visible
        }
    }
}
