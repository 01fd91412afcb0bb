/*
 * Streams unpacked gzip data straight to a file, so the whole result is not gathered in memory
 * here, and reports codec and write failures alike through one CodecError path.
 */
#include "progress/snapshot/gunzip_file.h"

#include "core/codec/gunzip_stream.h"

#include <QFile>

namespace SnapshotGunzip {

bool toFile(const QByteArray &gzip, const QString &path, QString *error)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, out.errorString());
        return false;
    }
    try {
        GunzipStream stream([&out](const char *data, std::size_t size) {
            // A short write throws to stop the unpacking at once.
            if (out.write(data, qint64(size)) != qint64(size))
                throw CodecError("write failed: " + out.errorString().toStdString());
        });
        stream.feed(gzip);
        stream.finish();
        // Buffered data can still fail to reach the file, so success waits for the flush.
        if (!out.flush())
            throw CodecError("write failed: " + out.errorString().toStdString());
    } catch (const CodecError &e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

} // namespace SnapshotGunzip
