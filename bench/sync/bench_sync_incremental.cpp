// Incremental sync of 100,000 pulled answer rows (a reply of about 48 MB) end to end, the way the
// application runs it: the reply comes from a local HTTP service through the service client
// (which decodes it), then the rows are upserted into the snapshot. Next to it, in the same run,
// the floor: plain SQLite C code inserting the same rows into an empty answer table with the
// snapshot's schema (its indexes, and the answer counts with the triggers that keep them), on a
// connection with the pull's settings, one prepared statement stepped row by row in one
// transaction, then the log copied back into the file as the pull's writer does. Both are run
// once untimed (warm against warm), then several times each, taking turns; the medians and their
// ratio are printed, and beside them the floor without the answer counts' triggers.
//
// Each sync is watched from the interface thread: the longest stretch it went without running
// its event loop (a 5 ms timer ticks during the sync; goal under 50 ms), split by the kernel's
// account into time on a core, time runnable but kept off a core, and time asleep. Right after
// each sync, 1,000 change records are applied as the sign-in's sync applies the records still
// queued after a big pull: in the background, the interface thread watched as during the sync
// (goal: never 50 ms without a turn of its event loop). The syncs are then run again with busy
// loops beside them (child processes spinning on a core each; by default 2, then 6), first in
// this process's session, then each in a session of its own (see Placement).
//
//   bench_sync_incremental [--rows N] [--runs R] [--busy 2,6] [--spread STRIDE]
#include "core/net/webapi.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "progress/snapshot/snapshot_database_provider.h"
#include "progress/snapshot/snapshot_schema.h"
#include "progress/sync/snapshot_sync.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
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

// Plain SQLite C code inserting the rows into a new file with the snapshot's schema (its indexes,
// and with `counts` the answer counts with the triggers that keep them), with the settings of the
// pull's connection. Times BEGIN to the checkpoint after COMMIT; -1 on failure.
double floorOnce(const QString &path, const FloorRows &data, bool counts = true)
{
    removeDatabase(path);
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        return -1;
    double ms = -1;
    sqlite3_stmt *st = nullptr;
    bool ok = true;
    for (const QString &sql : SnapshotSchema::createTableStatements() + SnapshotSchema::createIndexStatements() +
                                  (counts ? SnapshotSchema::answerCountStatements() : QStringList()))
        ok = ok && sqlOk(db, sql.toStdString());
    for (const QString &pragma : SnapshotDatabaseProvider::pullConnectionSettings())
        ok = ok && sqlOk(db, pragma.toStdString());
    std::string sql = "INSERT INTO app_user_result (", marks;
    for (std::size_t c = 0; c < data.columns.size(); ++c) {
        sql += (c ? ", " : "") + data.columns[c];
        marks += c ? ", ?" : "?";
    }
    sql += ") VALUES (" + marks + ")";
    QElapsedTimer t;
    t.start();
    ok = ok && sqlOk(db, "BEGIN IMMEDIATE");
    ok = ok && sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK;
    for (std::size_t r = 0; ok && r < data.rows.size(); ++r) {
        int c = 1;
        for (const Value &v : data.rows[r]) {
            if (const auto *n = std::get_if<long long>(&v))
                sqlite3_bind_int64(st, c, *n);
            else if (const auto *s = std::get_if<std::string>(&v))
                sqlite3_bind_text(st, c, s->data(), int(s->size()), SQLITE_STATIC);
            else
                sqlite3_bind_null(st, c);
            ++c;
        }
        ok = sqlite3_step(st) == SQLITE_DONE;
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    ok = ok && sqlOk(db, "COMMIT");
    // The log copied back into the file, as the pull's writer does after its commit.
    ok = ok && sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) == SQLITE_OK;
    if (ok)
        ms = t.nsecsElapsed() / 1e6;
    sqlite3_close(db);
    return ms;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int rowCount = 100000;
    int runs = 5;
    int stride = 1;
    QList<int> busyCounts{2, 6};
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--rows"))
            rowCount = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--spread"))
            stride = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--busy")) {
            busyCounts.clear();
            for (const QString &n : args[i + 1].split(QLatin1Char(','), Qt::SkipEmptyParts))
                busyCounts << std::max(0, n.toInt());
        }
    }

    QTemporaryDir home;
    AppPaths::setRoot(home.path());
    Preferences::resetShared();
    auto &provider = SnapshotDatabaseProvider::db();
    provider.setUserIdResolver([]() -> std::optional<qint64> { return kUser; });
    provider.setBundleIdResolver([] { return QString::fromLatin1(kBundle); });

    Json rows = Json::array();
    for (int i = 0; i < rowCount; ++i)
        rows.push_back(pulledRow(i));
    const std::string text =
        Json{{"code", 0}, {"msg", "ok"}, {"data", {{"update_data", {{"app_user_result", rows}}}, {"time", 1700000100000LL}}}}
            .dump();
    rows = Json();
    const Json records = changeRecords(stride);
    const FloorRows floor = floorRows(rowCount);
    const QString floorPath = home.filePath(QStringLiteral("floor.db"));

    ReplyServer server(text);
    const quint16 port = server.start();
    if (port == 0) {
        std::fprintf(stderr, "the local service could not listen\n");
        return 1;
    }
    qputenv("QUORVEL_SERVICE_URL", QByteArray("http://127.0.0.1:") + QByteArray::number(port));

    std::printf("incremental sync of %d rows (%.1f MB reply) through the service client; %d timed runs of each; "
                "load %s\n",
                rowCount, text.size() / 1e6, runs, qPrintable(loadAverage()));

    // What the client's decoding costs, measured apart on this thread.
    {
        QElapsedTimer t;
        t.start();
        const auto parsed = json::parse(QByteArray::fromRawData(text.data(), qsizetype(text.size())));
        std::printf("  decoding the reply alone: %.0f ms\n", t.nsecsElapsed() / 1e6);
        if (!parsed)
            return 1;
    }

    bool allOk = true;
    std::vector<double> recordsMs, recordsStallMs;
    const auto check = [&](const SyncRun &r) {
        allOk = allOk && r.ok && r.rows == rowCount && r.recordsApplied == 1000;
        recordsMs.push_back(r.recordsMs);
        recordsStallMs.push_back(r.recordsStallMs);
    };
    // Warm-up, not timed.
    check(syncOnce(records));
    const double floorWarm = floorOnce(floorPath, floor);
    allOk = allOk && floorWarm > 0;

    std::vector<double> syncMs, floorMs, plainMs, stallMs, cpuMs, turnMs;
    for (int i = 0; i < runs; ++i) {
        const SyncRun r = syncOnce(records);
        check(r);
        printRun(qPrintable(QStringLiteral("run %1").arg(i + 1)), r);
        syncMs.push_back(r.totalMs);
        stallMs.push_back(r.stallMs);
        cpuMs.push_back(r.threadCpuMs);
        turnMs.push_back(r.busyMs);
        const double f = floorOnce(floorPath, floor);
        allOk = allOk && f > 0;
        // The same without the counts' triggers: with them, each row's statement also keeps a
        // statement journal (the trigger might fail after the row is written), which the pull's
        // writer pays once per statement of many rows.
        const double plain = floorOnce(floorPath, floor, false);
        allOk = allOk && plain > 0;
        std::printf("  floor %d: %.0f ms (without the answer counts' triggers %.0f ms)\n", i + 1, f, plain);
        floorMs.push_back(f);
        plainMs.push_back(plain);
    }
    const double syncMedian = median(syncMs), floorMedian = median(floorMs);
    std::printf("end to end: median %.0f ms; floor (plain SQLite C code inserting the same %d rows with the pull's "
                "settings): median %.0f ms; ratio %.2f (goal <= 1.5)\n",
                syncMedian, rowCount, floorMedian, floorMedian > 0 ? syncMedian / floorMedian : 0.0);
    std::printf("  the floor without the answer counts' triggers: median %.0f ms; ratio %.2f\n", median(plainMs),
                median(plainMs) > 0 ? syncMedian / median(plainMs) : 0.0);
    std::printf("interface thread's longest stall beside the sync alone: median %.1f ms, max %.1f ms (goal < 50 ms); "
                "its CPU during the sync: median %.1f ms in all, at most %.1f ms between two turns\n",
                median(stallMs), maximum(stallMs), median(cpuMs), maximum(turnMs));

    QStringList stallResults;
    for (const Placement placement : {Placement::ThisSession, Placement::OwnSessions}) {
        for (int busy : busyCounts) {
            std::vector<double> busyStalls, busySync, busyRecords, busyRecordStalls, busyWait;
            double idleStall = 0;
            const QString label = QStringLiteral("%1 busy loops %2").arg(busy).arg(QLatin1String(placementName(placement)));
            {
                BusyLoops loops(busy, placement);
                idleStall = idleStallMs();
                std::printf("  %s, the interface thread idle for 2 s: blocked at most %.1f ms\n", qPrintable(label),
                            idleStall);
                for (int i = 0; i < runs; ++i) {
                    const SyncRun r = syncOnce(records);
                    check(r);
                    printRun(qPrintable(QStringLiteral("%1, run %2").arg(label).arg(i + 1)), r);
                    busyStalls.push_back(r.stallMs);
                    busySync.push_back(r.totalMs);
                    busyRecords.push_back(r.recordsMs);
                    busyRecordStalls.push_back(r.recordsStallMs);
                    busyWait.push_back(r.split.second);
                }
            }
            std::printf("with %s: longest stall median %.1f ms, max %.1f ms (goal < 50 ms; idle loop %.1f ms; of the "
                        "longest, waiting for a core: median %.1f ms); end to end median %.0f ms; 1,000 change records "
                        "median %.1f ms, max %.1f ms, the interface thread blocked meanwhile at most %.1f ms\n",
                        qPrintable(label), median(busyStalls), maximum(busyStalls), idleStall, median(busyWait),
                        median(busySync), median(busyRecords), maximum(busyRecords), maximum(busyRecordStalls));
            stallResults << QStringLiteral("stall_busy%1%2_max_ms=%3")
                                .arg(busy)
                                .arg(QLatin1String(placement == Placement::OwnSessions ? "_own" : ""))
                                .arg(maximum(busyStalls), 0, 'f', 1);
        }
    }
    const int slowRecords =
        int(std::count_if(recordsStallMs.begin(), recordsStallMs.end(), [](double ms) { return ms >= 50; }));
    std::printf("the first 1,000 change records after each sync, applied in the background: the interface thread "
                "blocked meanwhile at most median %.1f ms, max %.1f ms, %d of %d at 50 ms or more (goal < 50 ms "
                "always); the records took median %.1f ms, max %.1f ms\n",
                median(recordsStallMs), maximum(recordsStallMs), slowRecords, int(recordsStallMs.size()),
                median(recordsMs), maximum(recordsMs));
    std::printf("RESULT end_to_end_ms=%.0f floor_ms=%.0f ratio_to_floor=%.2f ui_cpu_ms=%.1f stall_max_ms=%.1f %s "
                "records_stall_max_ms=%.1f records_max_ms=%.1f load=%s\n",
                syncMedian, floorMedian, floorMedian > 0 ? syncMedian / floorMedian : 0.0, median(cpuMs), maximum(stallMs),
                qPrintable(stallResults.join(QLatin1Char(' '))), maximum(recordsStallMs), maximum(recordsMs),
                qPrintable(loadAverage().replace(QLatin1Char(' '), QLatin1Char('/'))));
    if (!allOk)
        std::fprintf(stderr, "a sync, a floor insert or the change records did not complete as expected\n");
    return allOk && server.requests() > 0 ? 0 : 1;
}
