import QtQuick
import QtQuick.Window
import Quorvel

// The one window. Everything is laid out in design units on a canvas 1200 units wide and drawn
// scaled by window width / 1200.
Window {
    id: window
    width: 1024
    height: 768
    minimumWidth: 1024
    minimumHeight: 768
    visible: true
    title: "Quorvel"
    color: "transparent"

    Item {
        id: canvas
        objectName: "canvas"
        width: 1200
        height: window.height * 1200 / window.width
        scale: window.width / 1200
        transformOrigin: Item.TopLeft

        Binding {
            target: KitShapes
            property: "canvasScale"
            value: canvas.scale * Screen.devicePixelRatio
            when: canvas.scale > 0
        }

        // The page host: every page of the stack stays alive, only the top one is shown.
        Item {
            id: pageHost
            objectName: "pageHost"
            anchors.fill: parent

            Repeater {
                model: Navigator.pages
                delegate: Loader {
                    id: pageLoader
                    required property string route
                    required property url pageSource
                    required property bool isTop
                    objectName: "page:" + route
                    anchors.fill: parent
                    source: pageSource
                    visible: isTop
                    enabled: isTop
                    focus: isTop

                    Text {
                        visible: pageLoader.status === Loader.Error
                        anchors.centerIn: parent
                        text: "页面载入失败：" + pageLoader.route
                        textFormat: Text.PlainText
                        font.pixelSize: 24
                        color: Qt.rgba(0, 0, 0, 0.87)
                    }
                }
            }
        }

        OverlayHost {
            anchors.fill: parent
        }
    }
}
