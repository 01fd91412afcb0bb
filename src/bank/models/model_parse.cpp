/*
 * Reads single fields out of JSON maps, with every rejection going through fail(), which puts the
 * key in the message. The strict readers build on optInt and optText, and the required ones only
 * add a throw for an absent value. The converted readers go through textForm, so a number and its
 * text spelling are read alike.
 */
#include "bank/models/model_parse.h"

#include <cmath>

namespace bankjson {

void fail(const char *key, const char *what)
{
    throw BankModelError(std::string("field \"") + key + "\": " + what);
}

namespace {
bool integralReal(const Json &v, qint64 &out)
{
    if (!v.is_number_float())
        return false;
    double d = v.get<double>();
    // The limit lies below 2^63 (about 9.22e18), so the cast to qint64 cannot overflow. 45.0 gives
    // 45; 45.5, NaN and 1e19 are refused and leave `out` untouched.
    if (!std::isfinite(d) || std::floor(d) != d || std::fabs(d) > 9.0e18)
        return false;
    out = qint64(d);
    return true;
}
} // namespace

std::optional<qint64> optInt(const Json &map, const char *key)
{
    const Json *v = json::find(map, key);
    if (!v || v->is_null())
        return std::nullopt;
    if (v->is_number_integer() || v->is_number_unsigned())
        return v->get<qint64>();
    qint64 out = 0;
    if (integralReal(*v, out))
        return out;
    fail(key, "expected an integer");
}

std::optional<QString> optText(const Json &map, const char *key)
{
    const Json *v = json::find(map, key);
    if (!v || v->is_null())
        return std::nullopt;
    if (!v->is_string())
        fail(key, "expected a text");
    return json::q(v->get<std::string>());
}

qint64 reqInt(const Json &map, const char *key)
{
    auto v = optInt(map, key);
    if (!v)
        fail(key, "required integer missing");
    return *v;
}

QString reqText(const Json &map, const char *key)
{
    auto v = optText(map, key);
    if (!v)
        fail(key, "required text missing");
    return *v;
}

void checkText(const Json &map, const char *key)
{
    (void)optText(map, key);
}

QString textForm(const Json *v)
{
    if (!v || v->is_null())
        return {};
    if (v->is_number_float()) {
        qint64 i = 0;
        // 12.0 becomes "12", a form toLongLong accepts; with a fraction part, textIntList would
        // read it as 0.
        if (integralReal(*v, i))
            return QString::number(i);
    }
    return json::text(*v);
}

double textReal(const Json &map, const char *key)
{
    const Json *v = json::find(map, key);
    if (!v || v->is_null())
        return 0.0;
    if (v->is_number())
        return v->get<double>();
    bool ok = false;
    // An empty text does not parse and throws, whereas null has already given 0.
    double d = textForm(v).trimmed().toDouble(&ok);
    if (!ok)
        fail(key, "expected a number");
    return d;
}

QList<qint64> textIntList(const Json &map, const char *key)
{
    const QString text = textForm(json::find(map, key));
    QList<qint64> out;
    // Empty pieces are kept, so positions hold: "12,,x" gives {12, 0, 0}, and a missing value
    // gives {0}, not an empty list. The pieces are views into `text`, which must outlive them.
    const auto pieces = QStringView(text).split(u',');
    out.reserve(pieces.size());
    for (QStringView piece : pieces) {
        bool ok = false;
        qint64 i = piece.trimmed().toLongLong(&ok);
        out.append(ok ? i : 0);
    }
    return out;
}

} // namespace bankjson
