#pragma once
// The one place where SQL is written against the snapshot. Callers hand it filter maps keyed
// by the service's names ("category_id", "is_history", "chapter_ids", ...); every value is bound
// as a parameter, and the few keys that become SQL text ("fields", "group_by", "not_empty") are
// checked against the table's columns first. Reads answer the service's reply shape.
// Not exposed to QML.
#include "core/json.h"
#include "core/reply.h"
#include "progress/snapshot/snapshot_database_provider.h"
#include "progress/snapshot/snapshot_schema.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <chrono>
#include <functional>

class SnapshotDatabaseService
{
public:
    // ---- reads (throw SqliteError when a statement fails or a select list is not allowed) ----

    // Answer rows of app_user_result. data = list of row maps (column or alias to value).
    static Reply getResultWithCategoryId(const Json &filter);
    // The statement of that query, prepared and bound, for a reader that takes the values from
    // its columns instead of from row maps.
    static SqliteStatement resultStatement(const Json &filter);
    // The statement's current row as the row maps of these reads hold it.
    static Json rowMap(const SqliteStatement &st);
    // The home page's counts of a category's chapter practice, on db: top-level answers kept in
    // the history ("com"), the right ones ("total"), and the right ones given today ("todayTotal")
    // and this week ("weekTotal"; the week of the year, weeks starting on Monday), in local time,
    // as {"com", "total", "todayTotal", "weekTotal"}. Each is counted in the history index, the
    // day's and the week's from their first stamp on, not row by row.
    static Json historyTotalsOn(SqliteDatabase &db, qint64 categoryId);
    // Practice runs of app_user_paper, newest first, with question_ids as "1,2,3" or [].
    static Reply getPaperWithCategoryId(const Json &filter);
    // The same for {"category_id", "type"} (type 0: every type) and for {"category_id", "uuids",
    // "limit": 1} with one uuid (trimmed, no comma), through statements kept prepared.
    static Reply papersOfType(qint64 categoryId, qint64 type);
    static Reply paperWithUuid(qint64 categoryId, const QString &uuid);
    // [{"question_id"}] of the live favourites of a category.
    static Reply getCollectQuestionIds(qint64 categoryId);

    // ---- direct writes ----

    // Takes matching answers out of the history (is_history 0, updated_at now). Up to three
    // tries 50 ms apart; answers code 0 on success, a non-zero code when every try failed.
    // Throws when the database cannot be opened.
    static QCoro::Task<Reply> hisResultWithCategoryId(Json filter);
    // Soft-deletes the practice runs of a category (and of one practice type unless 0).
    static Reply delPaperWithCategoryId(const Json &filter);

    // ---- change records and pulled rows ----

    // Applies change records in their order, in one transaction: a malformed or failing
    // record is logged and skipped, the others apply. Signed out:
    // nothing. Throws only when the database cannot be opened or the batch cannot commit.
    static TrackSummary trackRecords(const Json &records);
    // The same on a connection of the caller's (another thread's) with statements of its own, for
    // the user, bundle id and time stamp the caller read where they are kept.
    static TrackSummary trackRecordsOn(SqliteDatabase &db, SnapshotSql::StatementCache &cache, qint64 userId,
                                       const QString &bundleId, const QString &now, const Json &records);
    // Upserts pulled rows, one transaction per table in the map's order; a bad row fails its
    // table (rolled back) and the others are still written; then throws the first error.
    static void incrementalSync(const Json &update, const SnapshotSchema::KeyMap &keys);
    // The same on a connection of the caller's (another thread's), taking the rows over
    // instead of copying them.
    static void incrementalSyncOn(SqliteDatabase &db, Json update, const SnapshotSchema::KeyMap &keys);
    // Keys of the rows changed since a local time text (updated_at > since), all three tables.
    static Json getUpdatedRowsSince(const QString &since);
    // The same on a connection of the caller's (another thread's).
    static Json getUpdatedRowsSinceOn(SqliteDatabase &db, const QString &since);

    // ---- clock (ProgressContext) ----

    // The current local time as "yyyy-MM-dd HH:mm:ss".
    static QString now();

    // The filter readings, shared with the stores' tests.
    static qint64 readInt(const Json &filter, const char *key, qint64 defaultValue);
    static std::optional<qint64> readOptionalInt(const Json &filter, const char *key);
    static QString readText(const Json &filter, const char *key);
    static bool readFlag(const Json &filter, const char *key, bool defaultValue = false);
    // The pieces of a list value: integers where they parse, else texts (or texts only).
    static Json readList(const Json &filter, const char *key, bool textOnly = false);

    // Checks a select list (after rewriting) against the table's columns and the expressions
    // the stores use; throws SqliteError when it holds anything else.
    static void checkSelectList(const QString &table, const QString &fields);
};
