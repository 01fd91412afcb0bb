import QtQuick
import Quorvel

// The title of one part of the feedback form.
Text {
    color: BasicTheme.basicTextColor
    font.pixelSize: 16
    font.weight: Font.Medium
    bottomPadding: 12
}
