import QtQuick
import Quorvel

// The dialog "version_update_dialog": the overlay host creates it with the version record and
// the overlay's height, which the body keeps inside with a margin of 24 above and below.
Item {
    id: root
    property string recordJson
    property string dialogTag
    property int dialogId
    property real availableHeight: Number.POSITIVE_INFINITY
    readonly property alias downloader: body.downloader

    implicitWidth: body.implicitWidth
    implicitHeight: body.implicitHeight
    width: implicitWidth
    height: implicitHeight

    QuestionDownloader {
        id: body
        width: root.width
        maxHeight: root.availableHeight - 48
        recordJson: root.recordJson
    }
}
