import QtQuick
import Quorvel

// A route whose page is not built yet: the page frame with a white card naming the route.
BasicLayoutBuilder {
    id: page
    property string title: Navigator.currentRoute

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: "white"

        Text {
            anchors.centerIn: parent
            text: page.title
            textFormat: Text.PlainText
            font.pixelSize: 32
            color: "#001932"
        }
    }
}
