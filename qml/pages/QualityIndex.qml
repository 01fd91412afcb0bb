import QtQuick
import Quorvel

// Route "/quality_page" ("考点必刷"): the high-frequency sets of the current category.
BasicLayoutBuilder {
    objectName: "QualityIndex"
    QualityWidget {
        anchors.fill: parent
        categoryId: TabBarController.currCategoryId
    }
}
