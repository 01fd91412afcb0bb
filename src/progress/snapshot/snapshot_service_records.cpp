// Change records (the application's own writes, in the service's record shape) applied in one
// transaction.
#include "progress/snapshot/snapshot_database_service.h"

#include "progress/snapshot/snapshot_sql.h"

#include <QDebug>
#include <QScopeGuard>
#include <sqlite3.h>
#include <string_view>

using namespace SnapshotSql;
using SnapshotSchema::kCollectTable;
using SnapshotSchema::kPaperTable;
using SnapshotSchema::kResultTable;

namespace {

struct RecordContext
{
    SqliteDatabase &db;
    StatementCache &cache;
    qint64 userId;
    QString bundleId;
    QString now;
    // The same as values of a row.
    Json userIdValue = userId;
    Json bundleIdValue = json::s(bundleId);
    Json nowValue = json::s(now);
};

const Json &nullValue()
{
    static const Json null;
    return null;
}

// The columns of a record's row: its properties as they are (read, not copied) with the
// columns the record's application sets itself.
class RecordRow
{
public:
    explicit RecordRow(const Json &properties)
    {
        m_columns.reserve(properties.size() + 4);
        for (auto it = properties.begin(); it != properties.end(); ++it)
            m_columns.emplace_back(it.key(), &it.value());
    }
    const Json *find(std::string_view key) const
    {
        for (const auto &[column, value] : m_columns)
            if (column == key)
                return value;
        return nullptr;
    }
    // Sets the column where the properties name it, else after the others.
    void set(std::string_view key, const Json &value)
    {
        for (auto &[column, v] : m_columns)
            if (column == key) {
                v = &value;
                return;
            }
        m_columns.emplace_back(key, &value);
    }
    void erase(std::string_view key)
    {
        for (auto it = m_columns.begin(); it != m_columns.end(); ++it)
            if (it->first == key) {
                m_columns.erase(it);
                return;
            }
    }
    const RowColumns &columns() const { return m_columns; }

private:
    RowColumns m_columns;
};

// Applies one change record; throws when the record is malformed or its statement fails.
// Answers false for a type that writes nothing.
bool applyRecord(RecordContext &ctx, const Json &record)
{
    if (!record.is_object())
        invalid(QStringLiteral("a change record is not a map"));
    QString type;
    if (auto t = json::find(record, "type"); t && !t->is_null()) {
        if (!t->is_string())
            invalid(QStringLiteral("the record type is not text"));
        type = json::q(t->get<std::string>());
    }
    static const Json noProperties = Json::object();
    const Json *properties = &noProperties;
    if (auto p = json::find(record, "properties"); p && !p->is_null()) {
        if (!p->is_object())
            invalid(QStringLiteral("the record properties are not a map"));
        properties = p;
    }
    RecordRow row(*properties);
    QSet<QString> keepOnConflict;
    if (!row.find("created_at")) {
        row.set("created_at", ctx.nowValue);
        // A record that does not say when it was made leaves the stored time as it is.
        keepOnConflict.insert(QStringLiteral("created_at"));
    }
    row.set("user_id", ctx.userIdValue);
    row.set("bundle_id", ctx.bundleIdValue);

    auto softDelete = [&](const QString &table, const char *idKey, bool textId) {
        const Json *id = row.find(idKey);
        if (!id || (textId ? !id->is_string() : !(id->is_number_integer() || id->is_number_unsigned())))
            invalid(QStringLiteral("%1 record without a valid %2").arg(type, QLatin1String(idKey)));
        auto &st = ctx.cache.get(QStringLiteral("UPDATE %1 SET deleted_at = ?, updated_at = ? WHERE %2 IN (?) "
                                                "AND user_id = ? AND bundle_id = ?")
                                     .arg(table, QLatin1String(idKey)));
        st.bind(1, ctx.now).bind(2, ctx.now);
        bindJson(st, 3, *id);
        st.bind(4, std::int64_t(ctx.userId)).bind(5, ctx.bundleId);
        st.run();
    };

    if (type == QLatin1String("add_result")) {
        row.erase("id");
        row.set("updated_at", ctx.nowValue);
        upsertRow(ctx.cache, kResultTable, row.columns(), keepOnConflict);
    } else if (type == QLatin1String("add_collect")) {
        row.erase("id");
        row.set("deleted_at", nullValue());
        row.set("updated_at", ctx.nowValue);
        upsertRow(ctx.cache, kCollectTable, row.columns(), keepOnConflict);
    } else if (type == QLatin1String("add_paper") || type == QLatin1String("edit_paper")) {
        row.erase("id");
        row.set("updated_at", ctx.nowValue);
        // question_ids as normaliseQuestionIds() leaves them (the row borrows the value, so it
        // lives here).
        std::optional<Json> questionIds;
        if (const Json *ids = row.find("question_ids"); ids && (questionIds = normalisedQuestionIds(*ids)))
            row.set("question_ids", *questionIds);
        upsertRow(ctx.cache, kPaperTable, row.columns(), keepOnConflict);
    } else if (type == QLatin1String("del_error")) {
        const Json *id = row.find("topic_id");
        if (!id || !(id->is_number_integer() || id->is_number_unsigned()))
            invalid(QStringLiteral("del_error record without a valid topic_id"));
        auto &st = ctx.cache.get(QStringLiteral(
            "UPDATE app_user_result SET is_error = ?, updated_at = ? WHERE topic_id IN (?) AND user_id = ? AND bundle_id = ?"));
        st.bind(1, std::int64_t(0)).bind(2, ctx.now);
        bindJson(st, 3, *id);
        st.bind(4, std::int64_t(ctx.userId)).bind(5, ctx.bundleId);
        st.run();
    } else if (type == QLatin1String("del_collect")) {
        softDelete(kCollectTable, "question_id", false);
    } else if (type == QLatin1String("del_paper")) {
        softDelete(kPaperTable, "uuid", true);
    } else {
        return false;
    }
    return true;
}

} // namespace

namespace {

// Whether records is a list with something in it (anything else is logged).
bool anyRecords(const Json &records)
{
    if (!records.is_array()) {
        qDebug().noquote() << "Change records skipped: not a list";
        return false;
    }
    return !records.empty();
}

} // namespace

TrackSummary SnapshotDatabaseService::trackRecords(const Json &records)
{
    auto &provider = SnapshotDatabaseProvider::db();
    const auto user = provider.currentUserId();
    if (!user || !anyRecords(records))
        return {};
    SqliteDatabase &db = provider.database();
    return trackRecordsOn(db, provider.keptStatements(), *user, provider.currentBundleId(), now(), records);
}

TrackSummary SnapshotDatabaseService::trackRecordsOn(SqliteDatabase &db, StatementCache &cache, qint64 userId,
                                                     const QString &bundleId, const QString &now, const Json &records)
{
    TrackSummary summary;
    if (!anyRecords(records))
        return summary;
    // The statements stay prepared for the next records (most are of the same few shapes); none
    // is left with this batch's texts bound, or mid-way through a read, whatever happens.
    const auto release = qScopeGuard([&cache] { cache.resetAll(); });
    RecordContext ctx{db, cache, userId, bundleId, now};
    SqliteTransaction tx(db, true);
    // Every record writes through one statement (validation throws before it runs), and a
    // failing statement is undone on its own by SQLite, so a bad record is skipped without a
    // savepoint per record. An error that ends the whole transaction (a full disk, say) fails the batch.
    for (const auto &record : records) {
        try {
            if (applyRecord(ctx, record))
                ++summary.applied;
            else
                ++summary.ignored;
        } catch (const std::exception &e) {
            if (sqlite3_get_autocommit(db.handle()))
                throw;
            ++summary.skipped;
            qDebug().noquote() << QStringLiteral("Change record skipped: %1: %2")
                                      .arg(QString::fromUtf8(e.what()), QString::fromStdString(record.dump()).left(300));
        }
    }
    tx.commit();
    return summary;
}
