#pragma once
// Reading model fields from service and bank maps, in the two styles the models use:
//  - strict: the value must already have the stated type, otherwise ModelError is thrown and
//    the caller's whole load fails;
//  - lenient: the value's text form is parsed; a missing key or a text that is no number gives
//    the default.
// A flag is true exactly when the value is the number 1.
#include "core/json.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>

class ModelError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
    explicit ModelError(const QString &what) : std::runtime_error(what.toStdString()) {}
};

namespace modelparse {

// The value at key; nullptr when missing or null.
inline const Json *value(const Json &obj, const char *key)
{
    const Json *v = json::find(obj, key);
    if (!v || v->is_null())
        return nullptr;
    return v;
}

[[noreturn]] inline void fail(const char *key, const char *expected)
{
    throw ModelError(QStringLiteral("field \"%1\" must be %2").arg(QLatin1String(key), QLatin1String(expected)));
}

// An integer that a qint64 holds exactly (an unsigned one above its range is no integer here:
// read as a qint64 it would come out as another, negative, number).
inline bool isInteger(const Json &v)
{
    if (v.is_number_unsigned())
        return v.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<qint64>::max());
    return v.is_number_integer();
}

inline qint64 strictInt(const Json &obj, const char *key)
{
    const Json *v = value(obj, key);
    if (!v || !isInteger(*v))
        fail(key, "an integer");
    return v->get<qint64>();
}

inline std::optional<qint64> strictOptInt(const Json &obj, const char *key)
{
    const Json *v = value(obj, key);
    if (!v)
        return std::nullopt;
    if (!isInteger(*v))
        fail(key, "an integer");
    return v->get<qint64>();
}

inline QString strictText(const Json &obj, const char *key)
{
    const Json *v = value(obj, key);
    if (!v || !v->is_string())
        fail(key, "a text");
    return json::q(v->get_ref<const std::string &>());
}

inline std::optional<QString> strictOptText(const Json &obj, const char *key)
{
    const Json *v = value(obj, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        fail(key, "a text");
    return json::q(v->get_ref<const std::string &>());
}

inline bool strictBool(const Json &obj, const char *key)
{
    const Json *v = value(obj, key);
    if (!v || !v->is_boolean())
        fail(key, "a boolean");
    return v->get<bool>();
}

// The text form of a value as the service's own code writes it: texts as they are, numbers
// written out ("3", "2.5", "3.0"), booleans "true"/"false", a missing or null value "null".
inline QString textForm(const Json *v)
{
    if (!v || v->is_null())
        return QStringLiteral("null");
    if (v->is_number_float()) {
        double d = v->get<double>();
        QString t = QString::number(d, 'g', 17);
        if (!t.contains(QLatin1Char('.')) && !t.contains(QLatin1Char('e')) && !t.contains(QLatin1String("inf"))
            && !t.contains(QLatin1String("nan")))
            t += QStringLiteral(".0");
        return t;
    }
    return json::text(*v);
}
inline QString textForm(const Json &obj, const char *key) { return textForm(json::find(obj, key)); }

// A decimal integer text ("12", "-3"); nullopt for anything else ("12.0", " 12", "").
inline std::optional<qint64> parseInt(const QString &text)
{
    if (text.isEmpty() || text.trimmed() != text)
        return std::nullopt;
    bool ok = false;
    qint64 n = text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return n;
}

inline std::optional<double> parseReal(const QString &text)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    double d = t.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return d;
}

inline qint64 lenientInt(const Json &obj, const char *key, qint64 def)
{
    const Json *v = value(obj, key);
    if (!v)
        return def;
    return parseInt(textForm(v)).value_or(def);
}

inline double lenientReal(const Json &obj, const char *key, double def)
{
    const Json *v = value(obj, key);
    if (!v)
        return def;
    return parseReal(textForm(v)).value_or(def);
}

inline bool flag(const Json &obj, const char *key)
{
    const Json *v = value(obj, key);
    if (!v || !v->is_number())
        return false;
    return v->get<double>() == 1.0;
}

// A value whose text form must be a decimal integer (a number or a text such as "12").
inline qint64 decimalInt(const Json &obj, const char *key)
{
    const Json *v = value(obj, key);
    if (!v || v->is_number_float() || !(isInteger(*v) || v->is_string()))
        fail(key, "a decimal integer");
    auto n = parseInt(textForm(v));
    if (!n)
        fail(key, "a decimal integer");
    return *n;
}

// A list of integers (every element an integer).
inline QList<qint64> strictIntList(const Json &v, const char *key)
{
    if (!v.is_array())
        fail(key, "a list of integers");
    QList<qint64> out;
    for (const auto &e : v) {
        if (!isInteger(e))
            fail(key, "a list of integers");
        out.append(e.get<qint64>());
    }
    return out;
}

// A field that holds JSON as a text (e.g. a paper layout); ModelError when it is no text or
// not JSON.
inline Json jsonText(const Json &v, const char *key)
{
    if (!v.is_string())
        fail(key, "a JSON text");
    auto parsed = json::parse(json::q(v.get<std::string>()));
    if (!parsed)
        fail(key, "a JSON text");
    return *parsed;
}

} // namespace modelparse
