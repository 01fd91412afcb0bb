import QtQuick
import Quorvel

// The percentage slider's track: 22 in from each end of the slider box, trackHeight high,
// the part left of the thumb in the active colour.
Item {
    id: track
    property real trackHeight: 6
    // 0..1: how much of the track is active.
    property real position: 0
    property color activeColor: BasicTheme.primaryColor
    property color inactiveColor: "#8A9099"
    readonly property rect trackRect: KitShapes.trackRect(0, 0, width, height, trackHeight)

    Rectangle {
        x: track.trackRect.x
        y: track.trackRect.y
        width: track.trackRect.width
        height: track.trackRect.height
        radius: height / 2
        color: track.inactiveColor
    }
    Rectangle {
        x: track.trackRect.x
        y: track.trackRect.y
        width: track.trackRect.width * track.position
        height: track.trackRect.height
        radius: height / 2
        color: track.activeColor
    }
}
