import QtQuick
import Quorvel

// Route "/login_page": the QR-code sign-in, on its own full-window layout.
Item {
    id: page
    objectName: "loginPage"

    Image {
        anchors.fill: parent
        source: "qrc:/Quorvel/assets/image/login_bg.svg"
        fillMode: Image.PreserveAspectCrop
        horizontalAlignment: Image.AlignRight
        sourceSize.width: 2400
        asynchronous: false
    }

    Rectangle {
        id: card
        width: 460
        height: 540
        radius: 20
        color: "white"
        anchors.right: parent.right
        anchors.rightMargin: 76
        anchors.verticalCenter: parent.verticalCenter

        Column {
            anchors.top: parent.top
            anchors.topMargin: 40
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 28

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 12
                Image {
                    width: 36
                    height: 36
                    anchors.verticalCenter: parent.verticalCenter
                    source: "qrc:/Quorvel/assets/image/logo_radius.png"
                    sourceSize: Qt.size(72, 72)
                    smooth: true
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Quorvel"
                    color: BasicTheme.basicTextColor
                    font.pixelSize: 32
                    font.weight: Font.Medium
                }
            }

            QrcodeLoginWidget {
                id: qrView
                objectName: "qrcodeLoginWidget"
            }
        }
    }
}
