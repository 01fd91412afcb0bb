/*
 * Wraps the service calls and the key setting the bank file layer needs, reducing each reply to a
 * plain result.
 */
#include "bank/file/bank_service.h"

#include "core/net/app_config.h"
#include "core/net/webapi.h"

#include <QStringList>

namespace BankService {

QCoro::Task<std::optional<QuestionVersionData>> fetchVersionRecord(qint64 examId)
{
    Json query = Json::object();
    query["examId"] = examId;
    WebApi api;
    const Reply reply = co_await api.getData(QString::fromUtf8("qmr_exam_gz_file_v2"), std::move(query), WebApi::ownService);
    // A failed request and a successful reply without data both give nullopt, so callers cannot
    // tell them apart.
    if (!reply.ok() || !reply.hasData || reply.data.is_null())
        co_return std::nullopt;
    co_return QuestionVersionData::fromMap(reply.data);
}

QCoro::Task<bool> clearRecords(const QList<qint64> &categoryIds)
{
    QStringList ids;
    for (qint64 id : categoryIds)
        ids << QString::number(id);
    Json body = Json::object();
    // Sent as one string, not an array: ids 3 and 8 become "3,8".
    body["category_ids"] = json::s(ids.join(QLatin1Char(',')));
    WebApi api;
    const Reply reply = co_await api.postData(QString::fromUtf8("qmr_user_record/clear"), std::move(body));
    co_return reply.ok();
}

QString keyPrefix() { return AppConfig::bankKeyPrefix(); }

} // namespace BankService
