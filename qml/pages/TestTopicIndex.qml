import QtQuick
import Quorvel

// Route "/test_topic_page" (专项练习): practice by answer state, question type and test point
// of the current category; tabs of the categories with mock papers.
CataloguePage {
    id: page
    objectName: "TestTopicIndex"
    tabFilter: CategoryTabs.Secret

    TestTopicWidget {
        objectName: "testTopicWidget"
        anchors.fill: parent
        categoryId: page.currentCategoryId
    }
}
