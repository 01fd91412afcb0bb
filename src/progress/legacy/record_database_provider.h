#pragma once
// The legacy record database "user_data_<user id>_v20.db" in the documents folder: the store the
// application used before the snapshot. It is opened (or created with its old tables) at every
// sign-in and only read afterwards, for the one-time migration to the service.
#include "core/sqlite.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class RecordDatabaseError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class RecordDatabaseProvider
{
public:
    static RecordDatabaseProvider &db();

    // The signed-in user's id; by default the snapshot provider's resolver.
    void setUserIdResolver(std::function<std::optional<qint64>()> resolver);
    std::optional<qint64> currentUserId() const;

    // The handle of the signed-in user's file: the kept one when it belongs to that user,
    // otherwise the kept one is closed and the user's file opened (created when missing).
    // Throws RecordDatabaseError without a user, SqliteError when a statement fails.
    SqliteDatabase &database();
    SqliteDatabase *openedDatabase() const { return m_db.get(); }
    std::optional<qint64> openedUserId() const { return m_db ? std::optional<qint64>(m_dbUser) : std::nullopt; }

    // Opens the signed-in user's file with its schema, without keeping it.
    std::unique_ptr<SqliteDatabase> getDatabaseInstance();
    // "user_data_<id>_v20.db"; throws RecordDatabaseError without a user.
    QString dataName() const;

    // Whether the signed-in user's legacy file holds practice runs (paper rows).
    bool hasLegacyData();

    // The gzip (level 6) of the whole file, for the migration upload; nullopt on failure.
    // Throws RecordDatabaseError when no handle is open.
    std::optional<QByteArray> getEncodeDatabase();

    // Closes the kept handle (tests, and before the file would be replaced).
    void close();

    // The statements of the old schema, in order (tables, then indexes), and the two of ai_ask.
    static const QStringList &createStatements();
    static const QStringList &aiAskStatements();

private:
    RecordDatabaseProvider() = default;
    qint64 requireUser() const;

    std::function<std::optional<qint64>()> m_userId;
    std::unique_ptr<SqliteDatabase> m_db;
    qint64 m_dbUser = 0;
};

namespace legacy_codec {
// gzip (RFC 1952) of bytes at the given zlib level; throws std::runtime_error on a zlib failure.
QByteArray gzip(const QByteArray &bytes, int level = 6);
} // namespace legacy_codec
