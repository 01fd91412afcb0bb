#pragma once
// The sqlite3 shell as the reference of the timed tools: the statements a case ran on our
// connection are captured (sqlite3_trace_v2, parameters expanded) and run again by one warm
// shell process on the same file, rows sent to /dev/null.
#include <QList>
#include <QString>
#include <QStringList>

struct sqlite3;

namespace shellref {

// Captures the statements run on connections while `on` is set.
class StatementCapture
{
public:
    // With readsOnly, only SELECT and WITH statements are kept (writes are no part of the
    // comparison), trimmed.
    explicit StatementCapture(bool readsOnly = false) : m_readsOnly(readsOnly) {}
    void attach(sqlite3 *db);

    bool on = false;
    QStringList statements;

private:
    static int trace(unsigned type, void *ctx, void *stmt, void *);
    bool m_readsOnly;
};

// True for a statement that only reads (SELECT or WITH).
bool isRead(const QString &sql);

// The sqlite3 shell on the PATH, or the empty text.
QString findShell();

// What one shell process runs: the file it opens read-only, statements run once before any
// repetition (pragmas, ATTACH), and the statements of one repetition; the case it is the
// reference of (the name given to countDump), for the kept scripts.
struct ShellScript
{
    QString file;
    QStringList setup;
    QStringList statements;
    QString caseName = {};
};

// With BENCH_SCRIPT_DIR set, every script given to timedRunsMs is also written there
// (script_<n>.sql: the file, the case, the setup, one repetition), for bench/count_instructions
// to count the shell under callgrind; the benchmarks then keep their temporary files.
bool keepingScripts();

// The shell's ".timer" milliseconds of each of `runs` repetitions (the sum over the
// statements), after `warmups` repetitions that are run but not timed, all in one process.
// ".timer" reports whole milliseconds. Empty when the shell failed.
QList<double> timedRunsMs(const QString &shell, const ShellScript &script, int runs, int warmups = 1);

// The warm milliseconds of one repetition, to a fraction of a millisecond: the wall time of a
// process running reps + 1 repetitions minus that of one running a single repetition (the
// least of three each), divided by reps; start-up, schema load and the first, cold repetition
// cancel out. -1 when the shell failed.
double warmRepetitionMs(const QString &shell, const ShellScript &script, int reps);

double median(QList<double> values);

} // namespace shellref
