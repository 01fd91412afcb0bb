#pragma once
// Every not-deleted answer of the user, history or not, as Result objects; and the questions
// filed under one test point (TopicDatabase, on the question bank).
#include "progress/stores/history_database.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>

struct Result : AnswerRow
{
    // Requires uuid, topic_id, parent_id and result. Throws StoreSupport::RowError.
    static Result fromMap(const Json &row);
    // The same from the current row of a statement.
    static Result fromStatement(const StoreSupport::StatementRow &row, const Columns &c);
};

// How ResultDatabase::getWithCategoryId folds the rows: one row per value of the column.
enum class ResultGrouping { None, TopicId, DataId, ChapterId };

struct AnswerCount
{
    qint64 com = 0;    // times answered
    qint64 total = 0;  // times right
};

class ResultDatabase
{
public:
    static QCoro::Task<QList<Result>> getWithCategoryId(qint64 categoryId, ResultGrouping groupBy = ResultGrouping::None);
    // Every answer of the run, in any category.
    static QCoro::Task<QList<Result>> getWithUuid(QString uuid);
    // How often the question was answered and how often right, in the current category (every
    // category when there is none); none when it was never answered.
    static QCoro::Task<std::optional<AnswerCount>> getWithTopicId(qint64 topicId);
};

class TopicDatabase
{
public:
    // Row ids of app_question filed under the test point, in the bank's order (duplicates kept,
    // values that are not integers left out).
    static QCoro::Task<QList<qint64>> getQuestionIdsByCategoryId(qint64 topicPointId);
};
