// Rows pulled from the service, upserted table by table, and the keys of the rows changed
// locally since a time.
#include "progress/snapshot/snapshot_database_service.h"

#include "progress/snapshot/pulled_rows.h"
#include "progress/snapshot/snapshot_sql.h"

using namespace SnapshotSql;

// Takes the update by reference, so the call below copies it and the caller's rows stay intact.
void SnapshotDatabaseService::incrementalSync(const Json &update, const SnapshotSchema::KeyMap &keys)
{
    incrementalSyncOn(SnapshotDatabaseProvider::db().database(), update, keys);
}

void SnapshotDatabaseService::incrementalSyncOn(SqliteDatabase &db, Json update, const SnapshotSchema::KeyMap &keys)
{
    PulledTables tables([&db]() -> SqliteDatabase & { return db; }, keys);
    tables.rows(std::move(update));
    // The commit reports failure as a returned text, which becomes an exception here; callers see
    // no other sign of it.
    if (const std::optional<std::string> error = tables.commit())
        throw SnapshotError(*error);
}

Json SnapshotDatabaseService::getUpdatedRowsSince(const QString &since)
{
    return getUpdatedRowsSinceOn(SnapshotDatabaseProvider::db().database(), since);
}

// Each select fills the key columns its table lacks with NULL, so that the UNION ALL lines up: a
// paper row has a uuid but a NULL question_id and data_id. Soft-deleted rows are included, as
// deleted_at is not tested.
Json SnapshotDatabaseService::getUpdatedRowsSinceOn(SqliteDatabase &db, const QString &since)
{
    auto st = db.prepare(QStringLiteral(
        "SELECT 'app_user_collect' AS _table_name, question_id, user_id, bundle_id, NULL AS uuid, NULL AS data_id "
        "FROM app_user_collect WHERE updated_at > ? "
        "UNION ALL "
        "SELECT 'app_user_paper' AS _table_name, NULL AS question_id, user_id, bundle_id, uuid, NULL AS data_id "
        "FROM app_user_paper WHERE updated_at > ? "
        "UNION ALL "
        "SELECT 'app_user_result' AS _table_name, NULL AS question_id, user_id, bundle_id, uuid, data_id "
        "FROM app_user_result WHERE updated_at > ?"));
    // One bound per select. The comparison is strict: a row stamped exactly at since is left out.
    st.bind(1, since).bind(2, since).bind(3, since);
    return readRows(st);
}
