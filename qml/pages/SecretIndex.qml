import QtQuick
import Quorvel

// Route "/secret_page" (考前密卷): the mock papers of the current category; tabs of the categories with mock papers.
CataloguePage {
    id: page
    objectName: "SecretIndex"
    tabFilter: CategoryTabs.Secret

    SecretWidget {
        objectName: "secretWidget"
        anchors.fill: parent
        categoryId: page.currentCategoryId
    }
}
