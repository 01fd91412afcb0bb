#pragma once
// What the progress stores share: the current category, the question bank they join with,
// and the strict reading of snapshot rows (which may hold values pulled from the service).
#include "bank/file/bank_handle.h"
#include "core/json.h"
#include "core/reply.h"
#include "core/sqlite.h"
#include "progress/stores/local_time_text.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <stdexcept>

namespace StoreSupport {

// ---- the current category and the question bank (ProgressContext) ----
std::optional<qint64> currentCategoryId();
// A handle on the open bank; throws SqliteError when there is none. Keep the handle, never the
// database behind it, across a co_await: after a bank switch it throws BankError instead.
QCoro::Task<BankHandle> bank();

// ---- reading rows ----

// A row that lacks a value the store needs; the read skips it with a log line.
class RowError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// An integer: a JSON integer, or a text that is exactly a decimal integer. None otherwise.
std::optional<qint64> strictInteger(const Json &value);
std::optional<qint64> optInt(const Json &row, const char *key);           // none when missing or not an integer
qint64 requireInt(const Json &row, const char *key);                     // throws RowError
qint64 intOr(const Json &row, const char *key, qint64 fallback);         // fallback when missing/none/not integer
std::optional<QString> optText(const Json &row, const char *key);        // text form; none when missing/null
QString requireText(const Json &row, const char *key);                   // must be text
// "yyyy-MM-dd HH:mm:ss" (or "yyyy-MM-dd" as midnight, or ISO with "T"), local time.
std::optional<QDateTime> parseLocalTime(const QString &text);
QDateTime requireTime(const Json &row, const char *key);
std::optional<QDateTime> optTime(const Json &row, const char *key);

// The local clock hour by hour, each hour asked of the system zone once: every local time the
// system converts costs a look at the zone (tzset) and a search of its rules, which is most of
// the cost of reading a row with a time.
class LocalHours
{
public:
    // The offset from UTC (seconds) of every local time in that hour of the day, or none when
    // the clock is changed within the hour (or the date is out of range).
    std::optional<int> evenOffset(QDate date, int hour);
    // The instant of a local time, the same as t.toMSecsSinceEpoch().
    qint64 msecsSinceEpoch(const QDateTime &t);

private:
    QHash<qint64, std::optional<int>> m_hours;
};
// A real number from the value's text form; 0 when missing or not a number.
double realOrZero(const Json &row, const char *key);

// Logs a skipped row once per read: "Snapshot row skipped (<what>): <why>".
void logSkipped(const char *what, const std::exception &e, const Json &row);

// The rows of a reply, or none when the reply is not code 0 or has no list as data.
const Json *rowsOf(const Reply &reply);

// Builds one object per row, skipping (and logging) rows that fromRow rejects with RowError.
template <typename T, typename FromRow>
QList<T> readRows(const Reply &reply, const char *what, FromRow fromRow)
{
    QList<T> out;
    const Json *rows = rowsOf(reply);
    if (!rows)
        return out;
    for (const Json &row : *rows) {
        try {
            out.append(fromRow(row));
        } catch (const RowError &e) {
            logSkipped(what, e, row);
        }
    }
    return out;
}

// ---- reading rows straight from a statement ----

// The current row of a statement read with the readings above (optInt, requireText, ...), the
// row map never built: a column is found by its name once per statement, and a name the
// statement lacks reads as a missing key. Texts that repeat from one row to the next in a
// column (a chapter name, the ticked letters) are handed out as shared copies.
class StatementRow
{
public:
    explicit StatementRow(const SqliteStatement &st);

    // The column's index, or -1 when the statement has no column of that name.
    int column(const char *name) const;

    // Missing from the statement, or null.
    bool isNull(int column) const;
    std::optional<qint64> optInt(int column) const;
    qint64 requireInt(int column, const char *name) const;
    qint64 intOr(int column, qint64 fallback) const { return optInt(column).value_or(fallback); }
    std::optional<QString> optText(int column) const;
    QString requireText(int column, const char *name) const;
    // Only checks that the column holds text (requireText without building the text).
    void requireTextKind(int column, const char *name) const;
    // A date and time as parseLocalTime reads the text, checked without building the time (nor
    // the text) where it is a plain "yyyy-MM-dd HH:mm:ss" in an hour the local clock runs evenly
    // through; throws RowError when it is no text or reads as no local time.
    LocalTimeText requireTime(int column, const char *name) const;
    // The text form as UTF-8 (as optText gives it); none when missing or null.
    std::optional<QByteArray> optUtf8(int column) const;

    const SqliteStatement &statement() const { return m_st; }

private:
    const SqliteStatement &m_st;
    QStringList m_names;
    // The last text handed out per column, with the bytes it was made from.
    mutable QList<std::pair<QByteArray, QString>> m_lastText;
    mutable LocalHours m_hours;
};

// The statement's current row as the map the snapshot engine answers for it (for log lines).
Json rowMap(const SqliteStatement &st);

// Steps the statement and builds one object per row with T::fromStatement(row, columns), the
// columns (T::Columns) looked up once; rows it rejects with RowError are skipped and logged as
// readRows does.
template <typename T>
QList<T> readStatement(SqliteStatement &st, const char *what)
{
    QList<T> out;
    StatementRow row(st);
    const typename T::Columns columns(row);
    while (st.step()) {
        try {
            out.append(T::fromStatement(row, columns));
        } catch (const RowError &e) {
            logSkipped(what, e, rowMap(st));
        }
    }
    return out;
}

// Ids joined with "," as the engine's list keys take them.
QString joinIds(const QList<qint64> &ids);

} // namespace StoreSupport
