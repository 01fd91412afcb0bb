import QtQuick

// Route "/error_page, /collect_page": placeholder until the page is built.
RoutePlaceholder {
    objectName: "ErrorCollectIndex"
    title: "ErrorCollectIndex (/error_page, /collect_page)"
}
