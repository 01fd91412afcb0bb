/*
 * Turns snapshot rows, bank handles and id lists into the plain values the stores work with. Rows
 * come in two forms: JSON maps, read by the free functions, and the current row of a statement,
 * read by StatementRow. In both, a require reader throws RowError where an opt reader answers
 * none. For times, LocalHours remembers which clock hours keep one steady offset; requireTime uses
 * that to keep bare date and time fields, and LocalTimeText converts them only when asked.
 */
#include "progress/stores/store_support.h"

#include "progress/snapshot/snapshot_database_service.h"
#include "progress/wiring/progress_context.h"

#include <QDebug>
#include <sqlite3.h>

#include <cstring>

namespace StoreSupport {

std::optional<qint64> currentCategoryId() { return ProgressContext::current().currentCategoryId(); }

QCoro::Task<BankHandle> bank()
{
    BankHandle handle = co_await ProgressContext::current().bankSource().acquire();
    // Both checks throw, so a caller that gets a handle back need not test it for being empty.
    if (handle.isEmpty())
        throw SqliteError(SQLITE_CANTOPEN, "no question bank is open");
    handle.db(); // a bank closed while the source was busy: the handle's BankError
    co_return handle;
}

// Accepts whole numbers and texts that read as one: 12 and "12" both give 12. The real number
// 12.0, true, null and "abc" give none, so nothing is rounded.
std::optional<qint64> strictInteger(const Json &value)
{
    // The unsigned test first: an unsigned number passes the signed one as well.
    if (value.is_number_unsigned()) {
        const auto u = value.get<unsigned long long>();
        // Without this test 9223372036854775808, one past the largest qint64, would turn into a
        // negative number.
        if (u > (unsigned long long)std::numeric_limits<qint64>::max())
            return std::nullopt;
        return qint64(u);
    }
    if (value.is_number_integer())
        return value.get<long long>();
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

// A missing key and an unreadable value both give the fallback, so the caller cannot tell them
// apart.
qint64 intOr(const Json &row, const char *key, qint64 fallback) { return optInt(row, key).value_or(fallback); }

std::optional<QString> optText(const Json &row, const char *key)
{
    const Json *v = json::find(row, key);
    if (!v || v->is_null())
        return std::nullopt;
    // A value that is not text is converted, whereas requireText refuses it.
    return json::text(*v);
}

QString requireText(const Json &row, const char *key)
{
    const Json *v = json::find(row, key);
    if (!v || !v->is_string())
        throw RowError(std::string(key) + " is not text");
    return json::q(v->get<std::string>());
}

namespace {

template <typename Char>
int digitsAt(const Char *p, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        // A UTF-8 byte above 127 becomes a value beyond '9' here, whether char is signed or not,
        // so it counts as no digit. The -1 cannot be mistaken for a number, as no sign is read.
        const auto c = char16_t(p[i]);
        if (c < u'0' || c > u'9')
            return -1;
        v = v * 10 + (c - u'0');
    }
    return v;
}

// The date and the time of "yyyy-MM-dd HH:mm:ss" exactly (UTF-16 or UTF-8 code units), read
// without the pattern parser; none when the text has any other shape or names no valid date and
// time of day.
template <typename Char>
std::optional<std::pair<QDate, QTime>> plainFields(const Char *p, qsizetype n)
{
    // The length is tested first because the fixed positions below reach up to p[18].
    if (n != 19)
        return std::nullopt;
    if (p[4] != '-' || p[7] != '-' || p[10] != ' ' || p[13] != ':' || p[16] != ':')
        return std::nullopt;
    const int y = digitsAt(p, 4), mo = digitsAt(p + 5, 2), d = digitsAt(p + 8, 2);
    const int h = digitsAt(p + 11, 2), mi = digitsAt(p + 14, 2), sec = digitsAt(p + 17, 2);
    if (y < 0 || mo < 0 || d < 0 || h < 0 || mi < 0 || sec < 0)
        return std::nullopt;
    // QDate and QTime refuse what the digits alone let through, such as 2024-02-30 or 24:00:00.
    const QDate date(y, mo, d);
    const QTime time(h, mi, sec);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return std::pair{date, time};
}

std::optional<std::pair<QDate, QTime>> plainFields(const QString &t) { return plainFields(t.utf16(), t.size()); }

// "yyyy-MM-dd HH:mm:ss" exactly, read without the pattern parser; none when the text has any
// other shape or the values make no valid local time as they stand (the pattern parser then
// decides).
std::optional<QDateTime> plainLocalTime(const QString &t)
{
    const auto fields = plainFields(t);
    if (!fields)
        return std::nullopt;
    const auto &[date, time] = *fields;
    QDateTime dt(date, time, Qt::LocalTime);
    if (!dt.isValid() || dt.date() != date || dt.time() != time)
        return std::nullopt; // a time the clock skipped: as the pattern parser has it
    return dt;
}

} // namespace

std::optional<QDateTime> parseLocalTime(const QString &text)
{
    if (auto plain = plainLocalTime(text))
        return plain;

    // Looser shapes are first brought to the form of the patterns: "2024-03-05T08:09:10.123Z"
    // becomes "2024-03-05 08:09:10". A zone suffix is cut off without shifting the clock, so the
    // digits are read as local time.
    QString t = text.trimmed();
    t.replace(QLatin1Char('T'), QLatin1Char(' '));
    if (t.size() > 19)
        t.truncate(19); // fractions of a second or a zone suffix
    // A text without seconds reads as the full minute, and a bare date as midnight.
    for (const char *pattern : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd"}) {
        QDateTime dt = QDateTime::fromString(t, QString::fromLatin1(pattern));
        if (dt.isValid()) {
            dt.setTimeSpec(Qt::LocalTime);
            return dt;
        }
    }
    return std::nullopt;
}

// Gives the offset from UTC in seconds when the whole clock hour runs evenly, else none. Both
// answers are remembered, so the system zone is consulted once for an hour of a date, however many
// rows fall in it. The hour must be 0 to 23.
std::optional<int> LocalHours::evenOffset(QDate date, int hour)
{
    // Each hour of each day gets its own number: 23:00 of one day and 0:00 of the next are
    // neighbours and do not share a key.
    const qint64 key = date.toJulianDay() * 24 + hour;
    if (auto it = m_hours.constFind(key); it != m_hours.cend())
        return *it;
    // The first and the last millisecond of the hour, and the ones just outside it: all as
    // written, the hour's two ends of one offset, and each a millisecond after the one before.
    // A skipped hour fails the first test, a repeated one (whose times the system may read
    // either way) one of the steps into or out of it.
    const QDateTime start(date, QTime(hour, 0), Qt::LocalTime);
    const QDateTime before = start.isValid() ? QDateTime(start.date().addDays(hour == 0 ? -1 : 0),
                                                         QTime(hour == 0 ? 23 : hour - 1, 59, 59, 999), Qt::LocalTime)
                                             : QDateTime();
    const QDateTime end(date, QTime(hour, 59, 59, 999), Qt::LocalTime);
    const QDateTime after(hour == 23 ? date.addDays(1) : date, QTime(hour == 23 ? 0 : hour + 1, 0), Qt::LocalTime);
    std::optional<int> offset;
    const auto asWritten = [](const QDateTime &t, QTime time) { return t.isValid() && t.time() == time; };
    // Where the clock jumps from 02:00 to 03:00, hours 1 and 3 fail along with hour 2, because the
    // millisecond just after the one and just before the other lies in the gap. Such hours get no
    // offset and their times are converted through the system.
    if (asWritten(before, QTime(hour == 0 ? 23 : hour - 1, 59, 59, 999)) && asWritten(start, QTime(hour, 0))
        && asWritten(end, QTime(hour, 59, 59, 999)) && asWritten(after, QTime(hour == 23 ? 0 : hour + 1, 0))
        && start.offsetFromUtc() == end.offsetFromUtc()) {
        const qint64 b = before.toMSecsSinceEpoch(), s = start.toMSecsSinceEpoch();
        const qint64 e = end.toMSecsSinceEpoch(), a = after.toMSecsSinceEpoch();
        // 3599999 is 60 * 60 * 1000 - 1, the distance from the first to the last millisecond of an
        // hour without a jump.
        if (s - b == 1 && e - s == 3599999 && a - e == 1)
            offset = start.offsetFromUtc();
    }
    m_hours.insert(key, offset);
    return offset;
}

qint64 LocalHours::msecsSinceEpoch(const QDateTime &t)
{
    if (t.timeSpec() == Qt::LocalTime && t.isValid()) {
        const QDate date = t.date();
        const QTime time = t.time();
        // The clock fields are read as if they were UTC and the offset is then taken off: 08:00 at
        // an offset of 28800 seconds is 08:00 UTC less 28,800,000 ms, which is 00:00 UTC.
        if (const auto offset = evenOffset(date, time.hour()))
            return QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch() - qint64(*offset) * 1000;
    }
    // Times of another spec, invalid ones and those in an uneven hour are left to Qt.
    return t.toMSecsSinceEpoch();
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
    // A number is not taken for a time; only text goes on to the parser.
    if (!v || !v->is_string())
        return std::nullopt;
    return parseLocalTime(json::q(v->get<std::string>()));
}

// Missing, null and unreadable values all come out as 0, while the text "12.5" gives 12.5.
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
    // The row is cut to 200 characters so that a long one does not flood the log.
    qDebug().noquote() << QStringLiteral("Snapshot row skipped (%1): %2: %3")
                              .arg(QLatin1String(what), QString::fromUtf8(e.what()), QString::fromStdString(row.dump()).left(200));
}

namespace {

// A decimal integer as QString::toLongLong reads it (strictInteger's reading of a text).
std::optional<qint64> decimalText(const char *p, int n)
{
    // The common shape, digits with an optional minus, read at once; anything else as a text.
    if (n > 0 && n <= 18) {
        // At most 18 digits stay below the qint64 limit of about 9.2 * 10^18, so the loop cannot
        // overflow. A lone "-" has no digit to read and falls through to the text reading, which
        // refuses it.
        int i = p[0] == '-' ? 1 : 0;
        if (i < n) {
            qint64 v = 0;
            for (; i < n; ++i) {
                const char c = p[i];
                if (c < '0' || c > '9')
                    break;
                v = v * 10 + (c - '0');
            }
            if (i == n)
                return p[0] == '-' ? -v : v;
        }
    }
    bool ok = false;
    const qint64 v = QString::fromUtf8(p, n).toLongLong(&ok, 10);
    if (ok)
        return v;
    return std::nullopt;
}

} // namespace

// The column names are read once, and each column gets a slot in which optText keeps the last text
// it decoded.
StatementRow::StatementRow(const SqliteStatement &st) : m_st(st)
{
    const int n = st.columnCount();
    for (int i = 0; i < n; ++i)
        m_names << st.columnName(i);
    m_lastText.resize(n);
}

// An absent column gives -1, which the readers below treat as null instead of passing it on to
// SQLite.
int StatementRow::column(const char *name) const { return int(m_names.indexOf(QLatin1String(name))); }

bool StatementRow::isNull(int column) const
{
    return column < 0 || sqlite3_column_type(m_st.handle(), column) == SQLITE_NULL;
}

std::optional<qint64> StatementRow::optInt(int column) const
{
    if (column < 0)
        return std::nullopt;
    sqlite3_stmt *h = m_st.handle();
    switch (sqlite3_column_type(h, column)) {
    case SQLITE_INTEGER:
        return qint64(sqlite3_column_int64(h, column));
    case SQLITE_TEXT: {
        // The pointer is fetched before the length, since reading a column as text may convert it
        // and change its byte count.
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(h, column));
        return decimalText(p ? p : "", sqlite3_column_bytes(h, column));
    }
    case SQLITE_BLOB: {
        const auto *p = static_cast<const char *>(sqlite3_column_blob(h, column));
        return decimalText(p ? p : "", sqlite3_column_bytes(h, column));
    }
    default:
        return std::nullopt; // none, or a real number
    }
}

qint64 StatementRow::requireInt(int column, const char *name) const
{
    if (auto v = optInt(column))
        return *v;
    throw RowError(std::string(name) + " is not an integer");
}

std::optional<QByteArray> StatementRow::optUtf8(int column) const
{
    if (column < 0)
        return std::nullopt;
    sqlite3_stmt *h = m_st.handle();
    switch (sqlite3_column_type(h, column)) {
    case SQLITE_INTEGER:
        return QByteArray::number(qint64(sqlite3_column_int64(h, column)));
    case SQLITE_FLOAT:
        // 17 significant digits are enough for a finite double to read back as the same value.
        return QString::number(sqlite3_column_double(h, column), 'g', 17).toUtf8();
    case SQLITE_TEXT: {
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(h, column));
        // The bytes are copied because SQLite's buffer does not outlast the next step of the
        // statement.
        return QByteArray(p ? p : "", sqlite3_column_bytes(h, column));
    }
    case SQLITE_BLOB: {
        const auto *p = static_cast<const char *>(sqlite3_column_blob(h, column));
        return QByteArray(p ? p : "", sqlite3_column_bytes(h, column));
    }
    default:
        return std::nullopt;
    }
}

// Numbers are converted to text and null gives none. Although const, the method writes to its
// column's slot, so one row object must not be read from two threads at once.
std::optional<QString> StatementRow::optText(int column) const
{
    if (column < 0)
        return std::nullopt;
    sqlite3_stmt *h = m_st.handle();
    const char *p = nullptr;
    switch (sqlite3_column_type(h, column)) {
    case SQLITE_INTEGER:
        return QString::number(qint64(sqlite3_column_int64(h, column)));
    case SQLITE_FLOAT:
        return QString::number(sqlite3_column_double(h, column), 'g', 17);
    case SQLITE_TEXT:
        p = reinterpret_cast<const char *>(sqlite3_column_text(h, column));
        break;
    case SQLITE_BLOB:
        p = static_cast<const char *>(sqlite3_column_blob(h, column));
        break;
    default:
        return std::nullopt;
    }
    const int n = sqlite3_column_bytes(h, column);
    auto &[bytes, text] = m_lastText[column];
    // When the column holds the same bytes as at its last decoding, that text is shared instead of
    // made again. The null test matters on the first reading: an unused slot has zero bytes and
    // would otherwise match an empty column and return a missing text. With n at 0 memcmp is
    // skipped, as p may then be null.
    if (bytes.size() == n && !text.isNull() && (n == 0 || std::memcmp(bytes.constData(), p, size_t(n)) == 0))
        return text;
    bytes.resize(n);
    if (n > 0)
        std::memcpy(bytes.data(), p, size_t(n));
    text = QString::fromUtf8(p ? p : "", n); // an empty text, never a missing one
    return text;
}

void StatementRow::requireTextKind(int column, const char *name) const
{
    // Blobs count as text here; numbers do not, although optText would convert them.
    const int type = column < 0 ? SQLITE_NULL : sqlite3_column_type(m_st.handle(), column);
    if (type != SQLITE_TEXT && type != SQLITE_BLOB)
        throw RowError(std::string(name) + " is not text");
}

QString StatementRow::requireText(int column, const char *name) const
{
    requireTextKind(column, name);
    // The check above lets only text and blobs through, and for those optText gives a value.
    return *optText(column);
}

LocalTimeText StatementRow::requireTime(int column, const char *name) const
{
    sqlite3_stmt *h = m_st.handle();
    const int type = column < 0 ? SQLITE_NULL : sqlite3_column_type(h, column);
    if (type == SQLITE_TEXT || type == SQLITE_BLOB) {
        // Plain ASCII reads the same from the bytes as from the text made of them. A time of
        // an even hour is always a valid local time; the hours where the clock changes, and
        // every other shape, are read through the system.
        const char *p = type == SQLITE_TEXT ? reinterpret_cast<const char *>(sqlite3_column_text(h, column))
                                            : static_cast<const char *>(sqlite3_column_blob(h, column));
        const int n = sqlite3_column_bytes(h, column);
        if (const auto fields = p ? plainFields(p, n) : std::nullopt;
            fields && m_hours.evenOffset(fields->first, fields->second.hour()))
            return LocalTimeText::ofEvenFields(fields->first, fields->second);
        // The parse below only serves to refuse a bad row at once. Its result is dropped and the
        // text kept, so LocalTimeText::dateTime parses it again on each read.
        QString text = *optText(column);
        if (parseLocalTime(text))
            return LocalTimeText::ofText(std::move(text));
    }
    throw RowError(std::string(name) + " is not a date and time");
}

Json rowMap(const SqliteStatement &st) { return SnapshotDatabaseService::rowMap(st); }

const Json *rowsOf(const Reply &reply)
{
    // The pointer returned leads into the reply, so the reply must outlive it. Null means there is
    // no array to read; a successful reply with an empty array still gives a pointer.
    if (reply.code != 0 || !reply.hasData || !reply.data.is_array())
        return nullptr;
    return &reply.data;
}

// The ids 3 and 5 give "3,5"; an empty list gives an empty text.
QString joinIds(const QList<qint64> &ids)
{
    QStringList parts;
    parts.reserve(ids.size());
    for (qint64 id : ids)
        parts << QString::number(id);
    return parts.join(QLatin1Char(','));
}

} // namespace StoreSupport

// ---- LocalTimeText ----

LocalTimeText LocalTimeText::ofEvenFields(QDate date, QTime time)
{
    LocalTimeText t;
    // Nothing is checked here: the caller must already have found the hour even, as
    // StatementRow::requireTime does through evenOffset.
    t.m_kind = Kind::EvenFields;
    t.m_date = date;
    t.m_clock = time;
    return t;
}

LocalTimeText LocalTimeText::ofText(QString text)
{
    LocalTimeText t;
    t.m_kind = Kind::Text;
    t.m_text = std::move(text);
    return t;
}

QDateTime LocalTimeText::dateTime() const
{
    switch (m_kind) {
    case Kind::EvenFields:
        return QDateTime(m_date, m_clock, Qt::LocalTime); // as parseLocalTime builds it
    case Kind::Text:
        // A text that does not read as a time gives an invalid QDateTime and raises no error.
        return StoreSupport::parseLocalTime(m_text).value_or(QDateTime());
    case Kind::Time:
        break;
    }
    return m_time;
}

qint64 LocalTimeText::msecsSinceEpoch(StoreSupport::LocalHours &hours) const
{
    // Once the hour's offset is remembered, even fields convert by arithmetic alone, with no local
    // QDateTime built. If `hours` finds the hour uneven, the full conversion below takes over.
    if (m_kind == Kind::EvenFields)
        if (const auto offset = hours.evenOffset(m_date, m_clock.hour()))
            return QDateTime(m_date, m_clock, Qt::UTC).toMSecsSinceEpoch() - qint64(*offset) * 1000;
    return hours.msecsSinceEpoch(dateTime());
}
