import QtQuick
import Quorvel

// The zoomable picture viewer: the picture fits whole inside 750 x 1260 at first, can be
// zoomed (wheel, pinch) but not below that, panned when zoomed; a tap closes it.
Item {
    id: viewer
    property string dialogTag
    property int dialogId
    property string source

    implicitWidth: 750
    implicitHeight: 1260

    ImageViewerState {
        id: state
        imageWidth: picture.implicitWidth
        imageHeight: picture.implicitHeight
    }

    Image {
        id: picture
        source: viewer.source
        asynchronous: true
        cache: true
        smooth: true
        visible: status === Image.Ready
        width: implicitWidth
        height: implicitHeight
        x: (viewer.width - width) / 2 + state.offset.x
        y: (viewer.height - height) / 2 + state.offset.y
        scale: state.scale
    }
    // Loading or failed: a quiet placeholder that still closes on a tap.
    Rectangle {
        visible: picture.status !== Image.Ready
        anchors.centerIn: parent
        width: 160
        height: 120
        radius: 8
        color: "#33FFFFFF"
        Text {
            anchors.centerIn: parent
            text: picture.status === Image.Loading ? "图片加载中…" : "图片加载失败"
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 14
        }
    }
    PinchHandler {
        target: null
        onActiveChanged: state.setPinching(active)
        onActiveScaleChanged: state.pinchTo(activeScale)
    }
    DragHandler {
        target: null
        onActiveChanged: state.setDragging(active, centroid.position)
        onCentroidChanged: state.dragTo(centroid.position)
    }
    WheelHandler {
        target: null
        onWheel: (event) => state.wheel(event.angleDelta.y, Qt.point(event.x - viewer.width / 2, event.y - viewer.height / 2))
    }
    TapHandler {
        onTapped: OverlayManager.closeDialogById(viewer.dialogId, false)
    }
}
