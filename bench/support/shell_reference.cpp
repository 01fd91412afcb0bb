/*
 * Collects the SQL that SQLite connections run and replays it through the sqlite3 command-line
 * shell to get reference timings. Captured statements go into a ShellScript, scriptText turns that
 * into shell input, and runShell feeds it to one read-only process. timedRunsMs reads the shell's
 * own timer lines from the output, while warmRepetitionMs uses only the wall time of whole
 * processes. Both depend on query rows being kept out of that output.
 */
#include "shell_reference.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <sqlite3.h>

namespace shellref {

// SQLite keeps this object's address as the callback context, so the capture must stay alive and
// in place while the connection can still run statements.
void StatementCapture::attach(sqlite3 *db) { sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &StatementCapture::trace, this); }

int StatementCapture::trace(unsigned type, void *ctx, void *stmt, void *)
{
    auto *self = static_cast<StatementCapture *>(ctx);
    if (type != SQLITE_TRACE_STMT || !self->on)
        return 0;
    // The expanded text is allocated by SQLite and must go back through sqlite3_free. It is null
    // when memory runs out or the text exceeds the length limit, and that statement is then not
    // recorded.
    if (char *sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt *>(stmt))) {
        const QString text = QString::fromUtf8(sql);
        if (!self->m_readsOnly)
            self->statements << text;
        else if (isRead(text))
            self->statements << text.trimmed();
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

QString findShell() { return QStandardPaths::findExecutable(QStringLiteral("sqlite3")); }

namespace {

QString scriptText(const ShellScript &script, int warmups, int timedRuns)
{
    QString text = QStringLiteral(".output /dev/null\n");
    for (const QString &s : script.setup)
        text += s + QStringLiteral(";\n");
    for (int r = 0; r < warmups; ++r)
        for (const QString &s : script.statements)
            text += s + QStringLiteral(";\n");
    // The timer goes on only after setup and warm-ups, so these add no timing lines. With
    // timedRuns at 0 it stays off, and warmRepetitionMs can take any output as a failure.
    if (timedRuns > 0) {
        text += QStringLiteral(".timer on\n");
        for (int r = 0; r < timedRuns; ++r)
            for (const QString &s : script.statements)
                text += s + QStringLiteral(";\n");
    }
    return text;
}

// Runs the text in one shell process; its merged output, or nullopt when it failed.
std::optional<QString> runShell(const QString &shell, const QString &file, const QString &text, double *wallMs)
{
    const QByteArray bytes = text.toUtf8();
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer t;
    // Started before the process, so wallMs includes start-up, which warmRepetitionMs later
    // subtracts.
    t.start();
    p.start(shell, {QStringLiteral("-readonly"), file});
    if (!p.waitForStarted())
        return std::nullopt;
    p.write(bytes);
    // End of input is what makes the shell exit; without it the unlimited wait below would not
    // return.
    p.closeWriteChannel();
    p.waitForFinished(-1);
    if (wallMs)
        *wallMs = t.nsecsElapsed() / 1e6;
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "sqlite3 shell failed:\n%s\n", p.readAll().left(2000).constData());
        return std::nullopt;
    }
    return QString::fromUtf8(p.readAll());
}

} // namespace

bool keepingScripts() { return qEnvironmentVariableIsSet("BENCH_SCRIPT_DIR"); }

void keepScript(const ShellScript &script)
{
    const QString dir = qEnvironmentVariable("BENCH_SCRIPT_DIR");
    if (dir.isEmpty())
        return;
    // Numbering starts at 1 in each process, so a later run with the same directory overwrites
    // earlier scripts.
    static int n = 0;
    QFile f(QStringLiteral("%1/script_%2.sql").arg(dir).arg(++n));
    if (!f.open(QIODevice::WriteOnly))
        return;
    // The file on the first line, the case on the second; the setup and one repetition of the
    // statements after them.
    f.write(("-- " + script.file + "\n").toUtf8());
    f.write(("-- case: " + script.caseName + "\n").toUtf8());
    for (const QString &s : script.setup)
        f.write((s + QStringLiteral(";\n")).toUtf8());
    f.write("-- statements\n");
    for (const QString &s : script.statements)
        f.write((s + QStringLiteral(";\n")).toUtf8());
}

QList<double> timedRunsMs(const QString &shell, const ShellScript &script, int runs, int warmups)
{
    keepScript(script);
    const auto out = runShell(shell, script.file, scriptText(script, warmups, runs), nullptr);
    if (!out)
        return {};
    static const QRegularExpression re(QStringLiteral("Run Time: real ([0-9.]+)"));
    QList<double> times;
    auto it = re.globalMatch(*out);
    while (it.hasNext())
        times << it.next().captured(1).toDouble() * 1000.0;
    const qsizetype n = script.statements.size();
    // Each statement must give exactly one timing: 3 statements over 5 runs need 15. Any other
    // count would shift times into the wrong run's sum.
    if (times.size() != runs * n) {
        std::fprintf(stderr, "sqlite3 shell reported %lld timings, expected %lld:\n%s\n", (long long)times.size(),
                     (long long)(runs * n), qPrintable(out->left(2000)));
        return {};
    }
    QList<double> perRun;
    for (int r = 0; r < runs; ++r) {
        double sum = 0;
        // Timings lie run after run: with n = 3, run 1 sums entries 3 to 5.
        for (qsizetype i = 0; i < n; ++i)
            sum += times[r * n + i];
        perRun << sum;
    }
    return perRun;
}

double warmRepetitionMs(const QString &shell, const ShellScript &script, int reps)
{
    reps = std::max(1, reps);
    double one = 1e300, many = 1e300;
    for (int k = 0; k < 3; ++k) {
        double a = 0, b = 0;
        const auto outA = runShell(shell, script.file, scriptText(script, 1, 0), &a);
        const auto outB = runShell(shell, script.file, scriptText(script, reps + 1, 0), &b);
        if (!outA || !outB || !outA->trimmed().isEmpty() || !outB->trimmed().isEmpty()) {
            std::fprintf(stderr, "sqlite3 shell failed or printed:\n%s\n",
                         qPrintable((outA ? *outA : QString()).left(1000) + (outB ? *outB : QString()).left(1000)));
            return -1;
        }
        one = std::min(one, a);
        many = std::min(many, b);
    }
    // With reps = 10, minima of 50 ms and 150 ms give (150 - 50) / 10 = 10 ms. Noise can make the
    // difference negative; clamping to 0 keeps it distinct from the -1 of a failure.
    return std::max(0.0, (many - one) / reps);
}

double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    // An even count gives the upper of the two middle values: index 2 of 4.
    return values[values.size() / 2];
}

} // namespace shellref
