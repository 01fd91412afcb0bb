import QtQuick

// Route "/chapter_page": placeholder until the page is built.
RoutePlaceholder {
    objectName: "ChapterIndex"
    title: "ChapterIndex (/chapter_page)"
}
