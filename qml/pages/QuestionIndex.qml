import QtQuick

// Route "/question_page": placeholder until the page is built.
RoutePlaceholder {
    objectName: "QuestionIndex"
    title: "QuestionIndex (/question_page)"
}
