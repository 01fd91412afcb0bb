// A legacy record database as the old application left it, opened the way the first sign-in
// does: schema check and upgrade, the count of practice runs, the gzip for the upload. A damaged
// or hostile file ends in an error (or no data), never a crash.
#include "core/paths.h"
#include "progress/legacy/record_database_provider.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

namespace {

QTemporaryDir *home = nullptr;

void removeFile(const QString &path)
{
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    home = new QTemporaryDir;
    AppPaths::setRoot(home->path());
    RecordDatabaseProvider::db().setUserIdResolver([] { return std::optional<qint64>(1); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    RecordDatabaseProvider &provider = RecordDatabaseProvider::db();
    const QString path = AppPaths::documentFile(provider.dataName());
    removeFile(path);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 0;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    try {
        if (provider.hasLegacyData())
            (void)provider.getEncodeDatabase();
    } catch (const std::exception &) {
    }
    provider.close();
    removeFile(path);
    return 0;
}
