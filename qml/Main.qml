import QtQuick
import QtQuick.Window

Window {
    width: 1024
    height: 768
    minimumWidth: 1024
    minimumHeight: 768
    visible: true
    title: "Quorvel"
}
