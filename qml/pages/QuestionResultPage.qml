import QtQuick

// Route "/question_result_page": placeholder until the page is built.
RoutePlaceholder {
    objectName: "QuestionResultPage"
    title: "QuestionResultPage (/question_result_page)"
}
