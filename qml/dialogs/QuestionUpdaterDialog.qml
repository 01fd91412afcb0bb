import QtQuick
import Quorvel

// The dialog "version_update_dialog": the overlay host creates it with the version record.
Item {
    id: root
    property string recordJson
    property string dialogTag
    property int dialogId
    readonly property alias downloader: body.downloader

    implicitWidth: body.implicitWidth
    implicitHeight: body.implicitHeight
    width: implicitWidth
    height: implicitHeight

    QuestionDownloader {
        id: body
        width: root.width
        recordJson: root.recordJson
    }
}
