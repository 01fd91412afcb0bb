/*
 * Turns change records into JSON maps and back, with times written as local-time text to the
 * second. RecordData::toMap and fromMap are a pair: what one writes the other reads, and both
 * leave the time form to record_time. UserResult::toMap goes one way only and yields a map fit for
 * a record's properties.
 */
#include "progress/sync/record_data.h"

#include <stdexcept>

namespace record_time {

// Milliseconds are dropped, so a time that went through format and parse comes back cut to the
// whole second.
QString format(const QDateTime &t)
{
    return t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QDateTime parse(const QString &text)
{
    QString s = text.trimmed();
    s.replace(QLatin1Char('T'), QLatin1Char(' '));
    QDateTime t = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Text with a tail fails the exact form; its first 19 characters are date and time, so
    // "2024-05-01T08:15:30.250" is read as 08:15:30. Shorter text passes through left(19) whole
    // and gets its chance below, where "2024-05-01 08:15" means second 0.
    if (!t.isValid())
        t = QDateTime::fromString(s.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!t.isValid())
        t = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm"));
    return t;
}

} // namespace record_time

Json RecordData::toMap() const
{
    Json j = Json::object();
    j["type"] = json::s(type);
    j["properties"] = properties;
    j["createdAt"] = json::s(record_time::format(createdAt));
    j["flushAt"] = flushAt ? Json(json::s(record_time::format(*flushAt))) : Json(nullptr);
    return j;
}

RecordData RecordData::fromMap(const Json &map)
{
    if (!map.is_object())
        throw std::invalid_argument("a record is not a map");
    const Json *type = json::find(map, "type");
    const Json *props = json::find(map, "properties");
    const Json *created = json::find(map, "createdAt");
    const Json *flush = json::find(map, "flushAt");
    if (!type || !type->is_string())
        throw std::invalid_argument("record type is not text");
    if (!props || !props->is_object())
        throw std::invalid_argument("record properties are not a map");
    if (!created || !created->is_string())
        throw std::invalid_argument("record createdAt is missing");
    RecordData r;
    r.type = json::q(type->get<std::string>());
    r.properties = *props;
    r.createdAt = record_time::parse(json::q(created->get<std::string>()));
    if (!r.createdAt.isValid())
        throw std::invalid_argument("record createdAt does not parse");
    // A missing flushAt counts as null: no send was attempted yet.
    if (flush && !flush->is_null()) {
        if (!flush->is_string())
            throw std::invalid_argument("record flushAt is not text");
        QDateTime f = record_time::parse(json::q(flush->get<std::string>()));
        if (!f.isValid())
            throw std::invalid_argument("record flushAt does not parse");
        r.flushAt = f;
    }
    return r;
}

namespace {
// Null keeps "none" apart from a real 0.
template<typename T> Json opt(const std::optional<T> &v)
{
    return v ? Json(*v) : Json(nullptr);
}
Json optText(const std::optional<QString> &v)
{
    return v ? Json(json::s(*v)) : Json(nullptr);
}
} // namespace

Json UserResult::toMap() const
{
    Json j = Json::object();
    j["uuid"] = json::s(uuid);
    j["topic_id"] = topicId;
    j["parent_id"] = parentId;
    j["data_id"] = opt(dataId);
    // The shuffle travels as JSON text inside a string, not as a nested map.
    j["rand_map"] = randMap ? Json(randMap->dump()) : Json(nullptr);
    j["result"] = result;
    j["type"] = type;
    // No ticks gives "", not null as for the other optional fields; ticks A and C give "A,C".
    j["checked"] = checked ? json::s(checked->join(QLatin1Char(','))) : std::string();
    j["answer"] = optText(answer);
    j["chapter_id"] = opt(chapterId);
    j["chapter_name"] = optText(chapterName);
    j["paper_id"] = opt(paperId);
    j["paper_name"] = optText(paperName);
    j["category_id"] = categoryId;
    j["paper_type"] = paperType;
    j["is_history"] = 1;
    j["is_error"] = isError ? 1 : 0;
    j["created_at"] = json::s(record_time::format(createdAt));
    return j;
}
