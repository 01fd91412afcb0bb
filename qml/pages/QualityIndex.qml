import QtQuick
import Quorvel

// Route "/quality_page" (考点必刷): the high-frequency sets of the current category; tabs of the categories with sets.
CataloguePage {
    id: page
    objectName: "QualityIndex"
    tabFilter: CategoryTabs.Quality

    QualityWidget {
        objectName: "qualityWidget"
        anchors.fill: parent
        categoryId: page.currentCategoryId
    }
}
