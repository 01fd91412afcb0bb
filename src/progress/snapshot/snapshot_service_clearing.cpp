// Direct writes that clear the user's records: answers taken out of the history (retried while
// the file is busy) and practice runs soft-deleted.
#include "progress/snapshot/snapshot_database_service.h"

#include "progress/snapshot/snapshot_sql.h"

#include <QCoro/QCoroTimer>
#include <QDebug>

using namespace SnapshotSql;

// Builds the WHERE once, then tries the update up to three times, each attempt in its own
// transaction. Rows are kept and only lose their history mark; a reply of success does not mean
// that a row matched.
QCoro::Task<Reply> SnapshotDatabaseService::hisResultWithCategoryId(Json filter)
{
    Where w;
    w.add(QStringLiteral("deleted_at IS NULL"));
    // Without a category_id the term compares with 0, so the update never widens to every
    // category.
    w.add(QStringLiteral("category_id = ?"), Json(static_cast<long long>(readInt(filter, "category_id", 0))));
    w.add(QStringLiteral("is_history = 1"));
    // A type of 0 that is given still filters, whereas a paper_type of 0 means no such term.
    if (auto type = readOptionalInt(filter, "type"))
        w.add(QStringLiteral("type = ?"), Json(static_cast<long long>(*type)));
    if (const qint64 paperType = readInt(filter, "paper_type", 0); paperType != 0)
        w.add(QStringLiteral("paper_type = ?"), Json(static_cast<long long>(paperType)));
    if (const QString uuid = readText(filter, "uuid"); !uuid.isEmpty())
        w.add(QStringLiteral("uuid = ?"), Json(json::s(uuid)));
    w.addList(QStringLiteral("chapter_id"), readList(filter, "chapter_ids"));
    w.addList(QStringLiteral("paper_id"), readList(filter, "paper_ids"));
    w.addList(QStringLiteral("topic_id"), readList(filter, "topic_ids"));

    SnapshotDatabaseProvider::db().database(); // fails the call when the file cannot be opened
    const QString sql =
        QStringLiteral("UPDATE app_user_result SET is_history = ?, updated_at = ? WHERE ") + w.sql();
    QString lastError;
    for (int attempt = 0; attempt < 3; ++attempt) {
        // The wait sits here because a catch block cannot co_await; three attempts wait at most
        // twice, and a last failure returns without waiting.
        if (attempt > 0)
            co_await QCoro::sleepFor(retryDelay());
        try {
            auto &db = SnapshotDatabaseProvider::db().database();
            SqliteTransaction tx(db, true);
            auto st = db.prepare(sql);
            // The SET placeholders come first in the text, so the filter's values start at 3. The
            // new updated_at also makes getUpdatedRowsSince report these rows.
            st.bind(1, std::int64_t(0)).bind(2, now());
            w.bindAll(st, 3);
            st.run();
            tx.commit();
            co_return Reply::success(Json::array());
        } catch (const std::exception &e) {
            lastError = QString::fromUtf8(e.what());
        }
    }
    qDebug().noquote() << "Clearing answer history failed: " + lastError;
    Reply failed = Reply::failure(-1, QStringLiteral("清除记录失败"));
    failed.data = Json::array();
    failed.hasData = true;
    co_return failed;
}

// Soft delete in a single attempt: an exception reaches the caller. Rows deleted earlier keep
// their first stamp, and a type of 0 or none clears all types of the category.
Reply SnapshotDatabaseService::delPaperWithCategoryId(const Json &filter)
{
    Where w;
    w.add(QStringLiteral("deleted_at IS NULL"));
    w.add(QStringLiteral("category_id = ?"), Json(static_cast<long long>(readInt(filter, "category_id", 0))));
    if (const qint64 type = readInt(filter, "type", 0); type != 0)
        w.add(QStringLiteral("type = ?"), Json(static_cast<long long>(type)));
    auto &db = SnapshotDatabaseProvider::db().database();
    auto st = db.prepare(QStringLiteral("UPDATE app_user_paper SET deleted_at = ?, updated_at = ? WHERE ") + w.sql());
    const QString stamp = now();
    st.bind(1, stamp).bind(2, stamp);
    w.bindAll(st, 3);
    st.run();
    return Reply::success(Json::array());
}
