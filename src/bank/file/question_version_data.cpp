/*
 * Turns the JSON map of a version record into a QuestionVersionData, or throws VersionRecordError
 * at the first key that breaks a rule. fromMap reads key by key through small typed readers, which
 * report failures through versionFail so that the message names the key. The result is built in a
 * local, so a caller never sees a half-filled record.
 */
#include "bank/file/question_version_data.h"

#include <cmath>

namespace {

// Being noreturn lets strictInt end on this call without returning a value.
[[noreturn]] void versionFail(const char *key, const char *why)
{
    throw VersionRecordError(std::string("version record: \"") + key + "\" " + why);
}

// An explicit null counts as missing, just like an absent key.
const Json &required(const Json &map, const char *key)
{
    const Json *v = json::find(map, key);
    if (!v || v->is_null())
        versionFail(key, "is missing");
    return *v;
}

// A number with an integral value.
qint64 strictInt(const Json &map, const char *key)
{
    const Json &v = required(map, key);
    if (v.is_number_integer() || v.is_number_unsigned())
        return v.get<qint64>();
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // Below 9.0e15 a double still holds each integer exactly, so the cast loses nothing: 3.0
        // gives 3, while 3.5 and 1e16 are refused.
        if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 9.0e15)
            return qint64(d);
    }
    versionFail(key, "is not an integer");
}

QString optionalText(const Json &map, const char *key)
{
    const Json *v = json::find(map, key);
    if (!v || v->is_null())
        return {};
    if (!v->is_string())
        versionFail(key, "is not a text");
    return json::q(v->get<std::string>());
}

QString requiredText(const Json &map, const char *key)
{
    const Json &v = required(map, key);
    if (!v.is_string())
        versionFail(key, "is not a text");
    return json::q(v.get<std::string>());
}

QDateTime dateTime(const Json &map, const char *key)
{
    const QString text = requiredText(map, key).trimmed();
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid())
        t = QDateTime::fromString(text, Qt::ISODate);
    if (!t.isValid())
        versionFail(key, "is not an ISO-8601 date-time");
    // A text with "Z" or an offset is shifted to this machine's zone; one without is already taken
    // as local.
    return t.toLocalTime();
}

} // namespace

QuestionVersionData QuestionVersionData::fromMap(const Json &map)
{
    if (!map.is_object())
        throw VersionRecordError("version record: not a map");
    QuestionVersionData d;
    d.examId = strictInt(map, "examId");
    d.buildCode = strictInt(map, "buildCode");
    d.releaseNotes = optionalText(map, "releaseNotes");
    d.releaseTips = optionalText(map, "releaseTips");
    d.aliPath = requiredText(map, "aliPath");
    d.encryptPath = optionalText(map, "encryptPath");
    const Json *force = json::find(map, "forceUpdate");
    // Lenient, unlike the other keys: absent, null or the text "1" gives false without throwing; 1
    // and 1.0 give true.
    d.forceUpdate = force && force->is_number() && force->get<double>() == 1.0;

    // The text form of the value, parsed as an integer: 3 and "3" both serve.
    {
        const Json &v = required(map, "clearHistory");
        if (v.is_boolean() || v.is_object() || v.is_array())
            versionFail("clearHistory", "is not an integer");
        bool ok = false;
        const qint64 n = json::text(v).trimmed().toLongLong(&ok);
        if (!ok)
            versionFail("clearHistory", "is not an integer");
        d.clearHistory = n;
    }
    d.updatedCountChapter = strictInt(map, "updatedCountChapter");
    d.updatedCountZTi = strictInt(map, "updatedCountZTi");
    d.updatedAt = dateTime(map, "updated_at");
    // Carried by every record; checked, not kept.
    strictInt(map, "size");
    strictInt(map, "updatedCountExpand");
    dateTime(map, "created_at");
    // The whole map is kept, so toMap() still carries keys without a field, such as "size", and
    // fromMap can read it again.
    d.m_source = map;
    return d;
}
