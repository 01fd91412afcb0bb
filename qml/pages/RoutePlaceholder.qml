import QtQuick
import Quorvel

// A route whose page is not built yet: a plain white page with the route's name.
Rectangle {
    id: page
    property string title: Navigator.currentRoute
    color: "white"

    Text {
        anchors.centerIn: parent
        text: page.title
        textFormat: Text.PlainText
        font.pixelSize: 32
        color: "#001932"
    }
}
