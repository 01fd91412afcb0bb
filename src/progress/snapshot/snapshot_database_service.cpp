// The snapshot service's clock and filter readings; its reads, clearing, change records and
// pulled rows are in the snapshot_service_*.cpp files beside this one.
#include "progress/snapshot/snapshot_database_service.h"

#include "progress/snapshot/snapshot_sql.h"
#include "progress/wiring/progress_context.h"

namespace {

// The whole trimmed text must be one base-10 integer that fits 64 bits: " 42 " gives 42, while "",
// "4x" and "1.5" give nothing rather than 0.
std::optional<qint64> parseInteger(const QString &text)
{
    bool ok = false;
    qint64 v = text.trimmed().toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

// A missing key (null pointer) and a JSON null both read as no value; whatever is not a JSON
// integer goes through its text, so "7" counts as 7.
std::optional<qint64> integerOf(const Json *v)
{
    if (!v || v->is_null())
        return std::nullopt;
    if (v->is_number_integer())
        return v->get<long long>();
    if (v->is_number_unsigned())
        return qint64(v->get<unsigned long long>());
    return parseInteger(json::text(*v));
}

} // namespace

// ---------------------------------------------------------------- clock

QString SnapshotDatabaseService::now()
{
    const QDateTime t = ProgressContext::current().clockOrSystem().now();
    // Fixed width, largest unit first, so comparing two stamps as text orders them by time, as
    // updated_at > since needs.
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// ---------------------------------------------------------------- readings

qint64 SnapshotDatabaseService::readInt(const Json &filter, const char *key, qint64 defaultValue)
{
    // The default also replaces text that does not parse; a stored 0 stays 0.
    return integerOf(json::find(filter, key)).value_or(defaultValue);
}

std::optional<qint64> SnapshotDatabaseService::readOptionalInt(const Json &filter, const char *key)
{
    return integerOf(json::find(filter, key));
}

QString SnapshotDatabaseService::readText(const Json &filter, const char *key)
{
    // Missing, null and blank values all end up as empty text, which readList() turns into an
    // empty list.
    const Json *v = json::find(filter, key);
    if (!v || v->is_null())
        return {};
    return json::text(*v).trimmed();
}

bool SnapshotDatabaseService::readFlag(const Json &filter, const char *key, bool defaultValue)
{
    const Json *v = json::find(filter, key);
    if (!v || v->is_null())
        return defaultValue;
    if (v->is_boolean())
        return v->get<bool>();
    const QString text = json::text(*v).toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0"))
        return false;
    // Unrecognised text such as "yes" falls back to the default instead of counting as false.
    return defaultValue;
}

Json SnapshotDatabaseService::readList(const Json &filter, const char *key, bool textOnly)
{
    Json pieces = Json::array();
    const QString text = readText(filter, key);
    if (text.isEmpty())
        return pieces;
    // Order and duplicates are kept and blank pieces dropped: "3, x,,3" gives [3, "x", 3], or
    // ["3", "x", "3"] with textOnly.
    for (const QString &raw : text.split(QLatin1Char(','))) {
        const QString piece = raw.trimmed();
        if (piece.isEmpty())
            continue;
        if (!textOnly)
            if (auto n = parseInteger(piece)) {
                pieces.push_back(static_cast<long long>(*n));
                continue;
            }
        // Digits too large for 64 bits also land here and stay text.
        pieces.push_back(json::s(piece));
    }
    return pieces;
}
