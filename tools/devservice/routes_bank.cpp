// Question-bank endpoints of the local service: the version record "qmr_exam_gz_file_v2", the
// bank files under /files/ (their pictures' addresses pointing at this service),
// "qmr_user_record/clear", and the /__dev/bank/ controls that raise builds and inject broken
// downloads.
#include "bank_files.h"
#include "devservice.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <map>
#include <openssl/evp.h>
#include <sqlite3.h>
#include <zlib.h>

namespace {

// Serves question banks from two caches and one JSON state. The caches hold each bank's plain and
// gzipped bytes and outlive a reset. The "bank" state holds one entry of settings per exam and the
// recorded clears, and loadBanks rebuilds it at registration and on reset. The bank/set control
// edits an entry, and the version and file routes read it on each request, so a change shows in
// the next answer. Faults are applied to a copy while a download is built, which leaves the caches
// intact.
const char *const kDefaultKeyPrefix = "qmrbk_";

// gzip bytes of each bank (made once at start), by exam id.
std::map<qint64, QByteArray> &gzipCache()
{
    static std::map<qint64, QByteArray> cache;
    return cache;
}

// The bank file as served (before gzip), by exam id.
std::map<qint64, QByteArray> &bankCache()
{
    static std::map<qint64, QByteArray> cache;
    return cache;
}

// The bank without one column ("table.column"), through SQLite's own ALTER TABLE; empty when
// that fails.
QByteArray withoutColumn(DevService &s, const QByteArray &bank, const QString &tableDotColumn)
{
    const QString table = tableDotColumn.section(QLatin1Char('.'), 0, 0);
    const QString column = tableDotColumn.section(QLatin1Char('.'), 1);
    static const QRegularExpression name(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    // Identifiers cannot be bound as SQL parameters, so both names end up in the statement text
    // and must be plain words. A spec without a dot leaves the column empty and stops here, as
    // does "a.b.c", whose column part would be "b.c".
    if (!name.match(table).hasMatch() || !name.match(column).hasMatch())
        return {};
    QTemporaryFile temp(QDir(s.dataDir()).filePath(QStringLiteral("bank_without_column_XXXXXX.db")));
    if (!temp.open() || temp.write(bank) != bank.size() || !temp.flush())
        return {};
    // Closing keeps the file on disk under its name until temp is destroyed, so SQLite can open it
    // by path.
    temp.close();
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2(temp.fileName().toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    // SQLite refuses to drop a column that an index uses: the table's own indexes go first.
    QList<QByteArray> indexes;
    if (ok) {
        sqlite3_stmt *st = nullptr;
        const QByteArray t = table.toUtf8();
        // Indexes that SQLite makes itself for UNIQUE or PRIMARY KEY have a null sql and cannot be
        // dropped with DROP INDEX, so they are left out.
        if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ? AND sql IS NOT NULL",
                               -1, &st, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(st, 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            while (sqlite3_step(st) == SQLITE_ROW)
                indexes << QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        }
        // The names are gathered first and the query is finalized before any drop, because SQLite
        // refuses to drop an index while a SELECT is still pending on the connection.
        sqlite3_finalize(st);
    }
    for (const QByteArray &index : indexes)
        ok = ok && sqlite3_exec(db, ("DROP INDEX \"" + index + "\"").constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    const QByteArray sql = QStringLiteral("ALTER TABLE \"%1\" DROP COLUMN \"%2\"").arg(table, column).toUtf8();
    ok = ok && sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    // Rebuilds the file so that pages freed by the dropped indexes do not stay in the served bank.
    ok = ok && sqlite3_exec(db, "VACUUM", nullptr, nullptr, nullptr) == SQLITE_OK;
    // Each step runs only while ok holds, so no later statement overwrites the error message of
    // the one that failed. It must be read before the handle is closed.
    if (!ok)
        DevService::say(QStringLiteral("devservice: cannot drop %1: %2").arg(tableDotColumn, QString::fromUtf8(sqlite3_errmsg(db))));
    sqlite3_close(db);
    if (!ok)
        return {};
    QFile f(temp.fileName());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The key is the MD5 of the prefix followed by, for exam 7, "questions_7.db". It is used as 32 hex
// characters, not as the 16 raw bytes, which gives exactly the key length AES-256 needs.
QByteArray bankKey(const QString &prefix, qint64 examId)
{
    const QByteArray material = (prefix + QStringLiteral("questions_%1.db").arg(examId)).toUtf8();
    return QCryptographicHash::hash(material, QCryptographicHash::Md5).toHex();
}

// Base64 text of the AES-256-ECB (PKCS#7) ciphertext.
QByteArray encryptBytes(const QByteArray &plain, const QByteArray &key)
{
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_256_ecb(), nullptr, reinterpret_cast<const unsigned char *>(key.constData()), nullptr);
    // Padding adds 1 to 16 bytes, so 32 spare bytes are enough. For 100 plain bytes the update
    // writes 96 and the final call 16, and the buffer is then cut to 112.
    QByteArray out(plain.size() + 32, Qt::Uninitialized);
    int n1 = 0, n2 = 0;
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char *>(out.data()), &n1,
                      reinterpret_cast<const unsigned char *>(plain.constData()), int(plain.size()));
    EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char *>(out.data()) + n1, &n2);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(n1 + n2);
    return out.toBase64();
}

// Reads a number leniently, since parameters may arrive as JSON numbers or as text: 2.9 gives 2,
// "12" gives 12, true gives 1, while "12x" and null give the fallback.
qint64 toInt(const Json &v, qint64 fallback = 0)
{
    if (v.is_number_integer())
        return v.get<qint64>();
    if (v.is_number())
        return qint64(v.get<double>());
    if (v.is_string()) {
        bool ok = false;
        const qint64 n = QString::fromStdString(v.get<std::string>()).toLongLong(&ok);
        return ok ? n : fallback;
    }
    if (v.is_boolean())
        return v.get<bool>() ? 1 : 0;
    return fallback;
}

// Holds each key that the routes read from an entry. A new setting also has to be added to the key
// lists in bank/set, or the control will ignore it.
Json defaultEntry()
{
    Json e = Json::object();
    e["buildCode"] = 1;
    e["clearHistory"] = 0;
    e["encrypted"] = false;
    e["corrupt"] = "";
    e["redirect"] = "";
    e["forceUpdate"] = 0;
    e["releaseNotes"] = "";
    e["releaseTips"] = "";
    e["updatedCountChapter"] = 0;
    e["updatedCountZTi"] = 0;
    return e;
}

void loadBanks(DevService &s)
{
    Json &st = s.state(QStringLiteral("bank"));
    // Starting from an empty object discards the settings made through bank/set and the recorded
    // clears.
    st = Json::object();
    st["exams"] = Json::object();
    st["clears"] = Json::array();
    const QString dir = devBanksDir(s);
    if (dir.isEmpty())
        return;
    // The glob below also lets through names such as questions_12_old.db; this pattern keeps only
    // those with digits alone.
    static const QRegularExpression re(QStringLiteral("^questions_(\\d+)\\.db$"));
    const QStringList names = QDir(dir).entryList({QStringLiteral("questions_*.db")}, QDir::Files, QDir::Name);
    for (const QString &name : names) {
        const auto m = re.match(name);
        if (!m.hasMatch())
            continue;
        const qint64 examId = m.captured(1).toLongLong();
        // A bank already cached is not read again, so a reset restores its entry but does not pick
        // up a file changed on disk.
        if (!gzipCache().count(examId)) {
            QFile f(QDir(dir).filePath(name));
            if (!f.open(QIODevice::ReadOnly))
                continue;
            bankCache()[examId] = devServedBank(s, f.readAll());
            gzipCache()[examId] = devGzip(bankCache()[examId]);
        }
        st["exams"][std::to_string(examId)] = defaultEntry();
    }
}

// The bytes served for one download, with the injected fault applied.
QByteArray fileBytes(DevService &s, qint64 examId, const Json &entry, bool encrypted)
{
    const std::string corrupt = entry.value("corrupt", std::string());
    // The exam must already be cached: operator[] would otherwise insert an empty bank, and later
    // count() checks would take it for a real one.
    QByteArray gz = gzipCache()[examId];
    if (corrupt == "notabank")
        gz = devGzip(QByteArray("this is not a question bank\n").repeated(200));
    // The prefix is 11 characters long, and what follows it is the "table.column" spec. If the
    // column cannot be dropped, the intact bank is served.
    if (corrupt.rfind("dropcolumn:", 0) == 0) {
        const QByteArray bank = withoutColumn(s, bankCache()[examId], QString::fromStdString(corrupt.substr(11)));
        if (!bank.isEmpty())
            gz = devGzip(bank);
    }
    // Flips up to 32 bytes from the middle, for 1000 bytes those at 500 to 531. The size check
    // keeps the damage clear of the gzip header, and the loop limit spares the 8-byte trailer.
    if (corrupt == "badgzip" && gz.size() > 64) {
        const qsizetype mid = gz.size() / 2;
        for (qsizetype i = mid; i < mid + 32 && i < gz.size() - 8; ++i)
            gz[i] = char(gz[i] ^ 0x5a);
    }
    QByteArray bytes = gz;
    // Encryption comes after the gzip faults, so the client can still decrypt and then meets the
    // damaged content. The "badkey" fault matters only here; a plain download ignores it.
    if (encrypted) {
        const QString prefix = s.argValue(QStringLiteral("--bank-key-prefix"), QString::fromLatin1(kDefaultKeyPrefix));
        const QByteArray key = corrupt == "badkey" ? bankKey(QStringLiteral("wrong_"), examId) : bankKey(prefix, examId);
        bytes = encryptBytes(gz, key);
    }
    // Cuts last, so an encrypted download loses half of its Base64 text rather than half of the
    // gzip.
    if (corrupt == "truncate")
        bytes.truncate(bytes.size() / 2);
    return bytes;
}

Json versionRecord(DevService &s, qint64 examId, const Json &e)
{
    const QString url = s.baseUrl() + QStringLiteral("/files/question_%1.db.gz").arg(examId);
    const bool encrypted = e.value("encrypted", false);
    const QString stamp = devNow().toUTC().toString(Qt::ISODate);
    Json r = Json::object();
    r["examId"] = examId;
    r["buildCode"] = e.value("buildCode", 1);
    r["releaseNotes"] = e.value("releaseNotes", std::string());
    r["releaseTips"] = e.value("releaseTips", std::string());
    r["aliPath"] = url.toStdString();
    // Same file address as aliPath, with a query that makes the file route encrypt. It stays empty
    // unless the entry asks for encryption.
    r["encryptPath"] = encrypted ? (url + QStringLiteral("?variant=encrypted")).toStdString() : std::string();
    r["forceUpdate"] = e.value("forceUpdate", 0);
    r["clearHistory"] = e.value("clearHistory", 0);
    r["updatedCountChapter"] = e.value("updatedCountChapter", 0);
    r["updatedCountZTi"] = e.value("updatedCountZTi", 0);
    r["updatedCountExpand"] = 0;
    // Length of the cached gzip, before any fault or encryption; 0 for an exam that exists only
    // through bank/set.
    r["size"] = qint64(gzipCache().count(examId) ? gzipCache()[examId].size() : 0);
    r["updated_at"] = stamp.toStdString();
    r["created_at"] = stamp.toStdString();
    return r;
}

DevRouteRegistrar reg([](DevService &s) {
    loadBanks(s);
    s.onReset([](DevService &svc) { loadBanks(svc); });

    s.api(QStringLiteral("GET"), QStringLiteral("qmr_exam_gz_file_v2"), [](const DevRequest &r, DevService &svc) {
        // A missing or unreadable id becomes -1. No entry has that key, since bank/set rejects
        // negative ids, so the request ends in the error below.
        const qint64 examId = toInt(r.param("examId"), -1);
        const Json &exams = svc.state(QStringLiteral("bank"))["exams"];
        auto it = exams.find(std::to_string(examId));
        if (it == exams.end())
            return DevReply::error(1, QStringLiteral("该考试暂无题库"));
        return DevReply::ok(versionRecord(svc, examId, *it));
    });

    s.absolutePrefix(QStringLiteral("GET"), QStringLiteral("/files/"), [](const DevRequest &r, DevService &svc) {
        static const QRegularExpression re(QStringLiteral("^/files/question_(\\d+)\\.db\\.gz$"));
        const auto m = re.match(r.fullPath.section(QLatin1Char('?'), 0, 0));
        const Json &exams = svc.state(QStringLiteral("bank"))["exams"];
        const qint64 examId = m.hasMatch() ? m.captured(1).toLongLong() : -1;
        auto it = exams.find(std::to_string(examId));
        // An exam created by bank/set has an entry and a version record but no cached bank, so its
        // download answers 404.
        if (!m.hasMatch() || it == exams.end() || !gzipCache().count(examId))
            return DevReply::raw("no such file", "text/plain", 404);
        const std::string redirect = it->value("redirect", std::string());
        // A redirect target may point back to this route: with "redirected" in its query it gets
        // the file instead of looping.
        if (!redirect.empty() && !r.query.contains("redirected")) {
            DevReply moved = DevReply::raw("moved", "text/plain", 302);
            moved.headers.push_back({"Location", QByteArray::fromStdString(redirect)});
            return moved;
        }
        // The request alone picks the variant. The entry's "encrypted" flag only decides whether
        // the version record offers it.
        const bool encrypted = r.query.value("variant", std::string()) == "encrypted";
        return DevReply::raw(fileBytes(svc, examId, *it, encrypted),
                             encrypted ? QByteArray("text/plain") : QByteArray("application/gzip"));
    });

    s.api(QStringLiteral("POST"), QStringLiteral("qmr_user_record/clear"), [](const DevRequest &r, DevService &svc) {
        qint64 userId = 0;
        if (auto denied = svc.requireUser(r, &userId))
            return *denied;
        Json entry = Json::object();
        entry["userId"] = userId;
        const Json ids = r.param("category_ids");
        // Stored as text either way: a string is kept as it came, and an array such as [3,5]
        // becomes "[3,5]".
        entry["category_ids"] = ids.is_string() ? ids : Json(ids.dump());
        svc.state(QStringLiteral("bank"))["clears"].push_back(entry);
        return DevReply::ok(nullptr);
    });

    // {"examId", "buildCode", "clearHistory", "encrypted", "corrupt", "redirect", "forceUpdate",
    //  "releaseNotes", "releaseTips", "updatedCountChapter", "updatedCountZTi"}: merged into the
    // exam's entry (created when missing); answers the entry.
    s.control(QStringLiteral("POST"), QStringLiteral("bank/set"), [](const DevRequest &r, DevService &svc) {
        const qint64 examId = toInt(r.param("examId"), -1);
        if (examId < 0)
            return DevReply::error(400, QStringLiteral("examId required"));
        Json &exams = svc.state(QStringLiteral("bank"))["exams"];
        const std::string key = std::to_string(examId);
        if (!exams.contains(key))
            exams[key] = defaultEntry();
        Json &e = exams[key];
        // Keys absent from the body keep their value, but one that is present and unreadable, such
        // as "abc", is stored as 0.
        for (const char *k : {"buildCode", "clearHistory", "forceUpdate", "updatedCountChapter", "updatedCountZTi"})
            if (r.json.is_object() && r.json.contains(k))
                e[k] = toInt(r.json[k]);
        // Going through toInt accepts true, 1 and "1"; the text "true" does not parse and counts
        // as false.
        if (r.json.is_object() && r.json.contains("encrypted"))
            e["encrypted"] = toInt(r.json["encrypted"]) != 0;
        // Values that are not strings are skipped, leaving the former setting in place.
        for (const char *k : {"corrupt", "redirect", "releaseNotes", "releaseTips"})
            if (r.json.is_object() && r.json.contains(k) && r.json[k].is_string())
                e[k] = r.json[k];
        return DevReply::ok(e);
    });

    // Lets a test check which clears arrived, in order of arrival since the last reset.
    s.control(QStringLiteral("GET"), QStringLiteral("bank/clears"), [](const DevRequest &, DevService &svc) {
        return DevReply::ok(svc.state(QStringLiteral("bank"))["clears"]);
    });
});

} // namespace
