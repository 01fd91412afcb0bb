import QtQuick
import Quorvel
import QtQuick.Controls.Basic

// The "考试范围" slider: 0 to 100 in steps of 10, with the thumb and track of the kit.
Slider {
    id: slider
    from: 0
    to: 100
    stepSize: 10
    snapMode: Slider.SnapAlways
    implicitWidth: 300
    implicitHeight: 30
    padding: 0

    background: WDCustomTrackShape {
        x: slider.leftPadding
        y: slider.topPadding
        width: slider.availableWidth
        height: slider.availableHeight
        position: slider.visualPosition
    }
    handle: MySliderThumbRect {
        value: slider.value
        x: slider.leftPadding + 22 + slider.visualPosition * (slider.availableWidth - 44) - width / 2
        y: slider.topPadding + (slider.availableHeight - height) / 2
    }
}
