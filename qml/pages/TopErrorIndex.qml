import QtQuick

// Route "/top_error_page": placeholder until the page is built.
RoutePlaceholder {
    objectName: "TopErrorIndex"
    title: "TopErrorIndex (/top_error_page)"
}
