#pragma once
// The floor of the timed tools: the statements a case ran on our connections are captured
// (sqlite3_trace_v2, parameters expanded) and stepped again by sqlite_floor, a small C program
// that opens the same files with the same open mode and tuning (page cache, memory map, temporary
// store) as the application, reads every value of every row as stored and drops it. One warm
// process per case, in the same run as ours.
#include <QList>
#include <QString>
#include <QStringList>

class QProcess;
class QTemporaryFile;

struct sqlite3;

namespace benchfloor {

// A statement and the connection (by the order of attach) it ran on.
struct Statement
{
    int connection = 0;
    QString sql;
};

// Captures the statements run on the attached connections while `on` is set.
class StatementCapture
{
public:
    enum class Kept {
        Reads,          // SELECT and WITH statements only, trimmed
        ReadsAndWrites, // every statement but PRAGMAs (the connections' settings and version checks)
        Everything,
    };
    explicit StatementCapture(Kept kept = Kept::Reads) : m_kept(kept) {}
    StatementCapture(const StatementCapture &) = delete;
    StatementCapture &operator=(const StatementCapture &) = delete;
    // The connection's number in the captured statements: 0 for the first attached, and so on.
    int attach(sqlite3 *db);

    bool on = false;
    QList<Statement> statements;

private:
    static int trace(unsigned type, void *ctx, void *stmt, void *);
    Kept m_kept;
    QList<sqlite3 *> m_connections;
};

// True for a statement that only reads (SELECT or WITH).
bool isRead(const QString &sql);
// True for a PRAGMA.
bool isPragma(const QString &sql);
// True for BEGIN, COMMIT, END, ROLLBACK, SAVEPOINT and RELEASE, which mean nothing on their own.
bool isTransactionControl(const QString &sql);

// How the floor opens one file: read-only without SQLite's connection lock (as the application
// opens a bank) or read-write with it (as it opens the snapshot), and the statements it runs
// once after opening (the same tuning the application gives its connection).
struct Connection
{
    QString file;
    QStringList setup;
    bool readWrite = false;
};

// What one floor process runs: the connections (numbered as in the statements) and the
// statements of one repetition; the case it is the floor of, for the kept scripts; and the
// statements run before each repetition, neither timed nor counted, that put back what the
// repetition's writes changed (as the case's own reset does for our runs).
struct Script
{
    QList<Connection> connections;
    QList<Statement> statements;
    QString caseName = {};
    QList<Statement> reset = {};
};

// With BENCH_SCRIPT_DIR set, every script given to timedRunsMs is also written there
// (script_<n>.floor, naming its case and the floor program), for bench/count_instructions to
// count the floor under callgrind; the benchmarks then keep their temporary files.
bool keepingScripts();

// The path of the floor program built with the benchmarks.
QString program();

// The wall milliseconds of each of `runs` repetitions (all statements of the script), after
// `warmups` repetitions that are run but not timed, all in one floor process. Empty when the
// floor failed (its message is printed). rows, when given, receives the rows of one repetition.
QList<double> timedRunsMs(const Script &script, int runs, int warmups = 1, qint64 *rows = nullptr);

// One floor process kept running, timing one repetition whenever asked: the benchmarks
// alternate their own runs with the floor's, so that both see the same load on a busy machine.
class FloorProcess
{
public:
    // Starts the floor on the script and waits for its warm-up repetitions; ok() tells whether
    // it stands.
    explicit FloorProcess(const Script &script, int warmups = 1);
    ~FloorProcess();
    FloorProcess(const FloorProcess &) = delete;
    FloorProcess &operator=(const FloorProcess &) = delete;
    bool ok() const { return m_ok; }
    // The milliseconds of one repetition; -1 when the floor failed. rows, when given, receives
    // the rows it stepped.
    double runOnce(qint64 *rows = nullptr);

private:
    bool readLine(QByteArray &line);
    QProcess *m_process = nullptr;
    QTemporaryFile *m_file = nullptr;
    bool m_ok = false;
};

double median(QList<double> values);

// What a case printed at two sizes grows by: b / a, 0 when a is 0.
inline double growth(double a, double b) { return a > 0 ? b / a : 0; }

} // namespace benchfloor
