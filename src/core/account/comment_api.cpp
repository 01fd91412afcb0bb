#include "core/account/comment_api.h"

#include "core/models/model_parse.h"
#include "core/net/analysis_provider.h"
#include "core/net/app_config.h"
#include "core/net/webapi.h"
#include "core/ui/toast_manager.h"

#include <QTimeZone>

using namespace modelparse;

namespace {
std::optional<QDateTime> parseCommentTime(const QString &text)
{
    QDateTime dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid())
        dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(text, Qt::ISODate);
    if (!dt.isValid())
        return std::nullopt;
    return dt;
}
} // namespace

QString CommentListData::defaultAvatar()
{
    QString host = AppConfig::serviceHost();
    if (!host.contains(QLatin1String("://")))
        host = QStringLiteral("https://") + host;
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    return host + QStringLiteral("/data/image/2022/09/29/man.png");
}

CommentListData CommentListData::fromJson(const Json &map)
{
    if (!map.is_object())
        throw ModelError(QStringLiteral("a comment must be an object"));
    CommentListData c;
    c.id = strictInt(map, "id");
    c.nickname = strictOptText(map, "nickname").value_or(QStringLiteral("匿名用户"));
    std::optional<QString> avatar = strictOptText(map, "avatar");
    c.avatar = avatar ? *avatar : defaultAvatar();
    c.message = strictOptText(map, "message");
    auto created = parseCommentTime(strictText(map, "created_at"));
    if (!created)
        fail("created_at", "a date-time text");
    c.createdAt = *created;
    c.province = strictOptText(map, "province").value_or(QStringLiteral("全国"));
    c.userId = strictOptInt(map, "userId").value_or(0);
    return c;
}

QVariantMap CommentListData::toVariantMap() const
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("nickname"), nickname},
            {QStringLiteral("avatar"), avatar},
            {QStringLiteral("message"), message ? QVariant(*message) : QVariant()},
            {QStringLiteral("createdAt"), createdAt},
            {QStringLiteral("province"), province},
            {QStringLiteral("userId"), userId}};
}

QCoro::Task<std::optional<CommentListData>> CommentApi::submitComment(QString message, qint64 questionId)
{
    Json body = Json::object();
    body["belongValue"] = questionId;
    body["message"] = json::s(message);
    body["belong"] = 1;
    body["parentId"] = 0;
    body["ip"] = json::s(AnalysisProvider::instance().ip());
    WebApi api;
    Reply reply = co_await api.postData(QStringLiteral("qmr_com_v2"), std::move(body));
    if (!reply.ok())
        co_return std::nullopt;
    ToastManager::show(QStringLiteral("评论成功"));
    try {
        co_return CommentListData::fromJson(reply.data);
    } catch (const std::exception &) {
        // Stored, but the answer cannot be shown: the page adds nothing.
        co_return std::nullopt;
    }
}

QCoro::Task<bool> CommentApi::deleteComment(qint64 commentId)
{
    static WebApi shared;
    Json body = Json::object();
    body["commentId"] = commentId;
    Reply reply = co_await shared.postData(QStringLiteral("qmr_com_v2_delete"), std::move(body));
    co_return reply.ok();
}
