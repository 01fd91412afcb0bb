import QtQuick
import Quorvel

// Route "/secret_page" ("考前密卷"): the mock papers of the current category.
BasicLayoutBuilder {
    objectName: "SecretIndex"
    SecretWidget {
        anchors.fill: parent
        categoryId: TabBarController.currCategoryId
    }
}
