#pragma once
// Users' comments on a question: the comment model and the service calls that post and delete
// one. The comments of a question arrive with its detail ("qmr_question_detail" "commentList").
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

struct CommentListData
{
    qint64 id = 0;
    QString nickname;              // "匿名用户" when absent
    QString avatar;                // the default avatar on the service host when absent
    std::optional<QString> message;
    QDateTime createdAt;           // local unless the text names a zone
    QString province;              // "全国" when absent
    qint64 userId = 0;

    // Throws ModelError when "id" is no integer or "created_at" is missing or no date-time text.
    static CommentListData fromJson(const Json &map);
    static QString defaultAvatar();
    QVariantMap toVariantMap() const;
};

class CommentApi
{
public:
    // The new comment as the service stored it (toast "评论成功"), or none.
    QCoro::Task<std::optional<CommentListData>> submitComment(QString message, qint64 questionId);
    // True when the service deleted it.
    QCoro::Task<bool> deleteComment(qint64 commentId);
};
