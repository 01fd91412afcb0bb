#include "progress/snapshot/snapshot_sql.h"

#include "progress/snapshot/borrowed_bind.h"
#include "progress/snapshot/snapshot_schema.h"
#include "progress/wiring/progress_context.h"

#include <QDebug>

#include <algorithm>
#include <limits>
#include <sqlite3.h>

namespace SnapshotSql {

std::chrono::milliseconds retryDelay() { return ProgressContext::current().snapshotRetryDelay; }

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
    QList<std::string> names; // once there is a row
    while (st.step()) {
        if (names.isEmpty())
            for (int i = 0; i < n; ++i)
                names << json::s(st.columnName(i));
        Json row = Json::object();
        for (int i = 0; i < n; ++i)
            row[names[i]] = columnJson(st, i);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::optional<Json> normalisedQuestionIds(const Json &ids)
{
    if (ids.is_array())
        return Json(ids.dump());
    if (!ids.is_string() && !ids.is_null())
        return Json("[]");
    return std::nullopt;
}

void normaliseQuestionIds(Json &row)
{
    auto it = row.find("question_ids");
    if (it == row.end())
        return;
    if (auto ids = normalisedQuestionIds(*it))
        *it = std::move(*ids);
}

namespace {
// Whether an upsert sets column k from the new row when it meets a stored one.
bool setsOnConflict(const QString &k, const QStringList &conflict, const QSet<QString> &keepOnConflict)
{
    return k != QLatin1String("id") && !conflict.contains(k) && !keepOnConflict.contains(k);
}
} // namespace

QString upsertSql(const QString &table, const QStringList &keys, const QStringList &conflict,
                  const QSet<QString> &keepOnConflict, int rows)
{
    QStringList marks, updates;
    for (const QString &k : keys) {
        marks << QStringLiteral("?");
        if (setsOnConflict(k, conflict, keepOnConflict))
            updates << k + QStringLiteral(" = excluded.") + k;
    }
    const QString row = QStringLiteral("(") + marks.join(QStringLiteral(", ")) + QStringLiteral(")");
    QStringList values;
    for (int i = 0; i < rows; ++i)
        values << row;
    QString sql = QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + keys.join(QStringLiteral(", ")) +
                  QStringLiteral(") VALUES ") + values.join(QStringLiteral(", ")) + QStringLiteral(" ON CONFLICT(") +
                  conflict.join(QStringLiteral(", ")) + QStringLiteral(")");
    if (updates.isEmpty())
        sql += QStringLiteral(" DO NOTHING");
    else
        sql += QStringLiteral(" DO UPDATE SET ") + updates.join(QStringLiteral(", "));
    return sql;
}

// How upsertRow() writes rows of one shape: the statements, prepared once, and where the row's
// values go in them. A row that meets a stored one on the table's unique key is compared with it
// first (one SELECT answering the stored row's id and, bit by bit, which of the columns the upsert
// sets on conflict already hold the row's value) and only the columns that differ are written.
struct RowPlan
{
    QString table;
    QStringList keys;               // the row's columns, in its order
    SqliteStatement upsert;
    std::optional<SqliteStatement> compare; // none: every row goes through the upsert
    std::vector<int> setColumns;    // positions of the columns set on conflict
    std::vector<int> keyColumns;    // positions of the unique key's columns, in the key's order
    std::map<std::uint64_t, SqliteStatement> updates; // by the columns that differ (bits of setColumns)
};

StatementCache::StatementCache(SqliteDatabase &db) : m_db(db) {}
StatementCache::~StatementCache() = default;

RowPlan *StatementCache::findPlan(const UpsertShape &shape)
{
    auto it = m_plans.find(shape);
    return it == m_plans.end() ? nullptr : it->second.get();
}

RowPlan &StatementCache::addPlan(UpsertShape shape, std::unique_ptr<RowPlan> plan)
{
    return *m_plans.insert_or_assign(std::move(shape), std::move(plan)).first->second;
}

void StatementCache::resetAll()
{
    for (auto &[key, st] : m_statements)
        st.reset();
    for (auto &[shape, st] : m_upserts)
        st.reset();
    for (auto &[shape, plan] : m_plans) {
        plan->upsert.reset();
        if (plan->compare)
            plan->compare->reset();
        for (auto &[bits, st] : plan->updates)
            st.reset();
    }
}

namespace {

// Columns a compare can answer for in one 64-bit mask.
constexpr std::size_t kMaxComparedColumns = 62;

std::unique_ptr<RowPlan> makePlan(SqliteDatabase &db, const QString &table, const RowColumns &row,
                                  const QSet<QString> &keepOnConflict)
{
    auto plan = std::make_unique<RowPlan>();
    plan->table = table;
    // Every key is checked against the table's columns before a statement is made of it; a
    // plan is found again only by the same list of columns.
    for (const auto &[column, value] : row) {
        Q_UNUSED(value);
        const QString key = QString::fromUtf8(column.data(), qsizetype(column.size()));
        if (!SnapshotSchema::hasColumn(table, key))
            invalid(QStringLiteral("%1 has no column \"%2\"").arg(table, key));
        plan->keys << key;
    }
    if (plan->keys.isEmpty())
        invalid(QStringLiteral("a row for %1 names no column").arg(table));
    const QStringList conflict = SnapshotSchema::uniqueKey(table);
    plan->upsert = db.prepare(upsertSql(table, plan->keys, conflict, keepOnConflict));

    std::vector<int> keyColumns(std::size_t(conflict.size()), -1);
    for (int c = 0; c < plan->keys.size(); ++c) {
        const QString &k = plan->keys[c];
        if (const qsizetype at = conflict.indexOf(k); at >= 0)
            keyColumns[std::size_t(at)] = c;
        else if (setsOnConflict(k, conflict, keepOnConflict))
            plan->setColumns.push_back(c);
    }
    // A row without a key column meets no stored row; a row whose upsert sets nothing on
    // conflict has nothing to compare.
    if (plan->setColumns.empty() || plan->setColumns.size() > kMaxComparedColumns ||
        std::find(keyColumns.begin(), keyColumns.end(), -1) != keyColumns.end())
        return plan;
    plan->keyColumns = std::move(keyColumns);
    // "a IS ?" compares as the stored value would read after a write of ?: the column's
    // affinity applies to the parameter in a comparison as it does when the value is stored.
    QStringList same, where;
    for (std::size_t b = 0; b < plan->setColumns.size(); ++b)
        same << QStringLiteral("((%1 IS ?) << %2)").arg(plan->keys[plan->setColumns[b]]).arg(b);
    for (const QString &k : conflict)
        where << k + QStringLiteral(" = ?");
    plan->compare = db.prepare(QStringLiteral("SELECT id, %1 FROM %2 WHERE %3")
                                   .arg(same.join(QStringLiteral(" | ")), table, where.join(QStringLiteral(" AND "))));
    return plan;
}

// The stored row the row meets and which of the set columns differ from it; nullopt when it
// meets none (a key value that is null meets none either, as in the unique index).
std::optional<std::pair<std::int64_t, std::uint64_t>> compareStored(RowPlan &plan,
                                                                    const std::vector<const Json *> &values)
{
    for (int c : plan.keyColumns)
        if (values[std::size_t(c)]->is_null())
            return std::nullopt;
    SqliteStatement &st = *plan.compare;
    sqlite3_reset(st.handle());
    int i = 1;
    for (int c : plan.setColumns)
        bindBorrowedOrCopy(st, i++, *values[std::size_t(c)]);
    for (int c : plan.keyColumns)
        bindBorrowedOrCopy(st, i++, *values[std::size_t(c)]);
    if (!st.step()) {
        sqlite3_reset(st.handle());
        return std::nullopt;
    }
    const std::int64_t id = st.int64(0);
    const std::uint64_t all = (std::uint64_t(1) << plan.setColumns.size()) - 1;
    const std::uint64_t differ = ~std::uint64_t(st.int64(1)) & all;
    sqlite3_reset(st.handle());
    return std::pair{id, differ};
}

void updateColumns(SqliteDatabase &db, RowPlan &plan, const std::vector<const Json *> &values, std::int64_t id,
                   std::uint64_t differ)
{
    auto it = plan.updates.find(differ);
    if (it == plan.updates.end()) {
        QStringList sets;
        for (std::size_t b = 0; b < plan.setColumns.size(); ++b)
            if (differ & (std::uint64_t(1) << b))
                sets << plan.keys[plan.setColumns[b]] + QStringLiteral(" = ?");
        it = plan.updates
                 .emplace(differ, db.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE id = ?")
                                                 .arg(plan.table, sets.join(QStringLiteral(", ")))))
                 .first;
    }
    SqliteStatement &st = it->second;
    sqlite3_reset(st.handle());
    int i = 1;
    for (std::size_t b = 0; b < plan.setColumns.size(); ++b)
        if (differ & (std::uint64_t(1) << b))
            bindBorrowedOrCopy(st, i++, *values[std::size_t(plan.setColumns[b])]);
    st.bind(i, id);
    st.run();
    sqlite3_reset(st.handle());
}

} // namespace

void upsertRow(StatementCache &cache, const QString &table, const RowColumns &row, const QSet<QString> &keepOnConflict)
{
    UpsertShape shape;
    shape.table = table.toStdString();
    shape.keepOnConflict.reserve(std::size_t(keepOnConflict.size()));
    for (const QString &k : keepOnConflict)
        shape.keepOnConflict.push_back(k.toStdString());
    std::sort(shape.keepOnConflict.begin(), shape.keepOnConflict.end());
    shape.columns.reserve(row.size());
    std::vector<const Json *> values;
    values.reserve(row.size());
    for (const auto &[column, value] : row) {
        shape.columns.emplace_back(column);
        values.push_back(value);
    }
    RowPlan *plan = cache.findPlan(shape);
    if (!plan)
        plan = &cache.addPlan(std::move(shape), makePlan(cache.database(), table, row, keepOnConflict));

    if (plan->compare) {
        if (const auto stored = compareStored(*plan, values)) {
            if (stored->second != 0)
                updateColumns(cache.database(), *plan, values, stored->first, stored->second);
            return; // with no column differing, the stored row holds the row's values already
        }
    }
    SqliteStatement &st = plan->upsert;
    sqlite3_reset(st.handle());
    int i = 1;
    for (const Json *v : values)
        bindBorrowedOrCopy(st, i++, *v);
    st.run();
    sqlite3_reset(st.handle());
}

} // namespace SnapshotSql
