#pragma once
#include <QByteArray>
#include <QString>

namespace SnapshotGunzip {
// Unpacks gzip data (RFC 1952, concatenated members allowed) into the file at path, replacing
// it. False with a message when the data is not complete gzip or the file cannot be written;
// the file may then hold a partial result and must be discarded by the caller.
bool toFile(const QByteArray &gzip, const QString &path, QString *error);
} // namespace SnapshotGunzip
