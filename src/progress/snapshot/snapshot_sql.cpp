#include "progress/snapshot/snapshot_sql.h"

#include "progress/snapshot/snapshot_database_provider.h"
#include "progress/snapshot/snapshot_schema.h"
#include "progress/wiring/progress_context.h"

#include <QDebug>
#include <QtConcurrent/QtConcurrentRun>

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

namespace {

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
    case Json::value_t::number_unsigned: {
        // As bindJson: beyond the signed range it is bound as a double.
        const auto u = v.get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            return false;
        rc = sqlite3_bind_int64(st, index, std::int64_t(u));
        break;
    }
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

// The same for every kind bindJson takes: the others are bound as bindJson binds them.
void bindBorrowedOrCopy(SqliteStatement &st, int index, const Json &v)
{
    if (!bindBorrowed(st.handle(), index, v))
        bindJson(st, index, v);
}

} // namespace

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

namespace {

bool isServiceId(const std::string &key) { return key.size() == 2 && key[0] == 'i' && key[1] == 'd'; }

} // namespace

RowDisposal::~RowDisposal()
{
    if (!m_waiting.empty())
        startFreeing();
}

std::size_t RowDisposal::held() const { return m_waiting.size() + m_freeing->load(); }

void RowDisposal::startFreeing()
{
    m_freeing->store(m_waiting.size());
    (void)QtConcurrent::run([rows = std::move(m_waiting), freeing = m_freeing]() mutable {
        rows = std::vector<Json>();
        freeing->store(0);
    });
    m_waiting = std::vector<Json>();
}

void RowDisposal::dispose(std::vector<Json> &rows)
{
    m_handedOver += rows.size();
    if (m_waiting.empty())
        m_waiting = std::move(rows);
    else
        std::move(rows.begin(), rows.end(), std::back_inserter(m_waiting));
    rows.clear();
    if (m_freeing->load() == 0) {
        startFreeing();
        return;
    }
    if (m_waiting.size() <= kMaxWaiting)
        return;
    // The worker fell behind: the rows are freed here rather than piling up.
    m_waiting = std::vector<Json>();
}

PulledRowWriter::PulledRowWriter(SqliteDatabase &db, const QString &table, RowDisposal &disposal)
    : m_db(db), m_table(table), m_conflict(SnapshotSchema::uniqueKey(table)),
      m_paper(table == SnapshotSchema::kPaperTable), m_disposal(disposal), m_statements(db)
{
}

bool PulledRowWriter::sameKeys(const Json &row) const
{
    return FlatRows::namesInOrder(row.get_ref<const Json::object_t &>(), m_rowKeys);
}

void PulledRowWriter::adoptKeys(std::vector<std::string> rowKeys)
{
    std::vector<std::string> keys;
    std::vector<bool> bound;
    keys.reserve(rowKeys.size());
    QStringList columns;
    for (const std::string &key : rowKeys) {
        bound.push_back(!isServiceId(key));
        if (!bound.back())
            continue;
        const QString column = json::q(key);
        if (!SnapshotSchema::hasColumn(m_table, column))
            invalid(QStringLiteral("%1 has no column \"%2\"").arg(m_table, column));
        keys.push_back(key);
        columns << column;
    }
    if (keys.empty())
        invalid(QStringLiteral("a row for %1 names no column").arg(m_table));
    // As many rows per statement as SQLite takes parameters for, up to kBatch.
    const int limit = sqlite3_limit(m_db.handle(), SQLITE_LIMIT_VARIABLE_NUMBER, -1);
    m_batch = std::clamp(limit / int(keys.size()), 1, kBatch);
    m_shape.table = m_table.toStdString();
    m_shape.columns = std::move(keys);
    m_rowKeys = std::move(rowKeys);
    m_bound = std::move(bound);
    m_columns = std::move(columns);
}

SqliteStatement &PulledRowWriter::statement(int rows)
{
    m_shape.rows = rows;
    if (SqliteStatement *st = m_statements.find(m_shape))
        return *st;
    return m_statements.add(m_shape, upsertSql(m_table, m_columns, m_conflict, {}, rows));
}

void PulledRowWriter::write(Json row)
{
    if (!row.is_object())
        invalid(QStringLiteral("a pulled %1 row is not a map").arg(m_table));
    if (m_paper)
        normaliseQuestionIds(row);
    if (!m_flat.empty())
        flush(); // the flat rows before it first, in their order
    if (m_pending.empty() || !sameKeys(row)) {
        flush();
        std::vector<std::string> rowKeys;
        rowKeys.reserve(row.size());
        for (auto it = row.begin(); it != row.end(); ++it)
            rowKeys.push_back(it.key());
        adoptKeys(std::move(rowKeys));
    }
    m_pending.push_back(std::move(row));
    if (int(m_pending.size()) >= m_batch)
        flush();
}

void PulledRowWriter::write(FlatRows rows)
{
    if (rows.rows() == 0)
        return;
    if (m_paper) {
        // A paper's question ids are normalised on its map.
        for (std::size_t r = 0; r < rows.rows(); ++r)
            write(rows.toJson(r));
        return;
    }
    if (!m_pending.empty())
        flush(); // the maps before them first, in their order
    if (m_flat.empty() || (rows.keys() != m_flat.back().keys() && *rows.keys() != m_rowKeys)) {
        flush();
        adoptKeys(*rows.keys());
    }
    m_flatWaiting += rows.rows();
    m_flat.push_back(std::move(rows));
    while (m_flatWaiting >= std::size_t(m_batch))
        flushFlat(std::size_t(m_batch));
}

void PulledRowWriter::flushFlat(std::size_t n)
{
    SqliteStatement &st = statement(int(n));
    sqlite3_stmt *handle = st.handle();
    int i = 1;
    const std::size_t width = m_bound.size();
    std::size_t done = 0, used = 0; // rows bound; batches of m_flat bound to their end
    std::size_t written = 0;        // rows of the first batch not bound to its end, once bound
    for (auto batch = m_flat.begin(); done < n; ++batch) {
        const std::size_t first = batch == m_flat.begin() ? m_flatWritten : 0;
        const std::size_t take = std::min(batch->rows() - first, n - done);
        for (std::size_t r = first; r < first + take; ++r) {
            const FlatRows::Value *values = batch->row(r);
            for (std::size_t k = 0; k < width; ++k) {
                if (!m_bound[k])
                    continue;
                const FlatRows::Value &v = values[k];
                int rc = SQLITE_OK;
                switch (v.kind) {
                case FlatRows::Value::Null:
                    rc = sqlite3_bind_null(handle, i);
                    break;
                case FlatRows::Value::Integer:
                    rc = sqlite3_bind_int64(handle, i, v.integer);
                    break;
                case FlatRows::Value::Real:
                    rc = sqlite3_bind_double(handle, i, v.real);
                    break;
                case FlatRows::Value::Text:
                    rc = sqlite3_bind_text(handle, i, batch->text(v), int(v.size), SQLITE_STATIC);
                    break;
                }
                if (rc != SQLITE_OK)
                    throw SqliteError(rc, sqlite3_errstr(rc));
                ++i;
            }
        }
        done += take;
        if (first + take == batch->rows())
            ++used;
        else
            written = first + take;
    }
    st.run();
    // The texts were bound without a copy: the statement lets go of them before their blocks go.
    sqlite3_reset(handle);
    sqlite3_clear_bindings(handle);
    m_flat.erase(m_flat.begin(), m_flat.begin() + std::ptrdiff_t(used));
    m_flatWritten = written;
    m_flatWaiting -= n;
}

void PulledRowWriter::flush()
{
    while (m_flatWaiting > 0)
        flushFlat(std::min(m_flatWaiting, std::size_t(m_batch)));
    if (m_pending.empty())
        return;
    SqliteStatement &st = statement(int(m_pending.size()));
    sqlite3_stmt *handle = st.handle();
    int i = 1;
    // Every pending row names m_rowKeys in that order (sameKeys): its values are bound by place.
    const std::size_t width = m_bound.size();
    for (const Json &row : m_pending) {
        const auto *entries = row.get_ref<const Json::object_t &>().data();
        for (std::size_t k = 0; k < width; ++k) {
            if (!m_bound[k])
                continue;
            const Json &value = entries[k].second;
            if (!bindBorrowed(handle, i, value))
                bindJson(st, i, value);
            ++i;
        }
    }
    st.run();
    // The texts were bound without a copy: the statement lets go of them before the rows go.
    sqlite3_reset(handle);
    sqlite3_clear_bindings(handle);
    m_disposal.dispose(m_pending);
}

namespace {
const QString kTableSavepoint = QStringLiteral("pulled_table");
}

PulledTables::PulledTables(Connection connection, SnapshotSchema::KeyMap keys)
    : m_connection(std::move(connection)), m_keys(std::move(keys))
{
}

PulledTables::~PulledTables()
{
    m_writer.reset();
    if (m_db && m_begun) {
        try {
            m_db->exec(QStringLiteral("ROLLBACK"));
        } catch (...) {
        }
    }
    // What is left of the map (its emptied lists, the rows of tables passed over) is freed on a
    // worker, off the sync's path, as the rows were.
    if (!m_doomed.is_null()) {
        std::vector<Json> doomed;
        doomed.push_back(std::move(m_doomed));
        m_disposal.dispose(doomed);
    }
}

void PulledTables::row(const std::string &table, Json row)
{
    if (table != m_tableKey)
        switchTo(table);
    if (!m_writer)
        return; // a table the snapshot does not have, or one already failed
    try {
        m_writer->write(std::move(row));
    } catch (const std::exception &e) {
        fail(e);
    }
}

void PulledTables::rows(FlatRows rows)
{
    if (rows.rows() == 0)
        return;
    if (rows.table() != m_tableKey)
        switchTo(rows.table());
    if (!m_writer)
        return; // a table the snapshot does not have, or one already failed
    try {
        m_writer->write(std::move(rows));
    } catch (const std::exception &e) {
        fail(e);
    }
}

void PulledTables::rows(Json tables)
{
    if (!tables.is_object())
        throw SnapshotError("the pulled rows are not a map of tables");
    for (auto entry = tables.begin(); entry != tables.end(); ++entry) {
        Json &list = entry.value();
        if (!list.is_array())
            continue;
        for (Json &r : list)
            row(entry.key(), std::move(r));
    }
    closeTable();
    m_doomed = std::move(tables);
}

std::optional<std::string> PulledTables::commit()
{
    closeTable();
    if (m_db && m_begun) {
        m_db->exec(QStringLiteral("COMMIT"));
        m_begun = false;
    }
    return m_firstError;
}

bool PulledTables::known(const QString &table) const
{
    if (!SnapshotSchema::isTable(table))
        return false;
    for (const auto &[name, key] : m_keys)
        if (name == table)
            return !key.isEmpty();
    return false;
}

void PulledTables::switchTo(const std::string &key)
{
    closeTable();
    m_tableKey = key;
    m_table = json::q(key);
    if (!known(m_table) || m_failed.contains(m_table))
        return;
    if (!m_db) {
        m_db = &m_connection();
        m_db->exec(QStringLiteral("BEGIN IMMEDIATE"));
        m_begun = true;
    }
    m_db->exec(QStringLiteral("SAVEPOINT ") + kTableSavepoint);
    m_writer = std::make_unique<PulledRowWriter>(*m_db, m_table, m_disposal);
}

void PulledTables::closeTable()
{
    if (!m_writer)
        return;
    try {
        m_writer->flush();
        m_db->exec(QStringLiteral("RELEASE ") + kTableSavepoint);
        m_writer.reset();
    } catch (const std::exception &e) {
        fail(e);
    }
}

void PulledTables::fail(const std::exception &e)
{
    qDebug().noquote() << QStringLiteral("Pulled rows of %1 not written: %2").arg(m_table, QString::fromUtf8(e.what()));
    if (!m_firstError)
        m_firstError = std::string(e.what());
    m_failed.insert(m_table);
    if (m_writer) {
        m_writer.reset();
        m_db->exec(QStringLiteral("ROLLBACK TO ") + kTableSavepoint);
        m_db->exec(QStringLiteral("RELEASE ") + kTableSavepoint);
    }
}

} // namespace SnapshotSql
