import QtQuick
import Quorvel

// Route "/zti_page": the past papers of the current category.
BasicLayoutBuilder {
    objectName: "ZtiIndex"
    ZtiWidget {
        anchors.fill: parent
        categoryId: TabBarController.currCategoryId
    }
}
