/*
 * Resolves the application's document and data directories, creating them on request, under one
 * process-wide root or, while that is empty, the standard locations.
 */
#include "core/paths.h"

#include <QDir>
#include <QStandardPaths>

namespace {
QString &rootOverride()
{
    // The environment is read once, at the first call.
    static QString root = qEnvironmentVariable("QUORVEL_HOME");
    return root;
}

QString ensured(const QString &dir)
{
    QDir().mkpath(dir);
    return dir;
}
} // namespace

namespace AppPaths {

QString documentsDir()
{
    if (!rootOverride().isEmpty())
        return ensured(rootOverride() + QStringLiteral("/documents"));
    return ensured(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

QString dataDir()
{
    if (!rootOverride().isEmpty())
        return ensured(rootOverride() + QStringLiteral("/data"));
    return ensured(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

// With root "/r", "a.db" gives "/r/documents/a.db"; the file itself is not created.
QString documentFile(const QString &name) { return documentsDir() + QLatin1Char('/') + name; }

// Replaces the environment's value; an empty root restores the standard locations.
void setRoot(const QString &root) { rootOverride() = root; }

} // namespace AppPaths
