import QtQuick
import Quorvel

// Route "/zti_page" (历年真题): the past papers of the current category; tabs of the categories with past papers.
CataloguePage {
    id: page
    objectName: "ZtiIndex"
    tabFilter: CategoryTabs.Zti

    ZtiWidget {
        objectName: "ztiWidget"
        anchors.fill: parent
        categoryId: page.currentCategoryId
    }
}
