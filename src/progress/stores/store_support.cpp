#include "progress/stores/store_support.h"

#include "bank/file/question_database_provider.h"

#include <QDebug>
#include <sqlite3.h>

namespace StoreSupport {

namespace {
std::function<std::optional<qint64>()> &categoryResolver()
{
    static std::function<std::optional<qint64>()> fn;
    return fn;
}
BankResolver &bankResolver()
{
    static BankResolver fn;
    return fn;
}
} // namespace

void setCategoryResolver(std::function<std::optional<qint64>()> resolver) { categoryResolver() = std::move(resolver); }

std::optional<qint64> currentCategoryId() { return categoryResolver() ? categoryResolver()() : std::nullopt; }

void setBankResolver(BankResolver resolver) { bankResolver() = std::move(resolver); }

QCoro::Task<SqliteDatabase *> bank()
{
    SqliteDatabase *db = nullptr;
    if (bankResolver())
        db = co_await bankResolver()();
    else
        db = co_await QuestionDatabaseProvider::db().requireDatabase();
    if (!db)
        throw SqliteError(SQLITE_CANTOPEN, "no question bank is open");
    co_return db;
}

std::optional<qint64> strictInteger(const Json &value)
{
    if (value.is_number_integer())
        return value.get<long long>();
    if (value.is_number_unsigned()) {
        const auto u = value.get<unsigned long long>();
        if (u > (unsigned long long)std::numeric_limits<qint64>::max())
            return std::nullopt;
        return qint64(u);
    }
    if (value.is_string()) {
        bool ok = false;
        const qint64 v = QString::fromStdString(value.get<std::string>()).toLongLong(&ok, 10);
        if (ok)
            return v;
    }
    return std::nullopt;
}

std::optional<qint64> optInt(const Json &row, const char *key)
{
    const Json *v = json::find(row, key);
    return v ? strictInteger(*v) : std::nullopt;
}

qint64 requireInt(const Json &row, const char *key)
{
    if (auto v = optInt(row, key))
        return *v;
    throw RowError(std::string(key) + " is not an integer");
}

qint64 intOr(const Json &row, const char *key, qint64 fallback) { return optInt(row, key).value_or(fallback); }

std::optional<QString> optText(const Json &row, const char *key)
{
    const Json *v = json::find(row, key);
    if (!v || v->is_null())
        return std::nullopt;
    return json::text(*v);
}

QString requireText(const Json &row, const char *key)
{
    const Json *v = json::find(row, key);
    if (!v || !v->is_string())
        throw RowError(std::string(key) + " is not text");
    return json::q(v->get<std::string>());
}

std::optional<QDateTime> parseLocalTime(const QString &text)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char('T'), QLatin1Char(' '));
    if (t.size() > 19)
        t.truncate(19); // fractions of a second or a zone suffix
    for (const char *pattern : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd"}) {
        QDateTime dt = QDateTime::fromString(t, QString::fromLatin1(pattern));
        if (dt.isValid()) {
            dt.setTimeSpec(Qt::LocalTime);
            return dt;
        }
    }
    return std::nullopt;
}

QDateTime requireTime(const Json &row, const char *key)
{
    if (auto t = optTime(row, key))
        return *t;
    throw RowError(std::string(key) + " is not a date and time");
}

std::optional<QDateTime> optTime(const Json &row, const char *key)
{
    const Json *v = json::find(row, key);
    if (!v || !v->is_string())
        return std::nullopt;
    return parseLocalTime(json::q(v->get<std::string>()));
}

double realOrZero(const Json &row, const char *key)
{
    const Json *v = json::find(row, key);
    if (!v || v->is_null())
        return 0;
    if (v->is_number())
        return v->get<double>();
    bool ok = false;
    const double d = json::text(*v).trimmed().toDouble(&ok);
    return ok ? d : 0;
}

void logSkipped(const char *what, const std::exception &e, const Json &row)
{
    qDebug().noquote() << QStringLiteral("Snapshot row skipped (%1): %2: %3")
                              .arg(QLatin1String(what), QString::fromUtf8(e.what()), QString::fromStdString(row.dump()).left(200));
}

const Json *rowsOf(const Reply &reply)
{
    if (reply.code != 0 || !reply.hasData || !reply.data.is_array())
        return nullptr;
    return &reply.data;
}

QString joinIds(const QList<qint64> &ids)
{
    QStringList parts;
    parts.reserve(ids.size());
    for (qint64 id : ids)
        parts << QString::number(id);
    return parts.join(QLatin1Char(','));
}

} // namespace StoreSupport
