#pragma once
// Statement helpers shared by the snapshot service's source files (reads, clearing, change
// records, pulled rows); not for use outside this folder.
#include "core/json.h"
#include "core/sqlite.h"
#include "progress/snapshot/flat_rows.h"
#include "progress/snapshot/snapshot_schema.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <compare>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace SnapshotSql {

// How long a read waits before it tries a busy database again.
std::chrono::milliseconds retryDelay();

// Above this many ids a list is bound as one JSON text through json_each (SQLite's variable limit).
constexpr int kInlineListLimit = 1000;

[[noreturn]] void invalid(const QString &message);
void bindJson(SqliteStatement &st, int index, const Json &v);
Json columnJson(const SqliteStatement &st, int i);
Json readRows(SqliteStatement &st);

// Conditions and their parameters, collected in order.
struct Where
{
    QStringList conditions;
    std::vector<Json> params;

    void add(const QString &condition) { conditions << condition; }
    void add(const QString &condition, Json param)
    {
        conditions << condition;
        params.push_back(std::move(param));
    }
    // "column IN (?,?,...)" (or NOT IN) for the pieces; nothing for an empty list.
    void addList(const QString &column, const Json &pieces, bool negate = false)
    {
        if (!pieces.is_array() || pieces.empty())
            return;
        const QString op = negate ? QStringLiteral(" NOT IN (") : QStringLiteral(" IN (");
        if (int(pieces.size()) > kInlineListLimit) {
            conditions << column + op + QStringLiteral("SELECT value FROM json_each(?))");
            params.push_back(Json(pieces.dump()));
            return;
        }
        QStringList marks;
        for (const auto &p : pieces) {
            marks << QStringLiteral("?");
            params.push_back(p);
        }
        conditions << column + op + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    QString sql() const { return conditions.join(QStringLiteral(" AND ")); }
    int bindAll(SqliteStatement &st, int first = 1) const
    {
        int i = first;
        for (const auto &p : params)
            bindJson(st, i++, p);
        return i;
    }
};

// question_ids as the paper store writes them: a list becomes its JSON text, a text or none
// stays, anything else becomes []. normalisedQuestionIds gives the value to store in place of
// ids, none when ids stays.
std::optional<Json> normalisedQuestionIds(const Json &ids);
void normaliseQuestionIds(Json &row);

// What an upsert statement is made of: the table, the columns kept on conflict (sorted), the
// columns in the order the row names them, and how many rows it writes. Two rows of the same
// shape share one statement; the columns themselves are the key, never a text joined from them.
struct UpsertShape
{
    std::string table;
    std::vector<std::string> keepOnConflict;
    std::vector<std::string> columns;
    int rows = 1;

    auto operator<=>(const UpsertShape &) const = default;
};

struct RowPlan;

// Prepared statements, by their text or by the shape of an upsert: of one batch, or kept with the
// connection (SnapshotDatabaseProvider::keptStatements).
class StatementCache
{
public:
    explicit StatementCache(SqliteDatabase &db);
    ~StatementCache();
    StatementCache(const StatementCache &) = delete;
    StatementCache &operator=(const StatementCache &) = delete;
    SqliteDatabase &database() const { return m_db; }
    SqliteStatement &get(const QString &sql)
    {
        const std::string key = sql.toStdString();
        if (SqliteStatement *st = find(key))
            return *st;
        return add(key, sql);
    }
    // The cached statement, reset for new parameters; nullptr when there is none.
    SqliteStatement *find(const std::string &key)
    {
        auto it = m_statements.find(key);
        if (it == m_statements.end())
            return nullptr;
        it->second.reset();
        return &it->second;
    }
    SqliteStatement &add(const std::string &key, const QString &sql)
    {
        return m_statements.insert_or_assign(key, m_db.prepare(sql)).first->second;
    }
    SqliteStatement *find(const UpsertShape &shape)
    {
        auto it = m_upserts.find(shape);
        if (it == m_upserts.end())
            return nullptr;
        it->second.reset();
        return &it->second;
    }
    SqliteStatement &add(UpsertShape shape, const QString &sql)
    {
        return m_upserts.insert_or_assign(std::move(shape), m_db.prepare(sql)).first->second;
    }
    // How upsertRow() writes rows of a shape; nullptr when it has not written one yet.
    RowPlan *findPlan(const UpsertShape &shape);
    RowPlan &addPlan(UpsertShape shape, std::unique_ptr<RowPlan> plan);
    // Resets every statement and clears its parameters, so that none stays in the middle of its
    // rows (holding a read of the file open) or keeps texts bound that the caller has freed.
    void resetAll();

private:
    SqliteDatabase &m_db;
    std::unordered_map<std::string, SqliteStatement> m_statements;
    std::map<UpsertShape, SqliteStatement> m_upserts;
    std::map<UpsertShape, std::unique_ptr<RowPlan>> m_plans;
};

// INSERT ... ON CONFLICT(key) DO UPDATE SET every other named column (DO NOTHING when none), with
// one row of parameters (or as many as rows).
QString upsertSql(const QString &table, const QStringList &keys, const QStringList &conflict,
                  const QSet<QString> &keepOnConflict, int rows = 1);
// A row to write: its columns in order, each with its value (read during the call only).
using RowColumns = std::vector<std::pair<std::string_view, const Json *>>;
// Writes one row as upsertSql's statement would, touching only what changes: a row that meets a
// stored one on the table's unique key has the columns that differ from it written (by SQLite's
// own comparison, after the column's affinity), and nothing when none differs; every other row
// goes through the upsert. An update rewrites the entry of every index that holds a column it
// sets, so setting unchanged columns would rewrite pages of all the table's indexes: a change
// record met again (re-applied after a sync, or the same answer given twice) writes its table
// row's page alone. Whatever the row, one statement writes it (a failing one undoes itself).
void upsertRow(StatementCache &cache, const QString &table, const RowColumns &row, const QSet<QString> &keepOnConflict);

// Frees rows a pull has written on a worker, off the writer's path, a batch or a few at a time:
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
// without it, everything is rolled back. The rows are freed on a worker as their batches are
// written, so that a pull of any size holds no more than a few batches of them.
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
