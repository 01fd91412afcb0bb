import QtQuick

// A round gauge filled from the bottom to `fill` (0..1) with a wavy surface, the text in its
// middle.
Item {
    id: gauge
    property real fill: 0
    property color color: "#EB7D69"
    property string text
    implicitWidth: 54
    implicitHeight: 54

    Canvas {
        id: canvas
        anchors.fill: parent
        property real level: gauge.fill
        onLevelChanged: requestPaint()
        onWidthChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            const w = width, h = height, r = Math.min(w, h) / 2
            ctx.reset()
            ctx.save()
            ctx.beginPath()
            ctx.arc(w / 2, h / 2, r - 1, 0, 2 * Math.PI)
            ctx.closePath()
            ctx.fillStyle = Qt.rgba(1, 1, 1, 0.12)
            ctx.fill()
            ctx.clip()
            const top = h - h * Math.max(0, Math.min(1, level))
            const amp = level > 0 && level < 1 ? 3 : 0
            ctx.beginPath()
            ctx.moveTo(0, h)
            for (let x = 0; x <= w; x += 2)
                ctx.lineTo(x, top + amp * Math.sin(x / w * 2 * Math.PI))
            ctx.lineTo(w, h)
            ctx.closePath()
            ctx.fillStyle = gauge.color
            ctx.fill()
            ctx.restore()
            ctx.beginPath()
            ctx.arc(w / 2, h / 2, r - 1, 0, 2 * Math.PI)
            ctx.lineWidth = 2
            ctx.strokeStyle = gauge.color
            ctx.stroke()
        }
    }
    Text {
        anchors.centerIn: parent
        text: gauge.text
        textFormat: Text.PlainText
        color: "white"
        font.pixelSize: 13
        font.weight: Font.Bold
    }
}
