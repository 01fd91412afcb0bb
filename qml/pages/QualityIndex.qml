import QtQuick

// Route "/quality_page": placeholder until the page is built.
RoutePlaceholder {
    objectName: "QualityIndex"
    title: "QualityIndex (/quality_page)"
}
