/*
 * Stores the queue of change records in one SQLite table, one row per record. append() returns the
 * row id by which the caller later updates or removes the record, and load() reads the rows back
 * in the order of their ids. Changes to given rows go through updateEach(), which runs one
 * statement per id inside a single transaction. Errors are not handled here, apart from rows that
 * load() cannot read, so callers must be ready for exceptions.
 */
#include "progress/sync/outbox_store.h"

#include <QDebug>
#include <functional>

OutboxStore::OutboxStore(const QString &path) : m_db(path, SqliteDatabase::Mode::ReadWriteCreate)
{
    // A lock held by another connection is waited for up to 5000 ms before a statement fails.
    m_db.exec(QStringLiteral("PRAGMA busy_timeout = 5000"));
    m_db.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    // Every queued answer is on disk before addRecord returns.
    m_db.exec(QStringLiteral("PRAGMA synchronous = FULL"));
    // AUTOINCREMENT never hands out the id of a deleted row again, so a stale id cannot hit a
    // newer record, and ordering by id gives the order of insertion. Generated ids start at 1,
    // which leaves 0 free to mean "not stored".
    m_db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS outbox ("
                             "id INTEGER PRIMARY KEY AUTOINCREMENT,"
                             "user_id INTEGER,"
                             "type TEXT NOT NULL,"
                             "properties TEXT NOT NULL,"
                             "created_at TEXT NOT NULL,"
                             "flush_at TEXT,"
                             "refusals INTEGER NOT NULL DEFAULT 0,"
                             "set_aside INTEGER NOT NULL DEFAULT 0)"));
    // Files of an earlier version lack the column.
    if (!m_db.columns(QStringLiteral("outbox")).contains(QStringLiteral("set_aside")))
        m_db.exec(QStringLiteral("ALTER TABLE outbox ADD COLUMN set_aside INTEGER NOT NULL DEFAULT 0"));
}

// Commits by itself when called alone and becomes part of the open transaction when called from
// appendAll(). The refusal count and the set-aside mark are not written and start at their default
// of 0.
qint64 OutboxStore::append(const std::optional<qint64> &userId, const RecordData &r)
{
    auto st = m_db.prepare(QStringLiteral(
        "INSERT INTO outbox (user_id, type, properties, created_at, flush_at) VALUES (?, ?, ?, ?, ?)"));
    if (userId)
        st.bind(1, std::int64_t(*userId));
    else
        st.bindNull(1);
    st.bind(2, r.type);
    st.bind(3, QString::fromStdString(r.properties.dump()));
    st.bind(4, record_time::format(r.createdAt));
    if (r.flushAt)
        st.bind(5, record_time::format(*r.flushAt));
    else
        st.bindNull(5);
    st.run();
    return m_db.lastInsertRowId();
}

std::vector<qint64> OutboxStore::appendAll(const std::vector<StoredRecord> &records)
{
    std::vector<qint64> ids;
    // Nothing is committed until the last record is in, so an import that fails halfway can be
    // repeated without storing its first records twice.
    SqliteTransaction tx(m_db, true);
    for (const auto &r : records)
        ids.push_back(append(r.userId, r.record));
    tx.commit();
    return ids;
}

std::vector<StoredRecord> OutboxStore::load()
{
    std::vector<StoredRecord> out;
    std::vector<qint64> bad;
    auto st = m_db.prepare(QStringLiteral(
        "SELECT id, user_id, type, properties, created_at, flush_at, refusals, set_aside FROM outbox ORDER BY id"));
    while (st.step()) {
        const qint64 id = st.int64(0);
        // Caught per row, so one unreadable row does not keep the others from loading; its id is
        // noted and the row deleted after the loop.
        try {
            StoredRecord s;
            s.rowId = id;
            if (!st.isNull(1))
                s.userId = st.int64(1);
            s.refusals = st.integer(6);
            s.setAside = st.integer(7) != 0;
            Json map = Json::object();
            map["type"] = json::s(st.text(2));
            auto props = json::parse(st.text(3));
            if (!props)
                throw std::invalid_argument("properties are not JSON");
            map["properties"] = *props;
            map["createdAt"] = json::s(st.text(4));
            map["flushAt"] = st.isNull(5) ? Json(nullptr) : Json(json::s(st.text(5)));
            s.record = RecordData::fromMap(map);
            out.push_back(std::move(s));
        } catch (const std::exception &e) {
            qDebug().noquote() << QStringLiteral("Dropped an unreadable queued record (%1): %2")
                                      .arg(id)
                                      .arg(QString::fromUtf8(e.what()));
            bad.push_back(id);
        }
    }
    // Ends the SELECT before remove() writes to the table it was reading.
    st = SqliteStatement();
    if (!bad.empty())
        remove(bad);
    return out;
}

// The id is always the last placeholder of the statement. Without bindFirst, as in the DELETE, it
// is number 1; with it, the callback fills number 1 and the id becomes number 2.
void OutboxStore::updateEach(const std::vector<qint64> &rowIds, const QString &sql,
                             const std::function<void(SqliteStatement &)> &bindFirst)
{
    if (rowIds.empty())
        return;
    SqliteTransaction tx(m_db, true);
    auto st = m_db.prepare(sql);
    for (qint64 id : rowIds) {
        // Records that exist only in memory have row id 0, and sendRecords() passes those along
        // with the rest.
        if (id <= 0)
            continue;
        // SQLite refuses new bindings on a statement that has been stepped and not reset.
        st.reset();
        int next = 1;
        if (bindFirst) {
            bindFirst(st);
            next = 2;
        }
        st.bind(next, std::int64_t(id));
        st.run();
    }
    // The statement is released before the commit. The hook runs while the changes are still
    // uncommitted, so an exception from it skips the commit.
    st = SqliteStatement();
    if (m_faultHook)
        m_faultHook("commit");
    tx.commit();
}

void OutboxStore::remove(const std::vector<qint64> &rowIds)
{
    updateEach(rowIds, QStringLiteral("DELETE FROM outbox WHERE id = ?"), {});
}

void OutboxStore::setFlushAt(const std::vector<qint64> &rowIds, const QDateTime &flushAt)
{
    const QString text = record_time::format(flushAt);
    updateEach(rowIds, QStringLiteral("UPDATE outbox SET flush_at = ? WHERE id = ?"),
               [&](SqliteStatement &st) { st.bind(1, text); });
}

void OutboxStore::setUser(const std::vector<qint64> &rowIds, qint64 userId)
{
    updateEach(rowIds, QStringLiteral("UPDATE outbox SET user_id = ? WHERE id = ?"),
               [&](SqliteStatement &st) { st.bind(1, std::int64_t(userId)); });
}

void OutboxStore::setRefusals(qint64 rowId, int refusals)
{
    // Overwrites the stored count with the caller's total; it does not add to it.
    updateEach({rowId}, QStringLiteral("UPDATE outbox SET refusals = ? WHERE id = ?"),
               [&](SqliteStatement &st) { st.bind(1, refusals); });
}

void OutboxStore::setAside(qint64 rowId, bool aside)
{
    updateEach({rowId}, QStringLiteral("UPDATE outbox SET set_aside = ? WHERE id = ?"),
               [&](SqliteStatement &st) { st.bind(1, aside ? 1 : 0); });
}

// Releases the rows of all users in one statement and answers how many were changed. Their refusal
// counts stay as they are.
int OutboxStore::releaseSetAside()
{
    m_db.exec(QStringLiteral("UPDATE outbox SET set_aside = 0 WHERE set_aside <> 0"));
    return m_db.changes();
}

qint64 OutboxStore::count()
{
    return m_db.scalar(QStringLiteral("SELECT count(*) FROM outbox")).value_or(QVariant(0)).toLongLong();
}
