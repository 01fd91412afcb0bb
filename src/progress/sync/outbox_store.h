#pragma once
// The durable queue of the outbox: one SQLite file (WAL) in the data folder, one row per
// change record. A record is written when it is queued and deleted only once the service has
// accepted it, so closing the window or killing the process at any moment loses nothing.
#include "core/sqlite.h"
#include "progress/sync/record_data.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct StoredRecord
{
    qint64 rowId = 0;               // 0 while it is not in the file yet
    std::optional<qint64> userId;   // the user it belongs to; none for records of an old queue
    int refusals = 0;               // times the service refused it when it was sent alone
    bool setAside = false;          // refused too often: not sent again until the next sign-in
    RecordData record;
};

class OutboxStore
{
public:
    // Opens (creates) the file. Throws SqliteError.
    explicit OutboxStore(const QString &path);

    QString path() const { return m_db.path(); }

    // Appends one record; answers its row id.
    qint64 append(const std::optional<qint64> &userId, const RecordData &record);
    // Appends several in one transaction (the import of an old queue); answers the row ids.
    std::vector<qint64> appendAll(const std::vector<StoredRecord> &records);
    // Every readable record in queue order. Rows that cannot be read are deleted, each with a
    // log line.
    std::vector<StoredRecord> load();

    void remove(const std::vector<qint64> &rowIds);
    void setFlushAt(const std::vector<qint64> &rowIds, const QDateTime &flushAt);
    void setUser(const std::vector<qint64> &rowIds, qint64 userId);
    void setRefusals(qint64 rowId, int refusals);
    void setAside(qint64 rowId, bool aside);
    // Puts every record set aside back in the queue; answers how many there were.
    int releaseSetAside();
    qint64 count();

    // Called with "commit" inside every multi-row change, just before it commits (fault tests).
    void setFaultHook(std::function<void(const char *point)> hook) { m_faultHook = std::move(hook); }

private:
    std::function<void(const char *)> m_faultHook;
    void updateEach(const std::vector<qint64> &rowIds, const QString &sql,
                    const std::function<void(SqliteStatement &)> &bindFirst);
    SqliteDatabase m_db;
};
