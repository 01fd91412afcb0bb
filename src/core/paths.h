#pragma once
#include <QString>

// Where the application keeps its files. Banks and snapshots go to the documents folder,
// the preferences to the application data folder. Tests point both at a temporary folder.
namespace AppPaths {
// The user's documents folder (QStandardPaths), or the folder set by setRoot()/QUORVEL_HOME.
QString documentsDir();
// The application data folder, created on first use.
QString dataDir();
// documentsDir() + "/" + name
QString documentFile(const QString &name);
// Points every path of this process below root (documents in root/documents, data in root/data).
void setRoot(const QString &root);
} // namespace AppPaths
