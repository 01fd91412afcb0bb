import QtQuick
import QtQuick.Controls
import Quorvel

// The dialog frame: a 373-wide white card with title bar, scrolling body and footer, inside an
// outer margin of 24. The frame closes nothing itself: handle cancelled() and confirmed().
// An empty cancelText means no cancel button and no close icon.
Item {
    id: frame
    property string title
    property string cancelText: ""
    property string confirmText: "确定"
    // The height the frame may take (the overlay's height); the body scrolls beyond its share.
    property real availableHeight: 900
    default property alias content: body.data
    readonly property bool hasCancel: cancelText !== ""
    readonly property real bodyMaxHeight: KitShapes.dialogBodyMaxHeight(availableHeight)
    signal cancelled()
    signal confirmed()

    implicitWidth: 373 + 48
    implicitHeight: card.height + 48

    SoftShadow {
        x: card.x
        y: card.y
        width: card.width
        height: card.height
        radius: card.radius
        strength: 0.08
    }
    Rectangle {
        id: card
        x: 24
        y: 24
        width: 373
        height: column.height
        radius: 4
        color: "transparent"
        clip: true

        RoundBox {
            anchors.fill: parent
            radius: 4
            color: "white"
        }

        Column {
            id: column
            width: parent.width

            Item {
                width: parent.width
                height: 56.5
                Text {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.leftMargin: 24
                    anchors.rightMargin: 24
                    anchors.verticalCenter: parent.verticalCenter
                    text: frame.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                    color: BasicTheme.basicTextColor
                }
                Hairline {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    color: BasicTheme.borderColor
                }
            }
            Flickable {
                id: scroller
                ScrollBar.vertical: PageScrollBar {}
                objectName: "dialogBody"
                width: parent.width
                height: Math.min(body.childrenRect.height + 48, frame.bodyMaxHeight)
                contentWidth: width
                contentHeight: body.childrenRect.height + 48
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                interactive: contentHeight > height
                Item {
                    id: body
                    x: 24
                    y: 24
                    width: scroller.width - 48
                    height: childrenRect.height
                }
            }
            Item {
                width: parent.width
                height: 66
                Hairline {
                    width: parent.width
                    color: BasicTheme.borderColor
                }
                Row {
                    anchors.right: parent.right
                    anchors.rightMargin: 24
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    GuestButton {
                        objectName: "dialogCancel"
                        visible: frame.hasCancel
                        text: frame.cancelText
                        labelColor: BasicTheme.cancelLabelColor
                        onTapped: frame.cancelled()
                    }
                    PrimaryButton {
                        objectName: "dialogConfirm"
                        text: frame.confirmText
                        onTapped: frame.confirmed()
                    }
                }
            }
        }
    }
    Image {
        objectName: "dialogClose"
        visible: frame.hasCancel
        anchors.right: parent.right
        anchors.top: parent.top
        width: 22
        height: 22
        source: "qrc:/Quorvel/assets/image/icon_close_circle.png"
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: frame.cancelled()
        }
    }
}
