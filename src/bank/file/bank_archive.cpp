/*
 * Decodes a downloaded archive chunk by chunk and checks the resulting database. Decoding works by
 * pushing: each chunk read goes through the Base64 and AES stages when a key is given, then into
 * gunzip, whose callback writes the output. Flushing and validation are separate steps that take
 * only a path, so decode neither syncs nor checks what it wrote. Failures detected here leave as
 * BankError, and validate also turns SQLite errors into that type.
 */
#include "bank/file/bank_archive.h"

#include "bank/file/bank_error.h"
#include "core/codec/aes_ecb_stream.h"
#include "core/codec/base64_stream.h"
#include "core/codec/gunzip_stream.h"
#include "core/sqlite.h"

#include <QFile>
#include <QStringList>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace BankArchive {

const QList<QPair<QString, QStringList>> &requiredColumns()
{
    static const QList<QPair<QString, QStringList>> columns{
        {QStringLiteral("app_question"),
         {"id", "questionId", "topicId", "parentId", "categoryId", "status", "belong", "type", "sort", "content",
          "analysisText", "answerOption", "level", "com", "success", "score", "videoUrl"}},
        {QStringLiteral("app_option"), {"id", "topicId", "seq", "content"}},
        {QStringLiteral("app_topic_question"),
         {"questionId", "chapterId", "chapterName", "chapterIds", "topicId", "topicName"}},
        {QStringLiteral("app_paper_question"), {"paperId", "questionId"}},
        {QStringLiteral("app_paper"),
         {"id", "categoryId", "examId", "type", "name", "remark", "paperYear", "com", "total", "answerTime",
          "paperScore", "paperPassScore", "level", "status", "groupList"}},
        {QStringLiteral("app_chapter"), {"id", "categoryId", "name", "parentId", "parentIds", "sort"}},
    };
    return columns;
}

const QStringList &requiredTables()
{
    // Derived once from the column table, so a table added there is listed here too, in the same
    // order.
    static const QStringList tables = [] {
        QStringList names;
        for (const auto &[table, columns] : requiredColumns())
            names << table;
        return names;
    }();
    return tables;
}

namespace {
constexpr qsizetype kReadChunk = 1024 * 1024;

class Output
{
public:
    Output(const QString &path, const FaultHook &faultHook) : m_file(path), m_faultHook(faultHook)
    {
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
            throw BankError("cannot write the bank file: " + m_file.errorString().toStdString());
    }
    void write(const char *data, std::size_t size)
    {
        // The flag lets the hook run once, just before the first write; without a hook it stays
        // false and has no effect.
        if (!m_started && m_faultHook) {
            m_started = true;
            m_faultHook("decoding");
        }
        // A write may accept only part of the data: if 600 of 1000 bytes go out, the next turn
        // offers the remaining 400. Zero counts as failure, since otherwise the loop would never
        // end.
        while (size > 0) {
            const qint64 n = m_file.write(data, qint64(size));
            if (n <= 0)
                throw BankError("writing the bank file failed: " + m_file.errorString().toStdString());
            data += n;
            size -= std::size_t(n);
        }
    }
    void close() { m_file.close(); }

private:
    QFile m_file;
    // Held by reference, so the hook must outlive this object; the parameter of decode does.
    const FaultHook &m_faultHook;
    bool m_started = false;
};
} // namespace

void decode(const QString &archivePath, const std::optional<QByteArray> &key, const QString &outPath,
            const FaultHook &faultHook)
{
    QFile in(archivePath);
    if (!in.open(QIODevice::ReadOnly))
        throw BankError("cannot read the downloaded file: " + in.errorString().toStdString());

    // Opened after the input, so an unreadable archive does not truncate an existing output file.
    // It is declared before gunzip because the callback refers to it.
    Output out(outPath, faultHook);
    GunzipStream gunzip([&out](const char *d, std::size_t n) { out.write(d, n); });

    QByteArray chunk(kReadChunk, Qt::Uninitialized);
    if (key) {
        Base64StreamDecoder base64;
        Aes256EcbDecryptor aes(*key);
        QByteArray cipher, plain;
        cipher.reserve(kReadChunk);
        plain.reserve(kReadChunk + 16);
        for (;;) {
            const qint64 n = in.read(chunk.data(), kReadChunk);
            if (n < 0)
                throw BankError("reading the downloaded file failed");
            if (n == 0)
                break;
            cipher.clear();
            base64.feed(chunk.constData(), std::size_t(n), cipher);
            plain.clear();
            aes.feed(cipher.constData(), std::size_t(cipher.size()), plain);
            gunzip.feed(plain);
        }
        // The stages finish in pipeline order. With PKCS#7 the padding is known only at the end of
        // the cipher text, so the last plain bytes come from the AES finish and must reach gunzip
        // before gunzip itself is finished.
        base64.finish();
        plain.clear();
        aes.finish(plain);
        gunzip.feed(plain);
    } else {
        for (;;) {
            const qint64 n = in.read(chunk.data(), kReadChunk);
            if (n < 0)
                throw BankError("reading the downloaded file failed");
            if (n == 0)
                break;
            gunzip.feed(chunk.constData(), std::size_t(n));
        }
    }
    gunzip.finish();
    out.close();
}

void flushToDisk(const QString &path)
{
    QFile f(path);
    // ReadWrite gives a writable descriptor without emptying the file; WriteOnly alone would
    // truncate the bank just decoded.
    if (!f.open(QIODevice::ReadWrite))
        throw BankError("cannot reopen the bank file: " + f.errorString().toStdString());
#ifdef Q_OS_WIN
    const int rc = _commit(f.handle());
#else
    const int rc = ::fsync(f.handle());
#endif
    if (rc != 0)
        throw BankError("the bank file could not be flushed to disk");
}

void validate(const QString &path)
{
    {
        // The inner scope closes this handle before SQLite opens the same file.
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw BankError("the bank file cannot be read");
        // The explicit length keeps the terminating zero byte, which belongs to the 16-byte
        // header. A file shorter than that fails the comparison as well.
        if (f.read(16) != QByteArray("SQLite format 3\0", 16))
            throw BankError("the downloaded file is not an SQLite database");
    }
    // Only SqliteError is translated below; a BankError thrown inside this block passes through
    // with its own message.
    try {
        SqliteDatabase db(path, SqliteDatabase::Mode::ReadOnly);
        const auto check = db.scalar(QStringLiteral("PRAGMA quick_check"));
        if (!check || check->toString() != QLatin1String("ok"))
            throw BankError("the downloaded bank is damaged (quick_check)");
        // A bank without a column the application reads would open and then fail, or judge
        // wrongly, on every question that needs it: it never replaces a bank that works.
        for (const auto &[table, wanted] : requiredColumns()) {
            if (!db.hasTable(table))
                throw BankError("the downloaded bank lacks table " + table.toStdString());
            const QStringList present = db.columns(table);
            // SQLite ignores case in column names, so a bank with "questionid" satisfies
            // "questionId".
            for (const QString &column : wanted)
                if (!present.contains(column, Qt::CaseInsensitive))
                    throw BankError("the downloaded bank lacks column " + table.toStdString() + "." + column.toStdString());
        }
    } catch (const SqliteError &e) {
        throw BankError(std::string("the downloaded bank cannot be opened: ") + e.what());
    }
}

} // namespace BankArchive
