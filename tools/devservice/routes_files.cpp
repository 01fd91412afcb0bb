// The pictures the sample banks show, served from the banks folder's pictures/:
//
//   GET /files/pictures/<name>.png|.jpg    the picture (image/png or image/jpeg); 404 otherwise
//   GET /files/moved?to=<address>           302 with <address> (as given, relative or not) as its Location
//
// The served bank names them by this service's address (see devServedBank).
#include "bank_files.h"
#include "devservice.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <sqlite3.h>

// A given --banks value is returned as it stands, without a check that the folder exists. An empty
// result means no folder was found either way; the picture route answers that with 404.
QString devBanksDir(DevService &s)
{
    QString dir = s.argValue(QStringLiteral("--banks"));
    if (dir.isEmpty()) {
        // Beside the build's samples when run from the build tree.
        const QString guess = QCoreApplication::applicationDirPath() + QStringLiteral("/../../samples");
        if (QFileInfo(guess).isDir())
            dir = guess;
    }
    return dir;
}

// Rewrites picture sources inside a whole SQLite file passed as bytes. SQLite needs a file to work
// on, so a temporary copy is edited and read back. Any failure returns the input bytes unchanged.
QByteArray devServedBank(DevService &s, const QByteArray &bankFile)
{
    static const QByteArray stored = QByteArrayLiteral("src=\"/files/");
    if (!bankFile.contains(stored))
        return bankFile;
    // The XXXXXX part becomes a unique name. The file is deleted when temp leaves scope, so the
    // result must be read before the function returns.
    QTemporaryFile temp(QDir(s.dataDir()).filePath(QStringLiteral("served_bank_XXXXXX.db")));
    if (!temp.open() || temp.write(bankFile) != bankFile.size() || !temp.flush())
        return bankFile;
    // Closing keeps the file and its name, by which SQLite opens it next.
    temp.close();
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2(temp.fileName().toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    if (ok) {
        const QByteArray served = "src=\"" + s.baseUrl().toUtf8() + "/files/";
        sqlite3_stmt *st = nullptr;
        // The texts are bound, never spliced into the SQL.
        ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
        // Both updates share one transaction. A row with one null column is still found through
        // the other, and replace leaves the null as null.
        for (const char *update : {"UPDATE app_question SET content = replace(content, ?1, ?2),"
                                   " analysisText = replace(analysisText, ?1, ?2)"
                                   " WHERE instr(content, ?1) > 0 OR instr(analysisText, ?1) > 0",
                                   "UPDATE app_option SET content = replace(content, ?1, ?2) WHERE instr(content, ?1) > 0"}) {
            if (!ok || sqlite3_prepare_v2(db, update, -1, &st, nullptr) != SQLITE_OK) {
                ok = false;
                break;
            }
            // SQLITE_STATIC makes SQLite use the bytes without copying them, so both arrays must
            // outlive the statement, which is finalized at the end of each round.
            sqlite3_bind_text(st, 1, stored.constData(), int(stored.size()), SQLITE_STATIC);
            sqlite3_bind_text(st, 2, served.constData(), int(served.size()), SQLITE_STATIC);
            ok = sqlite3_step(st) == SQLITE_DONE;
            sqlite3_finalize(st);
        }
        ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    // Runs after a failed open too, since SQLite can hand back a handle that still needs closing.
    // An uncommitted transaction is dropped here.
    sqlite3_close(db);
    if (!ok) {
        DevService::say(QStringLiteral("devservice: could not give the bank's pictures this service's address"));
        return bankFile;
    }
    QFile f(temp.fileName());
    if (!f.open(QIODevice::ReadOnly))
        return bankFile;
    return f.readAll();
}

namespace {

DevRouteRegistrar reg([](DevService &s) {
    s.absolutePrefix(QStringLiteral("GET"), QStringLiteral("/files/pictures/"), [](const DevRequest &r, DevService &svc) {
        // One name without slashes or further dots, then a lower-case extension: "a-1.png"
        // matches, "a.b.png" gets 404.
        static const QRegularExpression re(QStringLiteral("^/files/pictures/([A-Za-z0-9_-]+\\.(png|jpg))$"));
        // The query is cut off first, because the pattern is anchored at the end of the path.
        const auto m = re.match(r.fullPath.section(QLatin1Char('?'), 0, 0));
        const QString dir = devBanksDir(svc);
        if (!m.hasMatch() || dir.isEmpty())
            return DevReply::raw("no such file", "text/plain", 404);
        QFile f(QDir(dir).filePath(QStringLiteral("pictures/") + m.captured(1)));
        if (!f.open(QIODevice::ReadOnly))
            return DevReply::raw("no such file", "text/plain", 404);
        // The type follows the extension, not the file's content.
        return DevReply::raw(f.readAll(), m.captured(2) == QLatin1String("png") ? QByteArray("image/png") : QByteArray("image/jpeg"));
    });

    // A file that has moved: redirect chains for the clients' redirect rules.
    s.absolutePrefix(QStringLiteral("GET"), QStringLiteral("/files/moved"), [](const DevRequest &r, DevService &) {
        const std::string to = r.query.value("to", std::string());
        if (to.empty())
            return DevReply::raw("no address to move to", "text/plain", 404);
        DevReply moved = DevReply::raw("moved", "text/plain", 302);
        moved.headers.push_back({"Location", QByteArray::fromStdString(to)});
        return moved;
    });
});

} // namespace
