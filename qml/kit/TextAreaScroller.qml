import QtQuick
import QtQuick.Controls

// The scrolling frame of a text box that sits inside a scrolling page: the box's TextArea goes
// in as `TextArea.flickable: TextArea { ... }`. While its text fits, the frame takes no wheel
// and no drag, so the wheel over the box scrolls the page; once the text runs longer, the wheel
// scrolls the text, and at either end of it the page again.
Flickable {
    id: frame
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    flickableDirection: Flickable.VerticalFlick
    interactive: contentHeight > height
    ScrollBar.vertical: ScrollBar {
        policy: frame.interactive ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
    }
}
