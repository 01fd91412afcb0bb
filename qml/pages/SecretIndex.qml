import QtQuick

// Route "/secret_page": placeholder until the page is built.
RoutePlaceholder {
    objectName: "SecretIndex"
    title: "SecretIndex (/secret_page)"
}
