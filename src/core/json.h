#pragma once
// JSON as the application speaks it: key order is kept (nlohmann::ordered_json), texts are UTF-8.
#include <QString>
#include <QByteArray>
#include <nlohmann/json.hpp>
#include <cmath>
#include <limits>
#include <optional>

using Json = nlohmann::ordered_json;

namespace json {

inline std::string s(const QString &text) { return text.toStdString(); }
inline QString q(const std::string &text) { return QString::fromStdString(text); }

// Parses UTF-8 JSON text; nullopt when it is not JSON, or beyond the bounds of a text from
// outside (nested too deep, a string or number too long: see core/json_reader.h), so that any
// tree it gives can be dumped, copied and compared.
std::optional<Json> parse(const QByteArray &bytes);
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

// The value as an int, exactly: an integer, a number with an integral value or a decimal text
// (white space around it allowed) within int's range; nullopt for anything else, never a value
// cut down into that range.
inline std::optional<int> exactInt(const Json &v)
{
    constexpr long long least = std::numeric_limits<int>::min(), most = std::numeric_limits<int>::max();
    if (v.is_number_unsigned()) {
        const auto u = v.get<unsigned long long>();
        return u <= static_cast<unsigned long long>(most) ? std::optional<int>(int(u)) : std::nullopt;
    }
    if (v.is_number_integer()) {
        const auto n = v.get<long long>();
        return n >= least && n <= most ? std::optional<int>(int(n)) : std::nullopt;
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        return d >= double(least) && d <= double(most) && d == std::trunc(d) ? std::optional<int>(int(d)) : std::nullopt;
    }
    if (v.is_string()) {
        bool ok = false;
        const int n = q(v.get_ref<const std::string &>()).trimmed().toInt(&ok);
        return ok ? std::optional<int>(n) : std::nullopt;
    }
    return std::nullopt;
}

// Text form of a scalar: strings as they are, numbers and booleans written out, null/missing empty.
inline QString text(const Json &v)
{
    if (v.is_string())
        return q(v.get<std::string>());
    if (v.is_null())
        return {};
    if (v.is_number_unsigned()) // before the signed test, which an unsigned passes as well
        return QString::number(v.get<unsigned long long>());
    if (v.is_number_integer())
        return QString::number(v.get<long long>());
    if (v.is_number_float()) {
        double d = v.get<double>();
        return QString::number(d, 'g', 17);
    }
    if (v.is_boolean())
        return v.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    return QString::fromStdString(v.dump());
}

} // namespace json
