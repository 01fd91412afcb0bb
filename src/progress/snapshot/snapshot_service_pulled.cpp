// Rows pulled from the service, upserted table by table, and the keys of the rows changed
// locally since a time.
#include "progress/snapshot/snapshot_database_service.h"

#include "progress/snapshot/snapshot_sql.h"

#include <QDebug>
#include <QtConcurrent/QtConcurrentRun>

using namespace SnapshotSql;

void SnapshotDatabaseService::incrementalSync(const Json &update, const SnapshotSchema::KeyMap &keys)
{
    incrementalSyncOn(SnapshotDatabaseProvider::db().database(), update, keys);
}

void SnapshotDatabaseService::incrementalSyncOn(SqliteDatabase &db, Json update, const SnapshotSchema::KeyMap &keys)
{
    if (!update.is_object())
        throw SnapshotError("the pulled rows are not a map of tables");
    std::optional<std::string> firstError;
    std::vector<std::vector<Json>> written;
    for (auto entry = update.begin(); entry != update.end(); ++entry) {
        const QString table = json::q(entry.key());
        Json &rows = entry.value();
        if (!rows.is_array())
            continue;
        QStringList conflict;
        for (const auto &[name, columns] : keys)
            if (name == table)
                conflict = columns;
        if (conflict.isEmpty() || rows.empty() || !SnapshotSchema::isTable(table))
            continue;
        try {
            SqliteTransaction tx(db, true);
            PulledRowWriter writer(db, table);
            for (auto &row : rows)
                writer.write(std::move(row)); // the rows are ours: taken over, not copied
            writer.flush();
            tx.commit();
            written.push_back(writer.takeWritten()); // freed with the rest below
        } catch (const std::exception &e) {
            qDebug().noquote() << QStringLiteral("Pulled rows of %1 not written: %2").arg(table, QString::fromUtf8(e.what()));
            if (!firstError)
                firstError = std::string(e.what());
        }
    }
    // A pull holds hundreds of thousands of small allocations: they are freed on a worker, so
    // the sync is done as soon as its rows are written.
    (void)QtConcurrent::run([doomed = std::move(update), written = std::move(written)]() mutable {
        doomed = Json();
        written.clear();
    });
    if (firstError)
        throw SnapshotError(*firstError);
}

Json SnapshotDatabaseService::getUpdatedRowsSince(const QString &since)
{
    auto &db = SnapshotDatabaseProvider::db().database();
    auto st = db.prepare(QStringLiteral(
        "SELECT 'app_user_collect' AS _table_name, question_id, user_id, bundle_id, NULL AS uuid, NULL AS data_id "
        "FROM app_user_collect WHERE updated_at > ? "
        "UNION ALL "
        "SELECT 'app_user_paper' AS _table_name, NULL AS question_id, user_id, bundle_id, uuid, NULL AS data_id "
        "FROM app_user_paper WHERE updated_at > ? "
        "UNION ALL "
        "SELECT 'app_user_result' AS _table_name, NULL AS question_id, user_id, bundle_id, uuid, data_id "
        "FROM app_user_result WHERE updated_at > ?"));
    st.bind(1, since).bind(2, since).bind(3, since);
    return readRows(st);
}
