import QtQuick
import Quorvel

// Route "/top_error_page" (高频错题): the category's top-error set; tabs of the categories that
// offer one.
CataloguePage {
    id: page
    objectName: "TopErrorIndex"
    tabFilter: CategoryTabs.TopError

    TopErrorWidget {
        objectName: "topErrorWidget"
        anchors.fill: parent
        categoryId: page.currentCategoryId
    }
}
