/*
 * Builds SQL text together with its bound values, prepares it and reads the rows back as JSON. A
 * param or a long id list adds one ? to the text and one entry to m_params in the same step, and
 * prepare binds by position, so a ? written through << would shift the values after it. RowReader
 * works out the column names once, and row then reads whichever row the statement stands on, so
 * step must have succeeded first.
 */
#include "bank/query/bank_sql.h"

#include <charconv>

#include <sqlite3.h>

namespace {

// The ids as decimal integers separated by commas, appended to out.
void appendIds(std::string &out, const IdList &list)
{
    const size_t start = out.size();
    out.resize(start + size_t(list.size()) * 21); // 20 characters hold any 64-bit integer, one the comma
    char *p = out.data() + start;
    char *const end = out.data() + out.size();
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i)
            *p++ = ',';
        p = std::to_chars(p, end, list[i]).ptr;
    }
    // Cuts off the unused room: 1,2,3 fills 5 of the 63 characters set aside.
    out.resize(size_t(p - out.data()));
}

} // namespace

BankSql &BankSql::ids(const IdList &list)
{
    // A list of exactly 1000 ids is still written inline. The caller supplies the parentheses in
    // both forms, and an empty list leaves them empty, which SQLite accepts as matching nothing.
    if (list.size() > kInlineIds) {
        Param json;
        json.isUtf8 = true;
        json.utf8 += '[';
        appendIds(json.utf8, list);
        json.utf8 += ']';
        m_text += QLatin1String("select value from json_each(?)");
        m_params.push_back(std::move(json));
        return *this;
    }
    std::string out;
    appendIds(out, list);
    m_text += QLatin1String(out.data(), qsizetype(out.size()));
    return *this;
}

BankSql &BankSql::ids(const QList<int> &list)
{
    IdList wide;
    wide.reserve(list.size());
    for (int v : list)
        wide.append(v);
    return ids(wide);
}

BankSql &BankSql::param(const QVariant &value)
{
    m_text += u'?';
    m_params.push_back(Param{value, {}, false});
    return *this;
}

BankSql &BankSql::questionsOnly(const char *alias)
{
    m_text += QLatin1String(" and ");
    if (alias)
        m_text += QLatin1String(alias) + u'.';
    // IS NOT keeps rows whose type is NULL; with <> the comparison would be NULL and drop them.
    // The leading "and" needs a condition before it.
    m_text += QLatin1String("type IS NOT -1");
    return *this;
}

SqliteStatement BankSql::prepare(SqliteDatabase &db) const
{
    SqliteStatement st = db.prepare(m_text);
    // SQLite numbers parameters from 1, hence i + 1.
    for (size_t i = 0; i < m_params.size(); ++i) {
        const Param &p = m_params[i];
        if (p.isUtf8)
            st.bindUtf8(int(i + 1), p.utf8.data(), qsizetype(p.utf8.size()));
        else
            st.bind(int(i + 1), p.value);
    }
    return st;
}

RowReader::RowReader(SqliteStatement &st) : m_st(st)
{
    const int n = st.columnCount();
    m_names.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        const char *name = sqlite3_column_name(st.handle(), i);
        m_names.emplace_back(name ? name : "");
    }
    // For columns id, name, id the first id is marked and the last one supplies the value.
    m_shadowed.assign(size_t(n), false);
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if (m_names[size_t(i)] == m_names[size_t(j)])
                m_shadowed[size_t(i)] = true;
}

Json RowReader::row() const
{
    Json j = Json::object();
    // Names are unique once shadowed columns are left out, so entries are appended directly.
    auto &entries = static_cast<std::vector<std::pair<const std::string, Json>> &>(j.get_ref<Json::object_t &>());
    entries.reserve(m_names.size());
    sqlite3_stmt *h = m_st.handle();
    for (int i = 0; i < int(m_names.size()); ++i) {
        if (m_shadowed[size_t(i)])
            continue;
        entries.emplace_back(m_names[size_t(i)], Json());
        Json &slot = entries.back().second;
        switch (sqlite3_column_type(h, i)) {
        case SQLITE_INTEGER:
            slot = qint64(sqlite3_column_int64(h, i));
            break;
        case SQLITE_FLOAT:
            slot = sqlite3_column_double(h, i);
            break;
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
            // The text is fetched before its length, because fetching may convert the value and
            // change its byte count. The explicit length keeps embedded zero bytes.
            const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(h, i));
            slot = std::string(p ? p : "", size_t(sqlite3_column_bytes(h, i)));
            break;
        }
        default:
            slot = nullptr;
        }
    }
    return j;
}

QList<Json> allRows(SqliteStatement &st)
{
    QList<Json> rows;
    RowReader reader(st);
    while (st.step())
        rows.append(reader.row());
    return rows;
}

QList<Json> allRows(SqliteDatabase &db, const BankSql &sql)
{
    SqliteStatement st = sql.prepare(db);
    return allRows(st);
}

// The string "12" and the float 12.0 both give 12; "12.5", 12.5, null and booleans give none.
std::optional<qint64> decimalOf(const Json &v)
{
    if (v.is_number_integer() || v.is_number_unsigned())
        return v.get<qint64>();
    if (v.is_string()) {
        bool ok = false;
        qint64 i = QString::fromStdString(v.get<std::string>()).toLongLong(&ok);
        if (ok)
            return i;
        return std::nullopt;
    }
    if (v.is_number_float()) {
        double d = v.get<double>();
        if (d == double(qint64(d)))
            return qint64(d);
    }
    return std::nullopt;
}

