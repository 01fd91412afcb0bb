#include "core/account/comment_api.h"

#include "core/models/model_parse.h"
#include "core/net/analysis_provider.h"
#include "core/net/app_config.h"
#include "core/net/webapi.h"
#include "core/ui/toast_manager.h"

#include <QTimeZone>

using namespace modelparse;

namespace {
// "yyyy-MM-dd HH:mm:ss" read field by field: the general parser asks for the time zone's rules
// several times per text, which a reply of thousands of comments feels. Nothing when the text
// has another shape or names no valid local time.
std::optional<QDateTime> parsePlainTime(const QString &text)
{
    if (text.size() != 19)
        return std::nullopt;
    int fields[6] = {};
    const int starts[6] = {0, 5, 8, 11, 14, 17};
    const int lengths[6] = {4, 2, 2, 2, 2, 2};
    for (int f = 0; f < 6; ++f)
        for (int i = starts[f]; i < starts[f] + lengths[f]; ++i) {
            const char16_t c = text.at(i).unicode();
            if (c < u'0' || c > u'9')
                return std::nullopt;
            fields[f] = fields[f] * 10 + (c - u'0');
        }
    if (text.at(4) != u'-' || text.at(7) != u'-' || text.at(10) != u' ' || text.at(13) != u':' || text.at(16) != u':')
        return std::nullopt;
    const QDate date(fields[0], fields[1], fields[2]);
    const QTime time(fields[3], fields[4], fields[5]);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    QDateTime dt(date, time);
    // A time the local clock skips is left to the general parser, as before.
    if (!dt.isValid() || dt.date() != date || dt.time() != time)
        return std::nullopt;
    return dt;
}

std::optional<QDateTime> parseCommentTime(const QString &text)
{
    if (auto plain = parsePlainTime(text))
        return plain;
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
    if (!reply.ok()) {
        // No reply map came back (a broken connection, a page that is no reply): the user is
        // told, as nobody can say whether the comment was stored. A refusal stays silent.
        if (reply.code < 0)
            ToastManager::show(QStringLiteral("网络异常，请重试"));
        co_return std::nullopt;
    }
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
