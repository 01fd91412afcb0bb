/*
 * Lets a test decide which user, folder and moment the snapshot database works with. SignedIn
 * points the paths and the provider's resolvers at itself, and fixClock puts one instant into both
 * SQLite and the progress clock. SQLite picks its VFS when a connection opens, so fixClock has to
 * run before the database is first used. Call useShanghaiTime before fixedNow, which converts to
 * local time.
 */
#pragma once
// Shared set-up of the snapshot tests: a temporary documents folder, a signed-in user, a fixed
// clock for the engine and for SQLite's 'now', in a time zone eight hours east of UTC.
#include "manual_clock.h"
#include "progress_wiring.h"
#include "core/json.h"
#include "core/paths.h"
#include "core/sqlite.h"
#include "progress/snapshot/snapshot_database_provider.h"
#include "progress/snapshot/snapshot_database_service.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>
#include <sqlite3.h>
#include <time.h>
#include <zlib.h>

namespace testsupport {

// SQLite asks its VFS for the current time; this one answers a fixed instant.
struct FixedClockVfs
{
    static inline sqlite3_vfs vfs{};
    static inline sqlite3_vfs *base = nullptr;
    static inline sqlite3_int64 epochMs = 0;
    // Julian day 2440587.5, the start of 1970, in milliseconds; SQLite counts time from the Julian
    // epoch.
    static constexpr sqlite3_int64 kUnixEpochJulianMs = 210866760000000LL;

    static int currentTimeInt64(sqlite3_vfs *, sqlite3_int64 *out)
    {
        *out = epochMs + kUnixEpochJulianMs;
        return SQLITE_OK;
    }
    // The older form of the same answer, in days as a floating-point number.
    static int currentTime(sqlite3_vfs *, double *out)
    {
        *out = double(epochMs + kUnixEpochJulianMs) / 86400000.0;
        return SQLITE_OK;
    }
    static void install()
    {
        // The VFS is process-wide, so a second call must not copy and register it again.
        if (base)
            return;
        base = sqlite3_vfs_find(nullptr);
        // Copying the default VFS keeps its file handling; only the name and the clock functions
        // are replaced.
        vfs = *base;
        vfs.zName = "quorvel_fixed_clock";
        vfs.xCurrentTime = &currentTime;
        vfs.xCurrentTimeInt64 = &currentTimeInt64;
        // The 1 makes this the default VFS, so connections that name none get the fixed clock.
        sqlite3_vfs_register(&vfs, 1);
    }
};

inline void useShanghaiTime()
{
    qputenv("TZ", "Asia/Shanghai");
    // Makes the C library read the changed TZ.
    tzset();
}

// 2024-03-08 03:00 in Shanghai (2024-03-07 19:00 UTC): the local and the UTC date differ.
inline QDateTime fixedNow()
{
    return QDateTime(QDate(2024, 3, 8), QTime(3, 0), QTimeZone("Asia/Shanghai")).toLocalTime();
}

inline void fixClock(const QDateTime &now)
{
    FixedClockVfs::install();
    // A later call moves the instant for connections already using this VFS, too.
    FixedClockVfs::epochMs = now.toMSecsSinceEpoch();
    testsupport::useProgressClock(testsupport::wallClock([now] { return now; }));
}

// The resolvers read the fields through this, so a test can change user or bundle midway, and the
// object has to stay where it was built.
struct SignedIn
{
    QTemporaryDir dir;
    qint64 user = 7;
    QString bundle = QStringLiteral("com.example.bundle");

    SignedIn()
    {
        AppPaths::setRoot(dir.path());
        auto &p = SnapshotDatabaseProvider::db();
        // Closes a database left open under an earlier root.
        p.quitDatabaseInstance();
        p.setUserIdResolver([this]() -> std::optional<qint64> { return user; });
        p.setBundleIdResolver([this] { return bundle; });
    }
    ~SignedIn()
    {
        // Runs before the members are destroyed, so the database is closed by the time the folder
        // is deleted.
        auto &p = SnapshotDatabaseProvider::db();
        p.quitDatabaseInstance();
        p.setUserIdResolver({});
        p.setBundleIdResolver({});
    }
    SqliteDatabase &db() { return SnapshotDatabaseProvider::db().database(); }
};

inline Json j(const char *text) { return Json::parse(text); }

// Ids of the rows a reply holds, in its order.
inline QList<qint64> ids(const Reply &reply, const char *key = "id")
{
    QList<qint64> out;
    for (const auto &row : reply.data)
        out << row.at(key).get<qint64>();
    return out;
}

// Blanks and empty parts are tolerated: "3, 9," gives 3 and 9. Text that is no number becomes 0.
inline QList<qint64> parseIds(const QString &text)
{
    QList<qint64> out;
    for (const QString &p : text.split(',', Qt::SkipEmptyParts))
        out << p.trimmed().toLongLong();
    return out;
}

inline QByteArray gzip(const QByteArray &plain)
{
    z_stream z{};
    // Adding 16 to the window bits selects a gzip wrapper instead of a zlib one.
    deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // Sized for the worst case, because the single deflate call below has to finish in one go.
    QByteArray out(int(deflateBound(&z, uLong(plain.size()))) + 64, Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(plain.constData()));
    z.avail_in = uInt(plain.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

inline QVariant scalar(SqliteDatabase &db, const QString &sql) { return db.scalar(sql).value_or(QVariant()); }

} // namespace testsupport
