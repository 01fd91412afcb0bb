#include "progress/snapshot/gunzip_file.h"

#include <QFile>
#include <zlib.h>

namespace SnapshotGunzip {

bool toFile(const QByteArray &gzip, const QString &path, QString *error)
{
    auto fail = [error](const QString &msg) {
        if (error)
            *error = msg;
        return false;
    };
    if (gzip.size() < 18 || uchar(gzip[0]) != 0x1f || uchar(gzip[1]) != 0x8b)
        return fail(QStringLiteral("not gzip data"));

    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(QStringLiteral("cannot write %1: %2").arg(path, out.errorString()));

    z_stream z{};
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK)
        return fail(QStringLiteral("inflateInit2 failed"));
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(gzip.constData()));
    z.avail_in = uInt(gzip.size());

    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    bool ok = true;
    QString message;
    while (true) {
        z.next_out = reinterpret_cast<Bytef *>(buffer.data());
        z.avail_out = uInt(buffer.size());
        int rc = inflate(&z, Z_NO_FLUSH);
        qint64 produced = buffer.size() - qint64(z.avail_out);
        if (produced > 0 && out.write(buffer.constData(), produced) != produced) {
            ok = false;
            message = QStringLiteral("write failed: %1").arg(out.errorString());
            break;
        }
        if (rc == Z_STREAM_END) {
            // Another member may follow; trailing zero padding is tolerated.
            if (z.avail_in == 0)
                break;
            bool onlyZeros = true;
            for (uInt i = 0; i < z.avail_in; ++i)
                if (z.next_in[i] != 0) {
                    onlyZeros = false;
                    break;
                }
            if (onlyZeros)
                break;
            if (inflateReset(&z) != Z_OK) {
                ok = false;
                message = QStringLiteral("inflateReset failed");
                break;
            }
            continue;
        }
        if (rc == Z_OK)
            continue;
        if (rc == Z_BUF_ERROR && z.avail_in == 0) {
            ok = false;
            message = QStringLiteral("gzip data is truncated");
            break;
        }
        ok = false;
        message = QStringLiteral("gzip data is corrupt (%1)").arg(z.msg ? QString::fromLatin1(z.msg) : QString::number(rc));
        break;
    }
    inflateEnd(&z);
    if (!out.flush() && ok) {
        ok = false;
        message = QStringLiteral("write failed: %1").arg(out.errorString());
    }
    out.close();
    if (!ok)
        return fail(message);
    return true;
}

} // namespace SnapshotGunzip
