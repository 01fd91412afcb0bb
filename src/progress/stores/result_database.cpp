/*
 * Reads answers from the snapshot as objects, counts them for one question, and lists the
 * questions filed under a test point. The object reads pass a filter to the snapshot service and
 * turn the rows of the returned statement into results. The count takes the service's reply form
 * instead, since it needs one row of sums and no objects. The test-point list comes from the
 * question bank.
 */
#include "progress/stores/result_database.h"

#include "progress/snapshot/snapshot_database_service.h"
#include "progress/stores/store_support.h"

#include <QDebug>
#include <sqlite3.h>

using namespace StoreSupport;

Result Result::fromMap(const Json &row)
{
    Result r;
    // Result adds no field of its own, so filling the base part fills the whole object.
    static_cast<AnswerRow &>(r) = AnswerRow::fromRow(row);
    return r;
}

Result Result::fromStatement(const StatementRow &row, const Columns &c)
{
    Result r;
    static_cast<AnswerRow &>(r) = AnswerRow::fromStatement(row, c);
    return r;
}

QCoro::Task<QList<Result>> ResultDatabase::getWithCategoryId(qint64 categoryId, ResultGrouping groupBy)
{
    Json filter{{"category_id", categoryId}};
    switch (groupBy) {
    case ResultGrouping::TopicId: filter["group_by"] = "topic_id"; break;
    case ResultGrouping::DataId: filter["group_by"] = "data_id"; break;
    case ResultGrouping::ChapterId: filter["group_by"] = "chapter_id"; break;
    case ResultGrouping::None: break;
    }
    auto st = SnapshotDatabaseService::resultStatement(filter);
    co_return readStatement<Result>(st, "answer");
}

QCoro::Task<QList<Result>> ResultDatabase::getWithUuid(QString uuid)
{
    auto st = SnapshotDatabaseService::resultStatement(Json{{"uuid", json::s(uuid)}});
    co_return readStatement<Result>(st, "answer");
}

QCoro::Task<std::optional<AnswerCount>> ResultDatabase::getWithTopicId(qint64 topicId)
{
    // Because the sums are grouped by question, a question without answers yields no row, which
    // becomes none below. Without the group, SQL would return one row of sums even then.
    Json filter{{"fields", json::s(HistoryDatabase::kCountFields)},
                {"topic_ids", json::s(QString::number(topicId))},
                {"group_by", "topic_id"}};
    if (auto category = currentCategoryId())
        filter["category_id"] = *category;
    const Reply reply = SnapshotDatabaseService::getResultWithCategoryId(filter);
    const Json *rows = rowsOf(reply);
    if (!rows || rows->empty())
        co_return std::nullopt;
    co_return AnswerCount{intOr((*rows)[0], "com", 0), intOr((*rows)[0], "total", 0)};
}

QCoro::Task<QList<qint64>> TopicDatabase::getQuestionIdsByCategoryId(qint64 topicPointId)
{
    BankHandle db = co_await bank();
    QList<qint64> out;
    auto st = db->prepare(QStringLiteral("select questionId from app_topic_question where topicId = ?"));
    st.bind(1, std::int64_t(topicPointId));
    while (st.step()) {
        // Integers are taken as they are and other kinds through their text, so a stored "12"
        // counts while "12.5" is skipped.
        Json value = st.columnType(0) == SQLITE_INTEGER ? Json(static_cast<long long>(st.int64(0)))
                                                        : Json(st.text(0).toStdString());
        if (auto id = strictInteger(value))
            out.append(*id);
        else
            qDebug().noquote() << "Test-point question skipped: questionId is not an integer";
    }
    co_return out;
}
