#include "progress/snapshot/snapshot_sql.h"

#include "progress/snapshot/snapshot_schema.h"

#include <limits>
#include <sqlite3.h>

namespace SnapshotSql {

std::chrono::milliseconds &retryDelay()
{
    static std::chrono::milliseconds delay{50};
    return delay;
}

[[noreturn]] void invalid(const QString &message)
{
    throw SqliteError(SQLITE_ERROR, message.toStdString());
}

void bindJson(SqliteStatement &st, int index, const Json &v)
{
    switch (v.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        st.bindNull(index);
        break;
    case Json::value_t::boolean:
        st.bind(index, std::int64_t(v.get<bool>() ? 1 : 0));
        break;
    case Json::value_t::number_integer:
        st.bind(index, std::int64_t(v.get<long long>()));
        break;
    case Json::value_t::number_unsigned: {
        auto u = v.get<unsigned long long>();
        if (u > (unsigned long long)std::numeric_limits<std::int64_t>::max())
            st.bind(index, double(u));
        else
            st.bind(index, std::int64_t(u));
        break;
    }
    case Json::value_t::number_float:
        st.bind(index, v.get<double>());
        break;
    case Json::value_t::string: {
        const auto &text = v.get_ref<const std::string &>();
        if (int rc = sqlite3_bind_text(st.handle(), index, text.data(), int(text.size()), SQLITE_TRANSIENT); rc != SQLITE_OK)
            throw SqliteError(rc, sqlite3_errstr(rc));
        break;
    }
    default:
        throw SqliteError(SQLITE_MISMATCH, "a list or map cannot be stored in a column");
    }
}

Json columnJson(const SqliteStatement &st, int i)
{
    switch (st.columnType(i)) {
    case SQLITE_INTEGER:
        return Json(static_cast<long long>(st.int64(i)));
    case SQLITE_FLOAT:
        return Json(st.real(i));
    case SQLITE_TEXT:
        return Json(json::s(st.text(i)));
    case SQLITE_BLOB:
        return Json(st.blob(i).toStdString());
    default:
        return Json(nullptr);
    }
}

Json readRows(SqliteStatement &st)
{
    Json rows = Json::array();
    const int n = st.columnCount();
    QList<std::string> names;
    for (int i = 0; i < n; ++i)
        names << json::s(st.columnName(i));
    while (st.step()) {
        Json row = Json::object();
        for (int i = 0; i < n; ++i)
            row[names[i]] = columnJson(st, i);
        rows.push_back(std::move(row));
    }
    return rows;
}

void normaliseQuestionIds(Json &row)
{
    auto it = row.find("question_ids");
    if (it == row.end())
        return;
    if (it->is_array())
        *it = it->dump();
    else if (!it->is_string() && !it->is_null())
        *it = "[]";
}

QString upsertSql(const QString &table, const QStringList &keys, const QStringList &conflict,
                  const QSet<QString> &keepOnConflict)
{
    QStringList marks, updates;
    for (const QString &k : keys) {
        marks << QStringLiteral("?");
        if (k != QLatin1String("id") && !conflict.contains(k) && !keepOnConflict.contains(k))
            updates << k + QStringLiteral(" = excluded.") + k;
    }
    QString sql = QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + keys.join(QStringLiteral(", ")) +
                  QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + QStringLiteral(") ON CONFLICT(") +
                  conflict.join(QStringLiteral(", ")) + QStringLiteral(")");
    if (updates.isEmpty())
        sql += QStringLiteral(" DO NOTHING");
    else
        sql += QStringLiteral(" DO UPDATE SET ") + updates.join(QStringLiteral(", "));
    return sql;
}

void upsertRow(StatementCache &cache, const QString &table, const Json &row, const QSet<QString> &keepOnConflict)
{
    // The statement depends only on the table, the row's keys and what is kept on conflict.
    // Built in one reused buffer: a pull writes this for every one of its rows.
    thread_local std::string signature;
    signature.clear();
    signature += table.toUtf8().constData();
    for (const QString &k : keepOnConflict) {
        signature += '!';
        signature += k.toUtf8().constData();
    }
    for (auto it = row.begin(); it != row.end(); ++it) {
        signature += '|';
        signature += it.key();
    }
    SqliteStatement *st = cache.find(signature);
    if (!st) {
        QStringList keys;
        keys.reserve(int(row.size()));
        for (auto it = row.begin(); it != row.end(); ++it) {
            const QString key = json::q(it.key());
            if (!SnapshotSchema::hasColumn(table, key))
                invalid(QStringLiteral("%1 has no column \"%2\"").arg(table, key));
            keys << key;
        }
        if (keys.isEmpty())
            invalid(QStringLiteral("a row for %1 names no column").arg(table));
        st = &cache.add(signature, upsertSql(table, keys, SnapshotSchema::uniqueKey(table), keepOnConflict));
    }
    int i = 1;
    for (auto it = row.begin(); it != row.end(); ++it)
        bindJson(*st, i++, it.value());
    st->run();
}

namespace {

bool isServiceId(const std::string &key) { return key.size() == 2 && key[0] == 'i' && key[1] == 'd'; }

// bindJson for the common kinds, without copying texts: the value must outlive the statement's
// next step. False for the other kinds.
inline bool bindBorrowed(sqlite3_stmt *st, int index, const Json &v)
{
    int rc = SQLITE_OK;
    switch (v.type()) {
    case Json::value_t::string: {
        const auto &text = v.get_ref<const std::string &>();
        rc = sqlite3_bind_text(st, index, text.data(), int(text.size()), SQLITE_STATIC);
        break;
    }
    case Json::value_t::number_integer:
        rc = sqlite3_bind_int64(st, index, v.get<std::int64_t>());
        break;
    case Json::value_t::null:
        rc = sqlite3_bind_null(st, index);
        break;
    default:
        return false;
    }
    if (rc != SQLITE_OK)
        throw SqliteError(rc, sqlite3_errstr(rc));
    return true;
}

} // namespace

PulledRowWriter::PulledRowWriter(SqliteDatabase &db, const QString &table)
    : m_db(db), m_table(table), m_conflict(SnapshotSchema::uniqueKey(table)),
      m_paper(table == SnapshotSchema::kPaperTable)
{
}

SqliteStatement &PulledRowWriter::statementFor(const Json &row)
{
    if (m_current) {
        // The common case: every row of a pull names the same keys in the same order.
        std::size_t n = 0;
        bool same = true;
        for (auto it = row.begin(); it != row.end() && same; ++it) {
            const std::string &key = it.key();
            if (isServiceId(key))
                continue;
            same = n < m_keys.size() && m_keys[n] == key;
            ++n;
        }
        if (same && n == m_keys.size()) {
            sqlite3_reset(m_current->handle());
            return *m_current;
        }
    }
    std::vector<std::string> keys;
    keys.reserve(row.size());
    std::string signature;
    for (auto it = row.begin(); it != row.end(); ++it) {
        if (isServiceId(it.key()))
            continue;
        keys.push_back(it.key());
        signature += it.key();
        signature += '|';
    }
    auto found = m_statements.find(signature);
    if (found == m_statements.end()) {
        QStringList columns;
        for (const std::string &k : keys) {
            const QString column = json::q(k);
            if (!SnapshotSchema::hasColumn(m_table, column))
                invalid(QStringLiteral("%1 has no column \"%2\"").arg(m_table, column));
            columns << column;
        }
        if (columns.isEmpty())
            invalid(QStringLiteral("a row for %1 names no column").arg(m_table));
        found = m_statements.emplace(signature, m_db.prepare(upsertSql(m_table, columns, m_conflict, {}))).first;
    } else {
        sqlite3_reset(found->second.handle());
    }
    m_keys = std::move(keys);
    m_current = &found->second;
    return *m_current;
}

void PulledRowWriter::write(Json &row)
{
    if (!row.is_object())
        invalid(QStringLiteral("a pulled %1 row is not a map").arg(m_table));
    if (m_paper)
        normaliseQuestionIds(row);
    SqliteStatement &st = statementFor(row);
    sqlite3_stmt *handle = st.handle();
    int i = 1;
    for (auto it = row.begin(); it != row.end(); ++it) {
        if (isServiceId(it.key()))
            continue;
        if (!bindBorrowed(handle, i, it.value()))
            bindJson(st, i, it.value());
        ++i;
    }
    st.run();
}

} // namespace SnapshotSql
