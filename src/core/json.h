#pragma once
// JSON as the application speaks it: key order is kept (nlohmann::ordered_json), texts are UTF-8.
#include <QString>
#include <QByteArray>
#include <nlohmann/json.hpp>
#include <optional>

using Json = nlohmann::ordered_json;

namespace json {

inline std::string s(const QString &text) { return text.toStdString(); }
inline QString q(const std::string &text) { return QString::fromStdString(text); }

// Parses UTF-8 JSON text; nullopt when it is not JSON.
inline std::optional<Json> parse(const QByteArray &bytes)
{
    Json j = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (j.is_discarded())
        return std::nullopt;
    return j;
}
inline std::optional<Json> parse(const QString &text) { return parse(text.toUtf8()); }

inline QByteArray dump(const Json &j) { return QByteArray::fromStdString(j.dump()); }
inline QString dumpText(const Json &j) { return QString::fromStdString(j.dump()); }

// The value at key, or nullptr when the object lacks it (or j is no object).
inline const Json *find(const Json &j, const char *key)
{
    if (!j.is_object())
        return nullptr;
    auto it = j.find(key);
    return it == j.end() ? nullptr : &*it;
}

// Text form of a scalar: strings as they are, numbers and booleans written out, null/missing empty.
inline QString text(const Json &v)
{
    if (v.is_string())
        return q(v.get<std::string>());
    if (v.is_null())
        return {};
    if (v.is_number_integer())
        return QString::number(v.get<long long>());
    if (v.is_number_unsigned())
        return QString::number(v.get<unsigned long long>());
    if (v.is_number_float()) {
        double d = v.get<double>();
        return QString::number(d, 'g', 17);
    }
    if (v.is_boolean())
        return v.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    return QString::fromStdString(v.dump());
}

} // namespace json
