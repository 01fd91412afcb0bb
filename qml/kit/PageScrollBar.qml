import QtQuick
import QtQuick.Controls
import Quorvel

// The vertical bar of a scrolling view: shown, at rest too, whenever the content is taller than
// the view, so that what lies below the fold is seen to be there; absent otherwise.
ScrollBar {
    policy: size < 1 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
    minimumSize: 0.08
}
