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

} // namespace SnapshotSql
