import QtQuick
import Quorvel

// Route "/chapter_page": chapter practice of the current category; tabs for every category.
CataloguePage {
    id: page
    objectName: "ChapterIndex"
    tabFilter: CategoryTabs.NoFilter

    ChapterWidget {
        objectName: "chapterWidget"
        anchors.fill: parent
        categoryId: page.currentCategoryId
    }
}
