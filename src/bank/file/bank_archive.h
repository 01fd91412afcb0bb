#pragma once
// Turning a downloaded bank archive into the SQLite bank file, streamed in one pass:
//   encrypted: Base64 text -> AES-256-ECB (PKCS#7) -> gunzip -> file
//   plain:     gunzip -> file
// and checking that a file is a usable bank before it is put in place.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <optional>

namespace BankArchive {

// The tables every bank holds.
const QStringList &requiredTables();
// The columns the application reads from each of those tables (every one the service's banks
// carry), by table, in requiredTables() order.
const QList<QPair<QString, QStringList>> &requiredColumns();

// Fault tests: called with the name of the point an install has reached.
using FaultHook = std::function<void(const char *point)>;

// Decodes archivePath into outPath (created or truncated). key: the 32-byte bank key for an
// encrypted archive, nullopt for a gzip archive. Throws CodecError or BankError; on failure
// outPath may hold partial data (the caller removes it). faultHook, when set, is called with
// "decoding" (on the calling thread) once the first bytes of the bank file are written.
void decode(const QString &archivePath, const std::optional<QByteArray> &key, const QString &outPath,
            const FaultHook &faultHook = {});

// Waits until the file's content is on disk (before it is renamed into place).
void flushToDisk(const QString &path);

// Checks that path is an SQLite file that passes quick_check and holds the bank's tables with
// every column the application reads. Throws BankError naming what is wrong.
void validate(const QString &path);

} // namespace BankArchive
