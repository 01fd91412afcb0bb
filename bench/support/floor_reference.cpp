/*
 * Replays captured SQL in a separate floor program and brings its timings back. StatementCapture
 * collects statements through SQLite's trace callback, scriptText writes them with their
 * connections into a text script, and the floor program reads that script from a temporary file.
 * timedRunsMs runs a whole script and waits for the process to exit, while FloorProcess keeps one
 * process alive and requests repetitions over its standard input. Statements refer to connections
 * by number, so a script has to list its connections in the order they were attached.
 */
#include "floor_reference.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>

namespace benchfloor {

// The connection keeps a raw pointer to this object, so the capture must outlive the statements
// run on it. SQLite holds one trace callback per connection, so this replaces an earlier one.
int StatementCapture::attach(sqlite3 *db)
{
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &StatementCapture::trace, this);
    m_connections << db;
    return int(m_connections.size() - 1);
}

int StatementCapture::trace(unsigned type, void *ctx, void *stmt, void *)
{
    auto *self = static_cast<StatementCapture *>(ctx);
    if (type != SQLITE_TRACE_STMT || !self->on)
        return 0;
    auto *st = static_cast<sqlite3_stmt *>(stmt);
    // The expanded text has the bound values filled in, so it can be run again without binding.
    // SQLite returns null when memory runs out or the text exceeds its length limit, and the
    // statement is then left out. The string belongs to us and is released with sqlite3_free.
    if (char *sql = sqlite3_expanded_sql(st)) {
        const QString text = QString::fromUtf8(sql);
        const int connection = int(self->m_connections.indexOf(sqlite3_db_handle(st)));
        switch (self->m_kept) {
        case Kept::Everything:
            self->statements << Statement{connection, text};
            break;
        case Kept::ReadsAndWrites:
            if (!isPragma(text))
                self->statements << Statement{connection, text.trimmed()};
            break;
        case Kept::Reads:
            if (isRead(text))
                self->statements << Statement{connection, text.trimmed()};
            break;
        }
        sqlite3_free(sql);
    }
    return 0;
}

bool isRead(const QString &sql)
{
    const QString t = sql.trimmed();
    return t.startsWith(QLatin1String("select"), Qt::CaseInsensitive)
           || t.startsWith(QLatin1String("with"), Qt::CaseInsensitive);
}

bool isPragma(const QString &sql) { return sql.trimmed().startsWith(QLatin1String("pragma"), Qt::CaseInsensitive); }

bool isTransactionControl(const QString &sql)
{
    const QString t = sql.trimmed();
    for (const char *word : {"begin", "commit", "end", "rollback", "savepoint", "release"})
        if (t.startsWith(QLatin1String(word), Qt::CaseInsensitive))
            return true;
    return false;
}

QString program() { return QStringLiteral(QUORVEL_SQLITE_FLOOR); }

bool keepingScripts() { return qEnvironmentVariableIsSet("BENCH_SCRIPT_DIR"); }

namespace {

// runs < 0: on request.
QByteArray scriptText(const Script &script, int runs, int warmups)
{
    QByteArray out;
    if (!script.caseName.isEmpty())
        out += "# case: " + script.caseName.toUtf8() + "\n";
    out += (runs < 0 ? QByteArray("runs on-request") : "runs " + QByteArray::number(runs)) + "\nwarmups "
           + QByteArray::number(warmups) + "\n";
    // The size counts UTF-8 bytes, not QString characters, and lets the SQL itself contain line
    // breaks: "SELECT 1" on connection 0 becomes "stmt 0 8" followed by the text.
    auto block = [&](const char *kind, int connection, const QString &sql) {
        const QByteArray bytes = sql.toUtf8();
        out += kind + (" " + QByteArray::number(connection) + " " + QByteArray::number(bytes.size()) + "\n");
        out += bytes + "\n";
    };
    for (qsizetype i = 0; i < script.connections.size(); ++i) {
        const Connection &c = script.connections[i];
        out += "open " + QByteArray::number(i) + (c.readWrite ? " rw " : " ro ") + QFile::encodeName(c.file) + "\n";
        for (const QString &s : c.setup)
            block("setup", int(i), s);
    }
    for (const Statement &s : script.reset)
        block("reset", s.connection, s.sql);
    for (const Statement &s : script.statements)
        block("stmt", s.connection, s.sql);
    return out;
}

void keepScript(const Script &script, int runs, int warmups)
{
    const QString dir = qEnvironmentVariable("BENCH_SCRIPT_DIR");
    if (dir.isEmpty())
        return;
    // Shared by timedRunsMs and FloorProcess, so their kept scripts are numbered in one sequence,
    // starting at 1 in each process.
    static int n = 0;
    QFile f(QStringLiteral("%1/script_%2.floor").arg(dir).arg(++n));
    if (f.open(QIODevice::WriteOnly))
        f.write("# floor: " + QFile::encodeName(program()) + "\n" + scriptText(script, runs, warmups));
}

} // namespace

QList<double> timedRunsMs(const Script &script, int runs, int warmups, qint64 *rows)
{
    keepScript(script, runs, warmups);
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/floor_XXXXXX.txt"));
    if (!file.open()) {
        std::fprintf(stderr, "cannot write the floor's script\n");
        return {};
    }
    file.write(scriptText(script, runs, warmups));
    // Closing flushes the script to disk before the floor opens it; the file itself stays until
    // the object goes out of scope.
    file.close();
    QProcess p;
    p.start(program(), {file.fileName()});
    p.waitForFinished(-1);
    const QByteArray out = p.readAllStandardOutput();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "the floor failed:\n%s\n", p.readAllStandardError().left(2000).constData());
        return {};
    }
    // A line "run 12.5 300" gives 12.5 ms and 300 rows; other output is passed over. The row count
    // of the last repetition is the one that stays in rows.
    static const QRegularExpression re(QStringLiteral("^run ([0-9.]+) ([0-9]+)$"), QRegularExpression::MultilineOption);
    QList<double> times;
    auto it = re.globalMatch(QString::fromLatin1(out));
    while (it.hasNext()) {
        const auto m = it.next();
        times << m.captured(1).toDouble();
        if (rows)
            *rows = m.captured(2).toLongLong();
    }
    // All or nothing: with 5 runs asked for and 4 lines matched, the list comes back empty.
    if (times.size() != runs) {
        std::fprintf(stderr, "the floor reported %lld timings, expected %d\n", (long long)times.size(), runs);
        return {};
    }
    return times;
}

FloorProcess::FloorProcess(const Script &script, int warmups)
{
    // The kept script (for bench/count_instructions) times a fixed number of repetitions.
    keepScript(script, 3, warmups);
    m_file = new QTemporaryFile(QDir::tempPath() + QStringLiteral("/floor_XXXXXX.txt"));
    if (!m_file->open()) {
        std::fprintf(stderr, "cannot write the floor's script\n");
        return;
    }
    m_file->write(scriptText(script, -1, warmups));
    m_file->close();
    m_process = new QProcess;
    m_process->start(program(), {m_file->fileName()});
    QByteArray line;
    // Blocks until the floor's first line, which has to be "ready". Otherwise m_ok stays false and
    // runOnce returns -1 without writing to the process.
    m_ok = m_process->waitForStarted() && readLine(line) && line == "ready";
    if (!m_ok)
        std::fprintf(stderr, "the floor failed:\n%s\n", m_process->readAllStandardError().left(2000).constData());
}

FloorProcess::~FloorProcess()
{
    if (m_process) {
        // End of input tells the floor that no more requests will come. It gets 10 s to exit
        // before it is killed, and the wait after that collects the killed process. The script
        // file is deleted last, once nothing can be reading it.
        m_process->closeWriteChannel();
        if (!m_process->waitForFinished(10000))
            m_process->kill();
        m_process->waitForFinished();
    }
    delete m_process;
    delete m_file;
}

bool FloorProcess::readLine(QByteArray &line)
{
    // Output may arrive in pieces, so this waits for a complete line, without a time limit; the
    // wait fails once the process has ended.
    while (!m_process->canReadLine())
        if (!m_process->waitForReadyRead(-1))
            return false;
    line = m_process->readLine().trimmed();
    return true;
}

double FloorProcess::runOnce(qint64 *rows)
{
    if (!m_ok)
        return -1;
    m_process->write("run\n");
    QByteArray line;
    if (!readLine(line) || !line.startsWith("run ")) {
        std::fprintf(stderr, "the floor failed:\n%s\n", m_process->readAllStandardError().left(2000).constData());
        // A failure is final: later calls return -1 at once, and rows is left untouched.
        m_ok = false;
        return -1;
    }
    const QList<QByteArray> parts = line.split(' ');
    if (rows && parts.size() > 2)
        *rows = parts[2].toLongLong();
    return parts.size() > 1 ? parts[1].toDouble() : -1;
}

// For an even count this takes the upper of the two middle values, not their mean: 1, 2, 3, 4
// gives index 2, so 3. The list is a copy, so sorting leaves the caller's order alone.
double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace benchfloor
