#pragma once
// Small question banks and archive files for the bank-file tests, made without the
// application's own codecs (zlib directly, or the gzip/openssl/base64 command-line tools).
#include "bank_shape.h"
#include "core/sqlite.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <zlib.h>

namespace fixture {

// A bank with the six tables of the service's shape; `marker` is the content of every question
// row, so a test can tell which bank is open. rows > 0 makes it larger.
inline void makeBank(const QString &path, const QString &marker, int rows = 20)
{
    QFile::remove(path);
    SqliteDatabase db(path);
    db.exec(QString::fromUtf8(BankShape::tables()));
    SqliteTransaction tx(db);
    auto ins = db.prepare(QStringLiteral(
        "INSERT INTO app_question(id, questionId, topicId, parentId, categoryId, type, level, belong, sort, score, status,"
        " content, analysisText, answerOption) VALUES(?, ?, ?, 0, 1, 0, 1, 0, ?, '1', 1, ?, ?, 'A')"));
    for (int i = 1; i <= rows; ++i) {
        ins.bind(1, i).bind(2, 1000 + i).bind(3, 5000 + i).bind(4, i).bind(5, marker);
        ins.bind(6, QStringLiteral("analysis %1 of %2 ").arg(i).arg(marker).repeated(4));
        ins.run();
        ins.reset();
    }
    tx.commit();
}

// The marker of the bank open in db ("" when it has no row).
inline QString markerOf(SqliteDatabase &db)
{
    auto v = db.scalar(QStringLiteral("SELECT content FROM app_question ORDER BY id LIMIT 1"));
    return v ? v->toString() : QString();
}

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// gzip through zlib itself (one member).
inline QByteArray gzip(const QByteArray &data)
{
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(qsizetype(deflateBound(&z, uLong(data.size())) + 64), Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

// Runs a shell pipeline; answers its stdout (empty and ok=false on failure).
inline QByteArray shell(const QString &command, bool *ok = nullptr)
{
    QProcess p;
    p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    const bool done = p.waitForFinished(120000);
    const bool good = done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (ok)
        *ok = good;
    return good ? p.readAllStandardOutput() : QByteArray();
}

inline QString quoted(const QString &path) { return QLatin1Char('\'') + path + QLatin1Char('\''); }

// The encrypted archive of a file, made by the command-line tools:
// gzip | openssl enc -aes-256-ecb -K <hex of the 32 key bytes> | base64 (76-column lines).
inline bool encryptWithTools(const QString &in, const QByteArray &key32, const QString &out)
{
    bool ok = false;
    shell(QStringLiteral("gzip -c %1 | openssl enc -aes-256-ecb -K %2 | base64 > %3")
              .arg(quoted(in), QString::fromLatin1(key32.toHex()), quoted(out)),
          &ok);
    return ok;
}

} // namespace fixture
