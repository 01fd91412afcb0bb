#pragma once
// Question counts by type and the test-point filings of a category.
#include "bank/models/model_parse.h"

#include <QList>
#include <QString>
#include <optional>

// The question count of one type in a category.
struct TypeData
{
    std::optional<int> type; // "type"
    qint64 total = 0;        // "total"
    qint64 com = 0;          // "com"

    static TypeData fromJson(const Json &map);
};

struct TypeListData
{
    QList<TypeData> data;
    static TypeListData fromJson(const Json &map);
};

// One filing of a question under a test point. questionId is the filing's question
// reference, which is the question's bank row id (QuestionListData::dataId).
struct QuestionTopicData
{
    qint64 questionId = 0;
    qint64 topicId = 0;
    QString topicName;

    static QuestionTopicData fromJson(const Json &map);
};
