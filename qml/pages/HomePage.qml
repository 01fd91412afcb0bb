import QtQuick

// Route "/": placeholder until the page is built.
RoutePlaceholder {
    objectName: "HomePage"
    title: "HomePage (/)"
}
