import QtQuick
import Quorvel

// The QR code with its expiry panel, and the two lines below it.
Column {
    id: root
    spacing: 0
    property alias loginState: login
    readonly property color primaryColor: BasicTheme.primaryColor
    readonly property color descTextColor: BasicTheme.descTextColor

    QrcodeLoginState { id: login }

    // The square, drawn on whole device pixels: the software renderer repaints a live window in
    // pieces, and a square whose edges fall inside pixels left 1-pixel lines of what was drawn
    // before along them.
    Item {
        id: square
        objectName: "qrSquare"
        width: 314
        height: 314
        anchors.horizontalCenter: parent.horizontalCenter

        PixelSnap {
            id: squareSnap
            target: square
        }
        Rectangle {
            x: squareSnap.dx
            y: squareSnap.dy
            width: squareSnap.boxWidth
            height: squareSnap.boxHeight
            color: "white"

            Image {
                id: qr
                objectName: "qrImage"
                anchors.fill: parent
                source: login.imageSource
                fillMode: Image.PreserveAspectFit
                smooth: false
                cache: false
            }

            // Over an expired code, and over the empty square after a failed fetch: a new try.
            Rectangle {
                objectName: "expiredPanel"
                anchors.fill: parent
                visible: login.expired || login.fetchFailed
                color: Qt.rgba(0, 0, 0, 0.75)

                Column {
                    anchors.centerIn: parent
                    spacing: 20
                    Text {
                        objectName: "panelText"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: login.expired ? "二维码已过期" : "二维码获取失败"
                        color: "white"
                        font.pixelSize: 18
                        font.weight: Font.Medium
                    }
                    PrimaryButton {
                        objectName: "refreshButton"
                        anchors.horizontalCenter: parent.horizontalCenter
                        fixedWidth: 140
                        height: 44
                        fontSize: 16
                        text: "点击刷新"
                        onTapped: login.refresh()
                    }
                }
            }
        }
    }

    Item { width: 1; height: 16 }

    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        // Latin and CJK glyphs come from different fonts: the parts share the first one's baseline.
        Text { id: scanFirst; text: "请使用"; color: root.descTextColor; font.pixelSize: 20; font.weight: Font.Medium }
        Text {
            anchors.baseline: scanFirst.baseline
            text: "QuorvelAPP"; color: root.primaryColor; font.pixelSize: 20; font.weight: Font.Medium
        }
        Text {
            anchors.baseline: scanFirst.baseline
            text: "扫码登录"; color: root.descTextColor; font.pixelSize: 20; font.weight: Font.Medium
        }
    }

    Item { width: 1; height: 24 }

    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        Text {
            id: termsFirst
            text: "登陆成功表示您已阅读并同意"
            color: root.descTextColor
            font { pixelSize: 16; weight: Font.Medium; family: BasicTheme.fontFamily }
        }
        Text {
            anchors.baseline: termsFirst.baseline
            objectName: "privacyLink"
            text: "《隐私政策》"
            color: root.primaryColor
            font { pixelSize: 16; weight: Font.Medium; family: BasicTheme.fontFamily }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: login.openPrivacyPolicy()
            }
        }
        Text {
            anchors.baseline: termsFirst.baseline
            text: "和"
            color: root.descTextColor
            font { pixelSize: 16; weight: Font.Medium; family: BasicTheme.fontFamily }
        }
        Text {
            anchors.baseline: termsFirst.baseline
            objectName: "agreementLink"
            text: "《用户协议》"
            color: root.primaryColor
            font { pixelSize: 16; weight: Font.Medium; family: BasicTheme.fontFamily }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: login.openUserAgreement()
            }
        }
    }
}
