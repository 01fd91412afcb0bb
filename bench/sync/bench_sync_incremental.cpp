// Incremental sync of 100,000 and of 400,000 pulled answer rows (replies of about 48 and 194 MB)
// end to end, the way the application runs it: the reply comes from a local HTTP service through
// the service client (which decodes it), then the rows are upserted into the snapshot. Next to
// it, in the same run, the floor: plain SQLite C code writing the same rows into an empty answer
// table with the snapshot's schema (its indexes, and the answer counts with the triggers that
// keep them), on a connection with the pull's settings, in one transaction, then the log copied
// back into the file as the pull's writer does; both must end in the same count and sums. The
// floor is written four ways (one row per INSERT, 256 rows per INSERT, as many rows per INSERT as
// SQLite binds, a staging table and one INSERT ... SELECT) and the fastest is the floor. Ours and
// every way are run once untimed (warm against warm), then several times each, taking turns; the
// medians and their ratios are printed for each size, and ours against the floor run by run (each
// of our runs beside the floor's run that follows it, which the machine's speed drifting over the
// minutes of a size leaves alone), then how each grew from one size to the next beside the rows'
// growth, each way of the floor's as well, and how ours against the floor run by run changed.
//
// The pull's own memory is measured in a process of its own (this program with --pull-memory,
// syncing from this process's service, so the reply's text served from here is not counted):
// its peak resident memory at each size, beside the reply's size. --memory-only measures that
// alone.
//
// Each sync of the first size is watched from the interface thread: the longest stretch it went
// without running its event loop (a 5 ms timer ticks during the sync; goal under 50 ms), split by
// the kernel's account into time on a core, time runnable but kept off a core, and time asleep.
// Right after each sync, 1,000 change records are applied as the sign-in's sync applies the
// records still queued after a big pull: in the background, the interface thread watched as
// during the sync (goal: never 50 ms without a turn of its event loop). The syncs of the first
// size are then run again with busy loops beside them (child processes spinning on a core each;
// by default 2, then 6), first in this process's session, then each in a session of its own (see
// Placement).
//
//   bench_sync_incremental [--rows 100000,400000] [--runs R] [--busy 2,6] [--spread STRIDE] [--memory-only]
#include "bench_median.h"
#include "core/net/reply_stream.h"
#include "core/net/webapi.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "core/util/heap.h"
#include "progress/snapshot/snapshot_database_provider.h"
#include "progress/snapshot/snapshot_schema.h"
#include "progress/sync/snapshot_sync.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <arpa/inet.h>
#include <atomic>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <variant>
#include <vector>

namespace {

constexpr qint64 kUser = 7;
const char *kBundle = "com.example.bundle";

Json pulledRow(int i)
{
    return Json{{"id", i + 1}, {"uuid", "run-" + std::to_string(i / 50)}, {"user_id", kUser},
                {"paper_id", nullptr}, {"paper_name", nullptr}, {"paper_type", 2}, {"chapter_id", 10 + i % 30},
                {"chapter_name", "第一章 总则与施工准备"},
                {"rand_map", "{\"A\":\"C\",\"B\":\"A\",\"C\":\"D\",\"D\":\"B\"}"}, {"topic_id", 100000 + i},
                {"data_id", 500000 + i}, {"type", i % 4}, {"parent_id", 0}, {"result", i % 3 ? 1 : 0},
                {"checked", "A,C"}, {"answer", nullptr}, {"is_history", 1}, {"is_error", i % 3 ? 0 : 1},
                {"bundle_id", kBundle}, {"category_id", 5}, {"created_at", "2024-03-08 09:00:00"},
                {"updated_at", "2024-03-08 09:00:00"}, {"deleted_at", nullptr}};
}

// 1,000 change records as the outbox applies them (those of bench_snapshot_write): answers to
// pulled questions, so most of them meet a pulled row, with favourites and paper edits among them.
// With a stride above 1 the answers are spread over the pulled rows, so that their commit writes
// pages all over the answer table and its indexes.
Json changeRecords(int stride)
{
    Json records = Json::array();
    for (int i = 0; i < 1000; ++i) {
        Json props = pulledRow(i * stride);
        for (const char *k : {"id", "user_id", "bundle_id", "updated_at", "deleted_at"})
            props.erase(k);
        if (i % 20 == 0)
            records.push_back(Json{{"type", "add_collect"}, {"properties", Json{{"question_id", 100000 + i}, {"category_id", 5}}}});
        else if (i % 50 == 0)
            records.push_back(Json{{"type", "edit_paper"}, {"properties", Json{{"uuid", "run-1"}, {"score", 90}}}});
        else
            records.push_back(Json{{"type", "add_result"}, {"properties", props}});
    }
    return records;
}

// The service's side on threads of their own, as cheap as it can be made so that the sync is
// what is measured (the real service is on another machine): plain sockets, every request on a
// kept-alive connection answered with the same prepared JSON reply, sent straight from memory.
class ReplyServer
{
public:
    explicit ReplyServer(const std::string &body)
    {
        m_reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                  std::to_string(body.size()) + "\r\nConnection: keep-alive\r\n\r\n" + body;
    }
    ~ReplyServer()
    {
        m_stopping = true;
        if (m_listener >= 0)
            ::shutdown(m_listener, SHUT_RDWR);
        if (m_accepting.joinable())
            m_accepting.join();
        {
            std::lock_guard lock(m_mutex);
            for (int fd : m_connections)
                ::shutdown(fd, SHUT_RDWR);
        }
        for (std::thread &t : m_serving)
            t.join();
        if (m_listener >= 0)
            ::close(m_listener);
    }
    // The port once listening, 0 when the server could not listen.
    quint16 start()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
            ::listen(m_listener, 8) != 0 || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
            return 0;
        m_accepting = std::thread([this] {
            for (;;) {
                const int fd = ::accept(m_listener, nullptr, nullptr);
                if (fd < 0 || m_stopping) {
                    if (fd >= 0)
                        ::close(fd);
                    return;
                }
                std::lock_guard lock(m_mutex);
                m_connections.push_back(fd);
                m_serving.emplace_back([this, fd] { serve(fd); });
            }
        });
        return ntohs(addr.sin_port);
    }
    int requests() const { return m_requests.load(); }

private:
    // Reads requests (headers, then as many bytes as Content-Length says) and answers each one.
    void serve(int fd)
    {
        std::string in;
        char buffer[65536];
        for (;;) {
            const std::size_t headerEnd = in.find("\r\n\r\n");
            if (headerEnd != std::string::npos) {
                std::size_t bodyLength = 0;
                std::string headers = in.substr(0, headerEnd);
                std::transform(headers.begin(), headers.end(), headers.begin(), [](char c) { return char(std::tolower(c)); });
                if (const std::size_t at = headers.find("content-length:"); at != std::string::npos)
                    bodyLength = std::strtoull(headers.c_str() + at + 15, nullptr, 10);
                if (in.size() >= headerEnd + 4 + bodyLength) {
                    in.erase(0, headerEnd + 4 + bodyLength);
                    ++m_requests;
                    for (std::size_t sent = 0; sent < m_reply.size();) {
                        const ssize_t n = ::send(fd, m_reply.data() + sent, m_reply.size() - sent, MSG_NOSIGNAL);
                        if (n <= 0) {
                            ::close(fd);
                            return;
                        }
                        sent += std::size_t(n);
                    }
                    continue;
                }
            }
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                ::close(fd);
                return;
            }
            in.append(buffer, std::size_t(n));
        }
    }

    std::string m_reply;
    int m_listener = -1;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_requests{0};
    std::thread m_accepting;
    std::mutex m_mutex;
    std::vector<int> m_connections;
    std::vector<std::thread> m_serving;
};

// Where the busy loops run. In this process's session they share its scheduling group (with
// the kernel's automatic grouping by session, one group's threads share one group's CPU time):
// the syncing process then competes for its own group's share with the loops inside it. Other
// work on a real machine is other programs, each in a session (and group) of its own, which is
// what ownSessions models.
enum class Placement { ThisSession, OwnSessions };

const char *placementName(Placement p)
{
    return p == Placement::ThisSession ? "in this session" : "each in a session of its own";
}

// Child processes that each keep a core busy until this goes away.
class BusyLoops
{
public:
    BusyLoops(int n, Placement placement)
    {
        for (int i = 0; i < n; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                if (placement == Placement::OwnSessions)
                    setsid();
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                for (unsigned long spins = 0;; ++spins)
                    asm volatile("" : "+r"(spins));
            }
            if (pid > 0)
                m_pids.push_back(pid);
        }
    }
    ~BusyLoops()
    {
        for (pid_t pid : m_pids)
            kill(pid, SIGKILL);
        for (pid_t pid : m_pids)
            waitpid(pid, nullptr, 0);
    }

private:
    std::vector<pid_t> m_pids;
};

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2);
}

qint64 monotonicNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

double threadCpuMs()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// The kernel's account of this thread (/proc/thread-self/schedstat): ms on a core, ms runnable
// but waiting for one.
std::pair<double, double> schedStat()
{
    std::pair<double, double> runWait{-1, -1};
    if (FILE *f = std::fopen("/proc/thread-self/schedstat", "r")) {
        unsigned long long run = 0, wait = 0;
        if (std::fscanf(f, "%llu %llu", &run, &wait) == 2)
            runWait = {run / 1e6, wait / 1e6};
        std::fclose(f);
    }
    return runWait;
}

// The interface thread's longest stretch without running its event loop, while it is started.
class StallWatch
{
public:
    StallWatch()
    {
        m_ticker.setInterval(5);
        m_ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        m_cpuAtTick = threadCpuMs();
        m_statAtTick = schedStat();
        m_sinceTick.start();
        m_ticker.start();
    }
    void stop() { m_ticker.stop(); }

    double longestMs = 0;
    double longestBusyMs = 0;         // the most CPU time the thread spent between two ticks
    std::pair<double, double> split;  // of the longest stretch: on a core, waiting for one
    qint64 longestEnd = 0;            // CLOCK_MONOTONIC, ns

private:
    void tick()
    {
        const double cpu = threadCpuMs();
        longestBusyMs = std::max(longestBusyMs, cpu - m_cpuAtTick);
        m_cpuAtTick = cpu;
        const double gap = m_sinceTick.nsecsElapsed() / 1e6;
        const auto stat = schedStat();
        const std::pair<double, double> s{stat.first - m_statAtTick.first, stat.second - m_statAtTick.second};
        m_statAtTick = stat;
        if (gap > longestMs) {
            longestMs = gap;
            split = s;
            longestEnd = monotonicNs();
        }
        m_sinceTick.restart();
    }

    QTimer m_ticker;
    QElapsedTimer m_sinceTick;
    double m_cpuAtTick = 0;
    std::pair<double, double> m_statAtTick{0, 0};
};

void removeDatabase(const QString &path)
{
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

// Count and sums of what a write left in the answer table and in the answer counts, to check
// that ours and the floor end in the same state.
const char *const kStateSql =
    "SELECT (SELECT count(*) || ',' || total(topic_id) || ',' || total(data_id) || ',' || total(result) || ',' || "
    "total(is_error) || ',' || total(chapter_id) || ',' || total(length(rand_map)) || ',' || total(length(uuid)) FROM "
    "app_user_result) || ';' || (SELECT count(*) || ',' || total(topic_id) || ',' || total(com) || ',' || total(wrong) "
    "FROM local_answer_counts)";

struct SyncRun
{
    bool ok = false;
    qint64 rows = 0;
    double totalMs = 0;
    double stallMs = 0;
    double busyMs = 0;
    double threadCpuMs = 0; // the interface thread's CPU time during the whole sync
    std::pair<double, double> split;
    qint64 stallEnd = 0;
    qint64 startedAt = 0; // CLOCK_MONOTONIC, ns
    double recordsMs = 0;      // until the records were applied
    double recordsStallMs = 0; // the interface thread's longest stretch without a turn meanwhile
    std::pair<double, double> recordsSplit; // of that stretch: on a core, waiting for one
    int recordsApplied = 0;
    std::string state; // kStateSql's answer right after the sync
};

// One sync into a new snapshot that holds no rows and a stored sync time, then the first change
// records after it.
SyncRun syncOnce(const Json &records)
{
    auto &provider = SnapshotDatabaseProvider::db();
    provider.quitDatabaseInstance();
    removeDatabase(provider.filePath());
    provider.database();
    Preferences::shared().setInt(provider.syncTimePrefsKey(), 1700000000000LL);

    SyncRun run;
    run.startedAt = monotonicNs();
    StallWatch watch;
    watch.start();
    QElapsedTimer total;
    const double cpuBefore = threadCpuMs();
    total.start();
    run.ok = QCoro::waitFor(SnapshotSync::init());
    run.totalMs = total.nsecsElapsed() / 1e6;
    run.threadCpuMs = threadCpuMs() - cpuBefore;
    watch.stop();
    run.stallMs = watch.longestMs;
    run.busyMs = watch.longestBusyMs;
    run.split = watch.split;
    run.stallEnd = watch.longestEnd;
    if (const auto state = provider.database().scalar(QString::fromLatin1(kStateSql)))
        run.state = state->toString().toStdString();

    QElapsedTimer t;
    StallWatch recordsWatch;
    recordsWatch.start();
    t.start();
    run.recordsApplied = QCoro::waitFor(provider.trackInBackground(records)).applied;
    run.recordsMs = t.nsecsElapsed() / 1e6;
    recordsWatch.stop();
    run.recordsStallMs = recordsWatch.longestMs;
    run.recordsSplit = recordsWatch.split;
    const auto count = provider.database().scalar(QStringLiteral("SELECT count(*) FROM app_user_result"));
    run.rows = count ? count->toLongLong() : -1;
    return run;
}

// The floor's rows: the pulled rows' values without the service's id, in their order.
using Value = std::variant<std::nullptr_t, long long, std::string>;
struct FloorRows
{
    std::vector<std::string> columns;
    std::vector<std::vector<Value>> rows;
};

FloorRows floorRows(int n)
{
    FloorRows out;
    const Json first = pulledRow(0);
    for (const auto &[key, value] : first.items())
        if (key != "id")
            out.columns.push_back(key);
    out.rows.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        std::vector<Value> values;
        const Json row = pulledRow(i);
        for (const auto &[key, value] : row.items()) {
            if (key == "id")
                continue;
            if (value.is_null())
                values.emplace_back(nullptr);
            else if (value.is_string())
                values.emplace_back(value.get<std::string>());
            else
                values.emplace_back(value.get<long long>());
        }
        out.rows.push_back(std::move(values));
    }
    return out;
}

bool sqlOk(sqlite3 *db, const std::string &sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK)
        return true;
    std::fprintf(stderr, "floor: %s: %s\n", sql.c_str(), error ? error : "?");
    sqlite3_free(error);
    return false;
}

// The ways the floor writes its rows. Each is plain SQLite C code: statements prepared once, the
// rows' values bound without a copy.
enum class FloorMethod {
    RowByRow,  // one INSERT of one row, stepped for each row
    MultiRow,  // INSERTs of many rows each (as many as the pull's writer puts in one statement)
    MaxRows,   // INSERTs of as many rows as SQLite takes parameters for
    Staging,   // the rows into a temporary table without indexes or triggers, then one INSERT ... SELECT
};
constexpr FloorMethod kFloorMethods[] = {FloorMethod::RowByRow, FloorMethod::MultiRow, FloorMethod::MaxRows,
                                         FloorMethod::Staging};

const char *floorMethodName(FloorMethod m)
{
    switch (m) {
    case FloorMethod::RowByRow:
        return "one row per INSERT";
    case FloorMethod::MultiRow:
        return "256 rows per INSERT";
    case FloorMethod::MaxRows:
        return "as many rows per INSERT as SQLite binds";
    case FloorMethod::Staging:
        return "a staging table, then INSERT ... SELECT";
    }
    return "?";
}

std::string insertSql(const std::string &table, const std::vector<std::string> &columns, int rows)
{
    std::string sql = "INSERT INTO " + table + " (", marks = "(";
    for (std::size_t c = 0; c < columns.size(); ++c) {
        sql += (c ? ", " : "") + columns[c];
        marks += c ? ", ?" : "?";
    }
    marks += ")";
    sql += ") VALUES ";
    for (int r = 0; r < rows; ++r)
        sql += (r ? ", " : "") + marks;
    return sql;
}

// Binds rows [first, first + n) as one statement's parameters and steps it.
bool stepRows(sqlite3_stmt *st, const FloorRows &data, std::size_t first, std::size_t n)
{
    int c = 1;
    for (std::size_t r = first; r < first + n; ++r) {
        for (const Value &v : data.rows[r]) {
            if (const auto *i = std::get_if<long long>(&v))
                sqlite3_bind_int64(st, c, *i);
            else if (const auto *s = std::get_if<std::string>(&v))
                sqlite3_bind_text(st, c, s->data(), int(s->size()), SQLITE_STATIC);
            else
                sqlite3_bind_null(st, c);
            ++c;
        }
    }
    const bool ok = sqlite3_step(st) == SQLITE_DONE;
    sqlite3_reset(st);
    return ok;
}

// Every row into the table, `perStatement` rows to a statement (the last one takes the rest).
bool insertRows(sqlite3 *db, const std::string &table, const FloorRows &data, std::size_t perStatement)
{
    sqlite3_stmt *full = nullptr, *tail = nullptr;
    const std::size_t n = data.rows.size(), rest = n % perStatement;
    bool ok = sqlite3_prepare_v2(db, insertSql(table, data.columns, int(perStatement)).c_str(), -1, &full, nullptr) ==
              SQLITE_OK;
    if (ok && rest)
        ok = sqlite3_prepare_v2(db, insertSql(table, data.columns, int(rest)).c_str(), -1, &tail, nullptr) == SQLITE_OK;
    std::size_t r = 0;
    for (; ok && r + perStatement <= n; r += perStatement)
        ok = stepRows(full, data, r, perStatement);
    if (ok && rest)
        ok = stepRows(tail, data, r, rest);
    if (!ok)
        std::fprintf(stderr, "floor: %s\n", sqlite3_errmsg(db));
    sqlite3_finalize(full);
    sqlite3_finalize(tail);
    return ok;
}

struct FloorRun
{
    double ms = -1; // -1 on failure
    std::string state;
};

// Plain SQLite C code writing the rows into a new file with the snapshot's schema (its indexes,
// and the answer counts with the triggers that keep them), with the settings of the pull's
// connection, in one transaction. Times BEGIN to the checkpoint after COMMIT.
FloorRun floorOnce(const QString &path, const FloorRows &data, FloorMethod method)
{
    removeDatabase(path);
    sqlite3 *db = nullptr;
    FloorRun run;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        return run;
    bool ok = true;
    for (const QString &sql : SnapshotSchema::createTableStatements() + SnapshotSchema::createIndexStatements() +
                                  SnapshotSchema::answerCountStatements())
        ok = ok && sqlOk(db, sql.toStdString());
    for (const QString &pragma : SnapshotDatabaseProvider::pullConnectionSettings())
        ok = ok && sqlOk(db, pragma.toStdString());
    const std::size_t maxRows =
        std::size_t(std::max(1, sqlite3_limit(db, SQLITE_LIMIT_VARIABLE_NUMBER, -1) / int(data.columns.size())));
    QElapsedTimer t;
    t.start();
    ok = ok && sqlOk(db, "BEGIN IMMEDIATE");
    switch (method) {
    case FloorMethod::RowByRow:
        ok = ok && insertRows(db, "app_user_result", data, 1);
        break;
    case FloorMethod::MultiRow:
        ok = ok && insertRows(db, "app_user_result", data, std::min<std::size_t>(256, maxRows));
        break;
    case FloorMethod::MaxRows:
        ok = ok && insertRows(db, "app_user_result", data, maxRows);
        break;
    case FloorMethod::Staging: {
        std::string columns;
        for (std::size_t c = 0; c < data.columns.size(); ++c)
            columns += (c ? ", " : "") + data.columns[c];
        ok = ok && sqlOk(db, "CREATE TEMP TABLE floor_staging (" + columns + ")");
        ok = ok && insertRows(db, "floor_staging", data, maxRows);
        ok = ok && sqlOk(db, "INSERT INTO app_user_result (" + columns + ") SELECT " + columns + " FROM floor_staging");
        ok = ok && sqlOk(db, "DROP TABLE floor_staging");
        break;
    }
    }
    ok = ok && sqlOk(db, "COMMIT");
    // The log copied back into the file, as the pull's writer does after its commit.
    ok = ok && sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) == SQLITE_OK;
    if (ok)
        run.ms = t.nsecsElapsed() / 1e6;
    sqlite3_stmt *st = nullptr;
    if (ok && sqlite3_prepare_v2(db, kStateSql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        run.state = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return run;
}

using benchsupport::median;

double maximum(const std::vector<double> &v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

// The longest stretch without a turn of the event loop while the interface thread has nothing to
// do for two seconds: what the machine alone costs it.
double idleStallMs()
{
    StallWatch watch;
    watch.start();
    QEventLoop loop;
    QTimer::singleShot(2000, &loop, &QEventLoop::quit);
    loop.exec();
    watch.stop();
    return watch.longestMs;
}

void printRun(const char *label, const SyncRun &r)
{
    std::printf("  %s: %s, %lld rows, end to end %.0f ms; interface thread blocked at most %.1f ms (%.1f on a core, "
                "%.1f waiting for one, %.1f asleep; most CPU between two turns %.1f ms; %.1f ms CPU in all); then 1,000 "
                "change records in %.1f ms, the interface thread blocked at most %.1f ms meanwhile (%.1f on a core, "
                "%.1f waiting for one; %d applied); load %s\n",
                label, r.ok ? "done" : "FAILED", (long long)r.rows, r.totalMs, r.stallMs, r.split.first, r.split.second,
                std::max(0.0, r.stallMs - r.split.first - r.split.second), r.busyMs, r.threadCpuMs, r.recordsMs,
                r.recordsStallMs, r.recordsSplit.first,
                r.recordsSplit.second, r.recordsApplied, qPrintable(loadAverage()));
    if (qEnvironmentVariableIsSet("BENCH_GAP_TRACE"))
        std::printf("    sync from %.3f s, longest gap %.3f s to %.3f s, change records from %.3f s (CLOCK_MONOTONIC), "
                    "interface thread %lld\n",
                    r.startedAt / 1e9, (r.stallEnd - qint64(r.stallMs * 1e6)) / 1e9, r.stallEnd / 1e9,
                    (r.startedAt + qint64(r.totalMs * 1e6)) / 1e9, (long long)gettid());
}

// The benchmark's user signed in, with the documents under root.
SnapshotDatabaseProvider &signIn(const QString &root)
{
    AppPaths::setRoot(root);
    Preferences::resetShared();
    auto &provider = SnapshotDatabaseProvider::db();
    provider.setUserIdResolver([]() -> std::optional<qint64> { return kUser; });
    provider.setBundleIdResolver([] { return QString::fromLatin1(kBundle); });
    return provider;
}

// A line of /proc/self/status in kB ("VmRSS", "VmHWM", "RssAnon"), -1 when it is not there.
long statusKb(const char *name)
{
    long kb = -1;
    if (FILE *f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        const std::size_t n = std::strlen(name);
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, name, n) == 0 && line[n] == ':') {
                kb = std::strtol(line + n + 1, nullptr, 10);
                break;
            }
        std::fclose(f);
    }
    return kb;
}

// The pull's own memory, in a process that holds nothing else: this program started again with
// --pull-memory, syncing from the parent's service (QUORVEL_SERVICE_URL) into a new snapshot
// with a stored sync time, the heap set up as the application's main sets it. Prints one line:
// the resident memory before the sync, the peak during it (the kernel's high-water mark, reset
// just before), and the peak of the anonymous part (the heap, sampled every 2 ms; the rest is
// the file's pages read through the memory map).
int measurePullMemory(int expectedRows)
{
    QTemporaryDir home;
    auto &provider = signIn(home.path());
    provider.database();
    Preferences::shared().setInt(provider.syncTimePrefsKey(), 1700000000000LL);

    const long before = statusKb("VmRSS");
    if (FILE *f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f); // the high-water mark starts again from what is resident now
        std::fclose(f);
    }
    std::atomic<bool> syncing{true};
    std::atomic<long> anonPeak{statusKb("RssAnon")};
    std::thread sampler([&] {
        while (syncing) {
            anonPeak = std::max(anonPeak.load(), statusKb("RssAnon"));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    const bool ok = QCoro::waitFor(SnapshotSync::init());
    const long peak = statusKb("VmHWM");
    syncing = false;
    sampler.join();
    const auto count = provider.database().scalar(QStringLiteral("SELECT count(*) FROM app_user_result"));
    const long long rows = count ? count->toLongLong() : -1;
    std::printf("pull_memory ok=%d rows=%lld before_kb=%ld peak_kb=%ld anon_peak_kb=%ld\n", ok && rows == expectedRows,
                rows, before, peak, anonPeak.load());
    provider.quitDatabaseInstance();
    return ok && rows == expectedRows ? 0 : 1;
}

struct PullMemory
{
    bool ok = false;
    double beforeMb = 0, peakMb = 0, anonPeakMb = 0;
};

// Runs measurePullMemory in a process of its own against this process's service.
PullMemory pullMemory(int rows)
{
    PullMemory out;
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--pull-memory"), QString::number(rows)});
    if (!child.waitForFinished(-1))
        return out;
    const QByteArray text = child.readAllStandardOutput();
    const qsizetype at = text.indexOf("pull_memory ");
    int ok = 0;
    long long got = 0;
    long before = 0, peak = 0, anon = 0;
    if (at >= 0 && std::sscanf(text.constData() + at, "pull_memory ok=%d rows=%lld before_kb=%ld peak_kb=%ld anon_peak_kb=%ld",
                               &ok, &got, &before, &peak, &anon) == 5) {
        out.ok = ok == 1 && child.exitCode() == 0;
        out.beforeMb = before / 1024.0;
        out.peakMb = peak / 1024.0;
        out.anonPeakMb = anon / 1024.0;
    }
    return out;
}

std::string replyText(int rowCount)
{
    Json rows = Json::array();
    for (int i = 0; i < rowCount; ++i)
        rows.push_back(pulledRow(i));
    return Json{{"code", 0}, {"msg", "ok"}, {"data", {{"update_data", {{"app_user_result", rows}}}, {"time", 1700000100000LL}}}}
        .dump();
}

// What one size measured.
struct SizeResult
{
    int rows = 0;
    double replyMb = 0;
    std::vector<double> oursMs;
    std::vector<std::vector<double>> floorMs; // by kFloorMethods
    std::size_t fastest = 0;                   // the floor: the method with the lowest median
    PullMemory memory;

    // Ours against the floor run by run: each of our runs beside the floor's run right after it,
    // so that the machine's speed drifting over the minutes of a size weighs on both alike.
    std::vector<double> pairedRatios() const
    {
        std::vector<double> out;
        const std::vector<double> &floor = floorMs[fastest];
        for (std::size_t i = 0; i < oursMs.size() && i < floor.size(); ++i)
            if (floor[i] > 0)
                out.push_back(oursMs[i] / floor[i]);
        return out;
    }
};

} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--pull-memory") == 0) {
            Heap::keepFreedMemory();
            QCoreApplication app(argc, argv);
            return measurePullMemory(std::atoi(argv[i + 1]));
        }

    QCoreApplication app(argc, argv);
    QList<int> sizes{100000, 400000};
    int runs = 5;
    int stride = 1;
    QList<int> busyCounts{2, 6};
    const QStringList args = app.arguments();
    const bool memoryOnly = args.contains(QStringLiteral("--memory-only"));
    const auto counts = [](const QString &list, int least) {
        QList<int> out;
        for (const QString &n : list.split(QLatin1Char(','), Qt::SkipEmptyParts))
            out << std::max(least, n.toInt());
        return out;
    };
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--rows"))
            sizes = counts(args[i + 1], 1);
        else if (args[i] == QLatin1String("--spread"))
            stride = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--busy"))
            busyCounts = counts(args[i + 1], 0);
    }
    if (sizes.isEmpty())
        sizes << 100000;

    QTemporaryDir home;
    auto &provider = signIn(home.path());
    const QString floorPath = home.filePath(QStringLiteral("floor.db"));
    const Json records = changeRecords(stride);

    bool allOk = true;
    std::vector<double> recordsMs, recordsStallMs, stallMs, cpuMs, turnMs;
    QStringList stallResults;
    std::vector<SizeResult> results;
    const auto check = [&](const SyncRun &r, int rowCount) {
        allOk = allOk && r.ok && r.rows == rowCount && r.recordsApplied == 1000;
        recordsMs.push_back(r.recordsMs);
        recordsStallMs.push_back(r.recordsStallMs);
    };

    for (int rowCount : sizes) {
        SizeResult result;
        result.rows = rowCount;
        result.floorMs.resize(std::size(kFloorMethods));
        std::string text = replyText(rowCount);
        result.replyMb = text.size() / 1e6;
        const FloorRows floor = floorRows(rowCount);

        ReplyServer server(text);
        const quint16 port = server.start();
        if (port == 0) {
            std::fprintf(stderr, "the local service could not listen\n");
            return 1;
        }
        qputenv("QUORVEL_SERVICE_URL", QByteArray("http://127.0.0.1:") + QByteArray::number(port));
        std::printf("incremental sync of %d rows (%.1f MB reply) through the service client; %d timed runs of each; "
                    "load %s\n",
                    rowCount, result.replyMb, runs, qPrintable(loadAverage()));

        // What the client's decoding costs, measured apart on this thread: the pull's decoding (each
        // row handed over as it completes, then dropped), and a whole tree of it by nlohmann's parser.
        {
            const QByteArray body = QByteArray::fromRawData(text.data(), qsizetype(text.size()));
            qint64 handed = 0;
            ReplyStream stream;
            stream.path = {"data", "update_data"};
            stream.element = [&](const std::string &, Json) { ++handed; };
            QElapsedTimer t;
            t.start();
            const ReplyDecoding::Decoded decoded = ReplyDecoding::decode("application/json", body, true, &stream);
            const double streamedMs = t.nsecsElapsed() / 1e6;
            t.restart();
            const bool whole = !Json::parse(body.constBegin(), body.constEnd(), nullptr, false).is_discarded();
            const double treeMs = t.nsecsElapsed() / 1e6;
            std::printf("  decoding the reply alone: %.0f ms as the pull decodes it (%lld rows handed over); a whole tree "
                        "of it by nlohmann's parser %.0f ms\n",
                        streamedMs, (long long)handed, treeMs);
            if (!decoded.reply || handed != rowCount || !whole)
                return 1;
        }

        result.memory = pullMemory(rowCount);
        allOk = allOk && result.memory.ok;
        std::printf("  the pull in a process of its own: resident %.1f MB before it, at most %.1f MB during it (%.1f MB "
                    "more; of it on the heap at most %.1f MB); the reply it read is %.1f MB\n",
                    result.memory.beforeMb, result.memory.peakMb, result.memory.peakMb - result.memory.beforeMb,
                    result.memory.anonPeakMb, result.replyMb);
        if (memoryOnly) {
            results.push_back(std::move(result));
            continue;
        }

        // Ours against every way of the floor, each run once untimed (warm against warm), then in turns.
        std::string expected;
        const auto floorRun = [&](std::size_t m) {
            const FloorRun f = floorOnce(floorPath, floor, kFloorMethods[m]);
            allOk = allOk && f.ms > 0 && f.state == expected;
            if (f.state != expected)
                std::fprintf(stderr, "floor (%s) ended in %s, ours in %s\n", floorMethodName(kFloorMethods[m]),
                             f.state.c_str(), expected.c_str());
            return f.ms;
        };
        const SyncRun warm = syncOnce(records);
        check(warm, rowCount);
        expected = warm.state;
        for (std::size_t m = 0; m < std::size(kFloorMethods); ++m)
            floorRun(m);
        for (int i = 0; i < runs; ++i) {
            const SyncRun r = syncOnce(records);
            check(r, rowCount);
            allOk = allOk && r.state == expected;
            printRun(qPrintable(QStringLiteral("run %1").arg(i + 1)), r);
            result.oursMs.push_back(r.totalMs);
            if (rowCount == sizes.first()) {
                stallMs.push_back(r.stallMs);
                cpuMs.push_back(r.threadCpuMs);
                turnMs.push_back(r.busyMs);
            }
            QStringList line;
            for (std::size_t m = 0; m < std::size(kFloorMethods); ++m) {
                const double ms = floorRun(m);
                result.floorMs[m].push_back(ms);
                line << QStringLiteral("%1 %2 ms").arg(QLatin1String(floorMethodName(kFloorMethods[m]))).arg(ms, 0, 'f', 0);
            }
            std::printf("  floor %d: %s\n", i + 1, qPrintable(line.join(QStringLiteral("; "))));
        }
        for (std::size_t m = 1; m < std::size(kFloorMethods); ++m)
            if (median(result.floorMs[m]) < median(result.floorMs[result.fastest]))
                result.fastest = m;
        const double ours = median(result.oursMs), best = median(result.floorMs[result.fastest]);
        std::printf("%d rows end to end: median %.0f ms, max %.0f ms; the floor (plain SQLite C code writing the same rows "
                    "into the same schema, with the same triggers and settings, ending in the same count and sums):\n",
                    rowCount, ours, maximum(result.oursMs));
        for (std::size_t m = 0; m < std::size(kFloorMethods); ++m)
            std::printf("    %s: median %.0f ms, max %.0f ms (ours %.2fx)%s\n", floorMethodName(kFloorMethods[m]),
                        median(result.floorMs[m]), maximum(result.floorMs[m]),
                        median(result.floorMs[m]) > 0 ? ours / median(result.floorMs[m]) : 0.0,
                        m == result.fastest ? ", the fastest: the floor" : "");
        const std::vector<double> paired = result.pairedRatios();
        std::printf("  ours against the floor run by run (each beside the floor's run after it): median %.2fx, max %.2fx "
                    "(goal <= 1.2); the medians' ratio %.2fx, the slowest of ours against the floor's median %.2fx\n",
                    median(paired), maximum(paired), best > 0 ? ours / best : 0.0,
                    best > 0 ? maximum(result.oursMs) / best : 0.0);

        if (rowCount == sizes.first()) {
            std::printf("interface thread's longest stall beside the sync alone: median %.1f ms, max %.1f ms (goal < 50 "
                        "ms); its CPU during the sync: median %.1f ms in all, at most %.1f ms between two turns\n",
                        median(stallMs), maximum(stallMs), median(cpuMs), maximum(turnMs));
            for (const Placement placement : {Placement::ThisSession, Placement::OwnSessions}) {
                for (int busy : busyCounts) {
                    std::vector<double> busyStalls, busySync, busyRecords, busyRecordStalls, busyWait;
                    double idleStall = 0;
                    const QString label =
                        QStringLiteral("%1 busy loops %2").arg(busy).arg(QLatin1String(placementName(placement)));
                    {
                        BusyLoops loops(busy, placement);
                        idleStall = idleStallMs();
                        std::printf("  %s, the interface thread idle for 2 s: blocked at most %.1f ms\n",
                                    qPrintable(label), idleStall);
                        for (int i = 0; i < runs; ++i) {
                            const SyncRun r = syncOnce(records);
                            check(r, rowCount);
                            printRun(qPrintable(QStringLiteral("%1, run %2").arg(label).arg(i + 1)), r);
                            busyStalls.push_back(r.stallMs);
                            busySync.push_back(r.totalMs);
                            busyRecords.push_back(r.recordsMs);
                            busyRecordStalls.push_back(r.recordsStallMs);
                            busyWait.push_back(r.split.second);
                        }
                    }
                    std::printf("with %s: longest stall median %.1f ms, max %.1f ms (goal < 50 ms; idle loop %.1f ms; of "
                                "the longest, waiting for a core: median %.1f ms); end to end median %.0f ms; 1,000 change "
                                "records median %.1f ms, max %.1f ms, the interface thread blocked meanwhile at most %.1f "
                                "ms\n",
                                qPrintable(label), median(busyStalls), maximum(busyStalls), idleStall, median(busyWait),
                                median(busySync), median(busyRecords), maximum(busyRecords), maximum(busyRecordStalls));
                    stallResults << QStringLiteral("stall_busy%1%2_max_ms=%3")
                                        .arg(busy)
                                        .arg(QLatin1String(placement == Placement::OwnSessions ? "_own" : ""))
                                        .arg(maximum(busyStalls), 0, 'f', 1);
                }
            }
        }
        allOk = allOk && server.requests() > 0;
        results.push_back(std::move(result));
    }

    const int slowRecords =
        int(std::count_if(recordsStallMs.begin(), recordsStallMs.end(), [](double ms) { return ms >= 50; }));
    std::printf("the first 1,000 change records after each sync, applied in the background: the interface thread "
                "blocked meanwhile at most median %.1f ms, max %.1f ms, %d of %d at 50 ms or more (goal < 50 ms "
                "always); the records took median %.1f ms, max %.1f ms\n",
                median(recordsStallMs), maximum(recordsStallMs), slowRecords, int(recordsStallMs.size()),
                median(recordsMs), maximum(recordsMs));

    QStringList summary;
    for (const SizeResult &r : results) {
        if (memoryOnly) {
            std::printf("SUMMARY %d rows: the pull's peak resident memory %.1f MB beside a %.1f MB reply\n", r.rows,
                        r.memory.peakMb, r.replyMb);
            continue;
        }
        const double ours = median(r.oursMs), best = median(r.floorMs[r.fastest]);
        const double paired = median(r.pairedRatios());
        std::printf("SUMMARY %d rows: ours %.0f ms, the floor (%s) %.0f ms: run by run %.2fx, the medians %.2fx (goal "
                    "<= 1.2); the pull's peak resident memory %.1f MB beside a %.1f MB reply\n",
                    r.rows, ours, floorMethodName(kFloorMethods[r.fastest]), best, paired,
                    best > 0 ? ours / best : 0.0, r.memory.peakMb, r.replyMb);
        summary << QStringLiteral("ours_ms_%1=%2 floor_ms_%1=%3 ratio_%1=%4 medians_ratio_%1=%5 pull_peak_mb_%1=%6")
                       .arg(r.rows)
                       .arg(ours, 0, 'f', 0)
                       .arg(best, 0, 'f', 0)
                       .arg(paired, 0, 'f', 2)
                       .arg(best > 0 ? ours / best : 0.0, 0, 'f', 2)
                       .arg(r.memory.peakMb, 0, 'f', 1);
    }
    for (std::size_t i = 1; i < results.size(); ++i) {
        const SizeResult &a = results[i - 1], &b = results[i];
        const double oursGrowth = median(b.oursMs) / std::max(1.0, median(a.oursMs));
        const double floorGrowth = median(b.floorMs[b.fastest]) / std::max(1.0, median(a.floorMs[a.fastest]));
        if (memoryOnly) {
            std::printf("SUMMARY from %d to %d rows: the pull's peak resident memory grows %.1f MB (goal < 100 MB)\n",
                        a.rows, b.rows, b.memory.peakMb - a.memory.peakMb);
            summary << QStringLiteral("pull_peak_growth_mb=%1").arg(b.memory.peakMb - a.memory.peakMb, 0, 'f', 1);
            continue;
        }
        // The floor's fastest way may differ from one size to the next: each way's own growth
        // beside it, and ours against the floor run by run at each size, whose change is ours'
        // growth over the floor's.
        QStringList ways;
        for (std::size_t m = 0; m < std::size(kFloorMethods); ++m)
            ways << QStringLiteral("%1 %2x")
                        .arg(QLatin1String(floorMethodName(kFloorMethods[m])))
                        .arg(median(b.floorMs[m]) / std::max(1.0, median(a.floorMs[m])), 0, 'f', 2);
        const double pairedA = median(a.pairedRatios()), pairedB = median(b.pairedRatios());
        std::printf("SUMMARY from %d to %d rows (%.1fx the rows): ours grows %.2fx, the floor %.2fx (each way: %s); "
                    "ours against the floor run by run goes from %.2fx to %.2fx (goal: ours grows no faster than "
                    "the floor, so this does not rise); the pull's peak resident memory grows %.1f MB (goal < 100 MB)\n",
                    a.rows, b.rows, double(b.rows) / a.rows, oursGrowth, floorGrowth,
                    qPrintable(ways.join(QStringLiteral(", "))), pairedA, pairedB, b.memory.peakMb - a.memory.peakMb);
        summary << QStringLiteral("growth_%1_%2=%3/%4 paired_%1_%2=%5/%6 pull_peak_growth_mb=%7")
                       .arg(a.rows)
                       .arg(b.rows)
                       .arg(oursGrowth, 0, 'f', 2)
                       .arg(floorGrowth, 0, 'f', 2)
                       .arg(pairedA, 0, 'f', 2)
                       .arg(pairedB, 0, 'f', 2)
                       .arg(b.memory.peakMb - a.memory.peakMb, 0, 'f', 1);
    }
    std::printf("RESULT %s ui_cpu_ms=%.1f stall_max_ms=%.1f %s records_stall_max_ms=%.1f records_max_ms=%.1f load=%s\n",
                qPrintable(summary.join(QLatin1Char(' '))), median(cpuMs), maximum(stallMs),
                qPrintable(stallResults.join(QLatin1Char(' '))), maximum(recordsStallMs), maximum(recordsMs),
                qPrintable(loadAverage().replace(QLatin1Char(' '), QLatin1Char('/'))));
    if (!allOk)
        std::fprintf(stderr, "a sync, a floor write, the pull's measure or the change records did not complete as "
                             "expected\n");
    return allOk ? 0 : 1;
}
