#pragma once
// How the rows of a pull are written: PulledTables takes them table by table into one
// transaction, PulledRowWriter binds one table's rows into multi-row statements, RowDisposal frees
// the rows taken as maps once written. SnapshotPullWriter runs them on its own thread.
#include "core/json.h"
#include "core/sqlite.h"
#include "progress/snapshot/flat_rows.h"
#include "progress/snapshot/snapshot_schema.h"
#include "progress/snapshot/snapshot_sql.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace SnapshotSql {

// Frees the rows taken as maps that a pull has written (flat rows never come here: their blocks
// are freed by the writer itself), on a worker, off the writer's path, a batch or a few at a time:
// one worker frees while the next rows wait for it, and once more than kMaxWaiting rows wait (the
// worker fell behind) the writer frees them itself, so that a pull holds at most twice
// kMaxWaiting and a batch of the rows it has written, whatever their number. Dropped, it hands
// what still waits to a last worker.
class RowDisposal
{
public:
    static constexpr std::size_t kMaxWaiting = 2048;

    RowDisposal() = default;
    ~RowDisposal();
    RowDisposal(const RowDisposal &) = delete;
    RowDisposal &operator=(const RowDisposal &) = delete;

    // Takes the rows (and anything else to be freed with them) and empties the list.
    void dispose(std::vector<Json> &rows);
    // Rows handed over so far, and those of them not freed yet.
    std::size_t handedOver() const { return m_handedOver; }
    std::size_t held() const;

private:
    void startFreeing();

    std::vector<Json> m_waiting;
    std::size_t m_handedOver = 0;
    std::shared_ptr<std::atomic<std::size_t>> m_freeing = std::make_shared<std::atomic<std::size_t>>(0);
};

// Upserts the rows the service sent for one table by its unique key, on a connection inside a
// transaction the caller holds. A row's "id" is the service's own and is never written; a
// paper's question_ids are normalised in place. Rows naming the same keys in the same order are
// written up to kBatch at a time by one multi-row statement, prepared once per set of keys; texts are
// bound without a copy. write() may keep a row until later rows or flush() write it; a table's
// rows are all written once flush() returned. Throws SqliteError for a row that is not a map,
// names no column or a column the table lacks, or for a failing statement (the caller then rolls
// the table back). Each batch's rows go to the disposal as soon as the batch is written. Rows
// already laid out flat are taken as well and written exactly as the same rows as maps.
class PulledRowWriter
{
public:
    // A statement's bound values for this many answer rows stay within a core's own cache; longer
    // statements write no faster, and hold more of the pull at a time.
    static constexpr int kBatch = 256;

    PulledRowWriter(SqliteDatabase &db, const QString &table, RowDisposal &disposal);
    void write(Json row);
    // Rows already laid out flat, written as the same rows as maps would be; their blocks are
    // freed once the last of their rows is written.
    void write(FlatRows rows);
    void flush();

private:
    bool sameKeys(const Json &row) const;
    void adoptKeys(std::vector<std::string> rowKeys);
    SqliteStatement &statement(int rows);
    // Writes the first n of the flat rows waiting (n <= m_batch).
    void flushFlat(std::size_t n);

    SqliteDatabase &m_db;
    QString m_table;
    QStringList m_conflict;
    bool m_paper = false;
    std::vector<std::string> m_rowKeys; // the keys of the rows waiting, as the rows name them
    std::vector<bool> m_bound;          // by place in m_rowKeys: a column (not the service's id)
    QStringList m_columns;              // the bound keys, checked against the table
    UpsertShape m_shape;                // the bound keys as columns; rows set per statement
    int m_batch = 1;                    // rows per statement for these keys
    std::vector<Json> m_pending;
    // Flat rows waiting, of m_rowKeys as well; never at the same time as m_pending.
    std::vector<FlatRows> m_flat;
    std::size_t m_flatWritten = 0; // rows of m_flat.front() already written
    std::size_t m_flatWaiting = 0; // rows of m_flat not written yet
    RowDisposal &m_disposal;
    StatementCache m_statements; // by shape and row count
};

// The rows of one pull, table by table, in one transaction begun with the first row written; each
// table in a savepoint of its own, so a table with a bad row (not a map, an unknown column, a
// failing statement) is left out, logged, while the others are written. Rows of a table the
// snapshot does not have are passed over. Nothing is kept unless commit() is called: dropped
// without it, everything is rolled back. Flat rows are freed inline on the writing thread, each
// block as soon as its last row is written; rows taken as maps go to a worker (RowDisposal) as
// their batches are written. Either way a pull of any size holds no more than a few batches.
class PulledTables
{
public:
    // The connection to write on, asked for when the first row is to be written.
    using Connection = std::function<SqliteDatabase &()>;

    PulledTables(Connection connection, SnapshotSchema::KeyMap keys);
    ~PulledTables();
    PulledTables(const PulledTables &) = delete;
    PulledTables &operator=(const PulledTables &) = delete;

    void row(const std::string &table, Json row);
    // Rows of one table laid out flat, written in their place as row() writes each.
    void rows(FlatRows rows);
    // Every row of a map {table: [row, ...]}; throws SnapshotError when it is not a map.
    void rows(Json tables);
    // Commits what was written; the first table's error, if any.
    std::optional<std::string> commit();

private:
    bool known(const QString &table) const;
    void switchTo(const std::string &key);
    void closeTable();
    void fail(const std::exception &e);

    Connection m_connection;
    SnapshotSchema::KeyMap m_keys;
    SqliteDatabase *m_db = nullptr;
    bool m_begun = false;
    std::string m_tableKey;
    QString m_table;
    std::unique_ptr<PulledRowWriter> m_writer;
    QSet<QString> m_failed;
    std::optional<std::string> m_firstError;
    RowDisposal m_disposal;
    Json m_doomed; // what is left of the map given to rows()
};

} // namespace SnapshotSql
