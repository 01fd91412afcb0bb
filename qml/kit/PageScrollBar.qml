import QtQuick
import QtQuick.Controls
import Quorvel

// The vertical bar of a scrolling view: shown, at rest too, whenever the content is taller than
// the view, so that what lies below the fold is seen to be there; absent otherwise. The view's
// content keeps `gutter` free at its right edge, so that the bar never lies over a card.
ScrollBar {
    policy: size < 1 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
    minimumSize: 0.08
    // The bar's width and a gap while it is shown; nothing otherwise.
    readonly property real gutter: policy === ScrollBar.AlwaysOn ? width + 4 : 0
}
