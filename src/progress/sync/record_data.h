#pragma once
// Change records: what the outbox queues, applies to the snapshot and posts to the service.
#include "core/json.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace record_time {
// "yyyy-MM-dd HH:mm:ss", local time.
QString format(const QDateTime &t);
// Parses that form (a 'T' between date and time is accepted too); invalid when it does not parse.
QDateTime parse(const QString &text);
} // namespace record_time

// One queued change record.
struct RecordData
{
    QString type;                       // "add_result", "del_error", "add_collect", ...
    Json properties = Json::object();   // handed over by the producer, never changed
    QDateTime createdAt;                // when it was queued (local)
    std::optional<QDateTime> flushAt;   // the last send attempt, none before the first

    // {"type", "properties", "createdAt", "flushAt"} in this order; flushAt null when none.
    Json toMap() const;
    // Reads toMap's form back. Throws std::invalid_argument when "type" is no text, "properties"
    // no map, "createdAt" no parsable time or "flushAt" neither null nor a parsable time.
    static RecordData fromMap(const Json &map);
};

// The properties of one "add_result" record.
struct UserResult
{
    QString uuid;                        // the run's UUID, "" when none
    std::optional<qint64> paperId;
    std::optional<QString> paperName;
    int paperType = 0;
    std::optional<qint64> chapterId;
    std::optional<QString> chapterName;
    std::optional<Json> randMap;         // the option shuffle
    qint64 topicId = 0;                  // the question id
    std::optional<qint64> dataId;        // the bank row id
    int type = 0;                        // question type
    qint64 parentId = 0;                 // 0 for a top-level question
    int result = 0;                      // 1 right, 0 wrong
    std::optional<QStringList> checked;  // ticked letters
    std::optional<QString> answer;
    bool isHistory = true;
    bool isError = false;
    qint64 categoryId = 0;
    QDateTime createdAt;

    // The 18 keys, in the service's order.
    Json toMap() const;
};
