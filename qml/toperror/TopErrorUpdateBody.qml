import QtQuick
import Quorvel

// The body of the update dialog: counts as rich text, removed in red and added in green.
Text {
    property string html
    objectName: "topErrorUpdateBody"
    width: 320
    horizontalAlignment: Text.AlignHCenter
    wrapMode: Text.WordWrap
    textFormat: Text.RichText
    font.pixelSize: 15
    lineHeight: 1.3
    color: BasicTheme.basicTextColor
    // The body is made from counts only; the style classes become colours here.
    text: html.replace(/class='error'/g, "style='color:#E6827E'").replace(/class='success'/g, "style='color:#78C679'")
}
