import QtQuick

// Route "/test_topic_page": placeholder until the page is built.
RoutePlaceholder {
    objectName: "TestTopicIndex"
    title: "TestTopicIndex (/test_topic_page)"
}
