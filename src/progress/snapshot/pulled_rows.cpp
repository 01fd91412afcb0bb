/*
 * Writes pulled rows into the snapshot's tables with multi-row upserts inside one transaction.
 * PulledTables follows the current table, guards it with a savepoint and undoes a failing one
 * without losing the others. PulledRowWriter gathers rows that name the same keys and binds them a
 * batch at a time, in arrival order, whether they come as maps or as FlatRows. RowDisposal then
 * frees the written maps on a worker. commit() has to end the work, because the destructor rolls
 * back a transaction still open.
 */
#include "progress/snapshot/pulled_rows.h"

#include "progress/snapshot/borrowed_bind.h"
#include "progress/snapshot/snapshot_database_provider.h"

#include <QDebug>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <iterator>
#include <sqlite3.h>

namespace SnapshotSql {

namespace {

// The "id" key of a pulled row is recognised here so that adoptKeys can leave it unbound.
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
    // Set before the worker starts; the worker puts it back to 0 when done, which is how dispose()
    // knows that it may start another. The worker uses only its captures, not this object.
    m_freeing->store(m_waiting.size());
    (void)QtConcurrent::run([rows = std::move(m_waiting), freeing = m_freeing]() mutable {
        rows = std::vector<Json>();
        freeing->store(0);
    });
    // A moved-from vector has no guaranteed content, so it is replaced by an empty one.
    m_waiting = std::vector<Json>();
}

// Takes the rows and leaves the caller's vector empty for reuse. While a worker is busy the rows
// wait, to go with a later call or with the destructor.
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

// Works on local copies and assigns the members only after the checks, so refused keys leave the
// previous layout whole. Keys id, uuid, name give m_bound false, true, true and two columns.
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
    // With a limit of 999 parameters and 10 columns, 99 rows would fit, further capped by kBatch.
    // The lower bound of 1 covers a row with more columns than the limit.
    m_batch = std::clamp(limit / int(keys.size()), 1, kBatch);
    m_shape.table = m_table.toStdString();
    m_shape.columns = std::move(keys);
    m_rowKeys = std::move(rowKeys);
    m_bound = std::move(bound);
    m_columns = std::move(columns);
}

// The row count is part of the shape, so full batches share one prepared statement and a shorter
// remainder gets its own.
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
    // With nothing pending, m_rowKeys may still describe earlier flat rows, so the keys are taken
    // afresh from this row.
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
    // Comparing the pointers first spares comparing the names when the batches share one key list.
    // Rows with other keys are written out before the layout changes.
    if (m_flat.empty() || (rows.keys() != m_flat.back().keys() && *rows.keys() != m_rowKeys)) {
        flush();
        adoptKeys(*rows.keys());
    }
    m_flatWaiting += rows.rows();
    m_flat.push_back(std::move(rows));
    // Only full batches are written here: with m_batch at 100, 250 rows give two statements and
    // leave 50 waiting for later rows or flush().
    while (m_flatWaiting >= std::size_t(m_batch))
        flushFlat(std::size_t(m_batch));
}

// Writes the oldest n waiting rows, which may span several batches or end inside one; n must not
// exceed m_flatWaiting. With batches of 30 and 50 rows and n = 40, the first is used up and 10
// rows of the second are taken, so m_flatWritten becomes 10 and the next call starts there.
void PulledRowWriter::flushFlat(std::size_t n)
{
    SqliteStatement &st = statement(int(n));
    sqlite3_stmt *handle = st.handle();
    int i = 1;
    const std::size_t width = m_bound.size();
    std::size_t done = 0, used = 0; // rows bound; batches of m_flat bound to their end
    std::size_t written = 0;        // rows of the first batch not bound to its end, once bound
    for (auto batch = m_flat.begin(); done < n; ++batch) {
        // Only the front batch can be partly written already.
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
    // Batches bound to their end are dropped; one that is partly written moves to the front, where
    // m_flatWritten applies to it.
    m_flat.erase(m_flat.begin(), m_flat.begin() + std::ptrdiff_t(used));
    m_flatWritten = written;
    m_flatWaiting -= n;
}

// Flat rows and maps are not left waiting together, since each write() flushes the other kind
// first, so the order of these two parts does not reorder rows.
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
            // Kinds that cannot be bound without a copy, such as lists, maps, booleans and
            // doubles, go through bindJson.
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

// The writer is dropped first, with any rows it still holds unwritten. m_begun is still set if
// commit() was not reached or its COMMIT threw, and then everything is rolled back.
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
    // Rows of one table are best sent together: each change of table flushes the writer and closes
    // its savepoint.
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
        // Rows are moved out one by one, leaving emptied lists in the map; it is kept in m_doomed
        // so that the destructor can hand it to the worker.
        for (Json &r : list)
            row(entry.key(), std::move(r));
    }
    closeTable();
    m_doomed = std::move(tables);
}

// Commits the tables that succeeded even when others failed; the returned text is the first
// failure, or nothing.
std::optional<std::string> PulledTables::commit()
{
    closeTable();
    if (m_db && m_begun) {
        m_db->exec(QStringLiteral("COMMIT"));
        m_begun = false;
    }
    return m_firstError;
}

// A table also needs a non-empty key in the key map; the first entry with its name decides.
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
    // Must come before m_table changes: the last flush of the table being left may fail, and
    // fail() records the error under m_table.
    closeTable();
    m_tableKey = key;
    m_table = json::q(key);
    if (!known(m_table) || m_failed.contains(m_table))
        return;
    // The connection is asked for and the transaction begun only at the first table that can be
    // written, so a pull without one takes no write lock.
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
        // The remaining rows must be written before the savepoint is released, or a failure among
        // them could no longer be undone for this table alone.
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
    // Keeps switchTo() from opening the table again if more of its rows come after another
    // table's.
    m_failed.insert(m_table);
    if (m_writer) {
        m_writer.reset();
        // ROLLBACK TO undoes the writes since the savepoint but leaves it on the stack, so RELEASE
        // follows to remove it. The outer transaction stays open for the other tables.
        m_db->exec(QStringLiteral("ROLLBACK TO ") + kTableSavepoint);
        m_db->exec(QStringLiteral("RELEASE ") + kTableSavepoint);
    }
}

} // namespace SnapshotSql
