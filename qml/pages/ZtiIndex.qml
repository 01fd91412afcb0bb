import QtQuick

// Route "/zti_page": placeholder until the page is built.
RoutePlaceholder {
    objectName: "ZtiIndex"
    title: "ZtiIndex (/zti_page)"
}
