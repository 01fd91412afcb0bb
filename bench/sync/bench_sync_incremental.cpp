// Incremental sync of 100,000 pulled answer rows (a reply of about 48 MB) end to end, the way the
// application runs it: the reply comes from a local HTTP service through the service client
// (which decodes it), then the rows are upserted into the snapshot. Prints the time end to end
// (goal under 1 s) with its ratio to the goal, the longest stretch the interface thread went
// without running its event loop (a 5 ms timer ticks during the sync; goal under 50 ms), split by
// the kernel's account into time on a core, time runnable but kept off a core, and time asleep, and the
// floor: the sqlite3 shell inserting the same rows into an empty answer table with the snapshot's
// schema, with the ratio of end to end to it.
#include "core/net/webapi.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "progress/snapshot/snapshot_database_provider.h"
#include "progress/snapshot/snapshot_schema.h"
#include "progress/sync/snapshot_sync.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QSemaphore>
#include <QThread>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <unistd.h>
#include <utility>

namespace {

constexpr qint64 kUser = 7;
const char *kBundle = "com.example.bundle";
constexpr int kRows = 100000;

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

// The service's side on a thread of its own, so serving the reply costs the interface thread
// nothing: every check_update request gets the same JSON body.
class ReplyServer : public QThread
{
public:
    explicit ReplyServer(QByteArray body) : m_body(std::move(body)) {}
    ~ReplyServer() override
    {
        quit();
        wait();
    }
    // The port once listening, 0 when the server could not listen.
    quint16 startAndWait()
    {
        start();
        m_ready.acquire();
        return m_port;
    }
    int requests() const { return m_requests.loadRelaxed(); }

protected:
    void run() override
    {
        QHttpServer server;
        server.route(QStringLiteral("/api/qmr_user_snapshot/check_update"), [this](const QHttpServerRequest &) {
            m_requests.fetchAndAddRelaxed(1);
            return QHttpServerResponse(QByteArrayLiteral("application/json"), m_body);
        });
        m_port = quint16(server.listen(QHostAddress::LocalHost, 0));
        m_ready.release();
        if (m_port != 0)
            exec();
    }

private:
    QByteArray m_body;
    quint16 m_port = 0;
    QSemaphore m_ready;
    QAtomicInt m_requests;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    AppPaths::setRoot(home.path());
    Preferences::resetShared();
    auto &provider = SnapshotDatabaseProvider::db();
    provider.setUserIdResolver([]() -> std::optional<qint64> { return kUser; });
    provider.setBundleIdResolver([] { return QString::fromLatin1(kBundle); });
    provider.database();
    Preferences::shared().setInt(provider.syncTimePrefsKey(), 1700000000000LL);

    Json rows = Json::array();
    for (int i = 0; i < kRows; ++i)
        rows.push_back(pulledRow(i));
    const std::string text =
        Json{{"code", 0}, {"msg", "ok"}, {"data", {{"update_data", {{"app_user_result", rows}}}, {"time", 1700000100000LL}}}}
            .dump();
    rows = Json();

    ReplyServer server(QByteArray::fromStdString(text));
    const quint16 port = server.startAndWait();
    if (port == 0) {
        std::fprintf(stderr, "the local service could not listen\n");
        return 1;
    }
    qputenv("QUORVEL_SERVICE_URL", QByteArray("http://127.0.0.1:") + QByteArray::number(port));

    // What the client's decoding costs, measured apart on this thread before the sync.
    double parseMs = 0;
    {
        QElapsedTimer t;
        t.start();
        const auto parsed = json::parse(QByteArray::fromStdString(text));
        parseMs = t.nsecsElapsed() / 1e6;
        if (!parsed)
            return 1;
    }

    // The interface thread's longest stretch without running its event loop.
    QElapsedTimer sinceTick;
    double longestGapMs = 0;
    qint64 longestGapEnd = 0; // CLOCK_MONOTONIC, ns (perf record -k CLOCK_MONOTONIC reads the same clock)
    QTimer ticker;
    ticker.setInterval(5);
    // The same stretches counted in the thread's own CPU time: the work the sync does on the
    // interface thread, apart from the time a busy machine keeps the thread waiting for a core.
    const auto threadCpuMs = [] {
        timespec ts;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
    };
    double cpuAtTick = threadCpuMs();
    double longestBusyMs = 0;
    // The kernel's account of this thread (/proc/thread-self/schedstat: ns on a core, ns runnable
    // but waiting for one): splits the longest stretch into running, waiting for a core, and
    // asleep (blocked in the program, e.g. on a lock or a read).
    const auto schedStat = [] {
        std::pair<double, double> runWait{-1, -1};
        if (FILE *f = std::fopen("/proc/thread-self/schedstat", "r")) {
            unsigned long long run = 0, wait = 0;
            if (std::fscanf(f, "%llu %llu", &run, &wait) == 2)
                runWait = {run / 1e6, wait / 1e6};
            std::fclose(f);
        }
        return runWait;
    };
    auto statAtTick = schedStat();
    std::pair<double, double> longestGapSplit{0, 0};
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const double cpu = threadCpuMs();
        longestBusyMs = std::max(longestBusyMs, cpu - cpuAtTick);
        cpuAtTick = cpu;
        const double gap = sinceTick.nsecsElapsed() / 1e6;
        const auto stat = schedStat();
        const std::pair<double, double> split{stat.first - statAtTick.first, stat.second - statAtTick.second};
        statAtTick = stat;
        if (gap > longestGapMs) {
            longestGapMs = gap;
            longestGapSplit = split;
            timespec ts;
            clock_gettime(CLOCK_MONOTONIC, &ts);
            longestGapEnd = qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
        }
        sinceTick.restart();
    });
    sinceTick.start();
    ticker.start();

    QElapsedTimer total;
    total.start();
    const bool ok = QCoro::waitFor(SnapshotSync::init());
    const double totalMs = total.nsecsElapsed() / 1e6;
    ticker.stop();
    const auto count = provider.database().scalar(QStringLiteral("SELECT count(*) FROM app_user_result"));

    std::printf("incremental sync of %d rows (%.1f MB reply) through the service client: %s; rows now %lld, "
                "%d request(s)\n",
                kRows, text.size() / 1e6, ok ? "done" : "FAILED", count ? count->toLongLong() : -1LL,
                server.requests());
    std::printf("  end to end %.0f ms (goal < 1000 ms, ratio %.2f)\n", totalMs, totalMs / 1000.0);
    std::printf("  interface thread blocked at most %.1f ms (goal < 50 ms, ratio %.2f)\n", longestGapMs,
                longestGapMs / 50.0);
    std::printf("  of that, the most CPU time the interface thread spent between two turns of its event loop: "
                "%.1f ms (the rest of a stretch is waiting for a core)\n",
                longestBusyMs);
    if (statAtTick.first >= 0)
        std::printf("  the longest stretch: %.1f ms on a core, %.1f ms runnable but waiting for one, %.1f ms asleep\n",
                    longestGapSplit.first, longestGapSplit.second,
                    std::max(0.0, longestGapMs - longestGapSplit.first - longestGapSplit.second));
    if (qEnvironmentVariableIsSet("BENCH_GAP_TRACE"))
        std::printf("  longest gap: %.3f s to %.3f s (CLOCK_MONOTONIC), main thread %lld\n",
                    (longestGapEnd - qint64(longestGapMs * 1e6)) / 1e9, longestGapEnd / 1e9, (long long)gettid());
    std::printf("  decoding the reply alone, measured apart (in the sync a worker does it while the rows are written): %.0f ms\n", parseMs);

    // The floor: the sqlite3 shell inserting the same rows, with the same columns and values,
    // into an answer table with the snapshot's schema and no rows, with the settings of the
    // pull's connection. The rows come from a staging file made beforehand; only the INSERT and
    // its COMMIT are timed (the shell's own timer), not the shell's start.
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    double floorMs = -1;
    if (!shell.isEmpty()) {
        const QString staging = home.filePath(QStringLiteral("staging.db"));
        const QString target = home.filePath(QStringLiteral("floor.db"));
        QStringList columns;
        {
            SqliteDatabase schema(target);
            for (const QString &sql : SnapshotSchema::createTableStatements())
                schema.exec(sql);
            for (const QString &sql : SnapshotSchema::createIndexStatements())
                schema.exec(sql);
            const Json first = pulledRow(0);
            for (const auto &[key, value] : first.items())
                if (key != "id")
                    columns << QString::fromStdString(key);
            SqliteDatabase stage(staging);
            stage.exec(QStringLiteral("CREATE TABLE t (%1)").arg(columns.join(QStringLiteral(", "))));
            SqliteTransaction tx(stage);
            QStringList marks;
            for (int c = 0; c < columns.size(); ++c)
                marks << QStringLiteral("?");
            SqliteStatement insert = stage.prepare(QStringLiteral("INSERT INTO t VALUES (%1)").arg(marks.join(',')));
            for (int i = 0; i < kRows; ++i) {
                insert.reset();
                int c = 1;
                const Json row = pulledRow(i);
                for (const auto &[key, value] : row.items()) {
                    if (key == "id")
                        continue;
                    if (value.is_null())
                        insert.bindNull(c++);
                    else if (value.is_string())
                        insert.bind(c++, QString::fromStdString(value.get<std::string>()));
                    else
                        insert.bind(c++, std::int64_t(value.get<long long>()));
                }
                insert.run();
            }
            tx.commit();
        }
        const QString list = columns.join(QStringLiteral(", "));
        QProcess p;
        p.start(shell, {target});
        p.waitForStarted();
        p.write(QStringLiteral("PRAGMA journal_mode=WAL;\nPRAGMA synchronous=NORMAL;\nPRAGMA temp_store=MEMORY;\n"
                               "PRAGMA cache_size=-65536;\nATTACH '%1' AS s;\n.timer on\nBEGIN IMMEDIATE;\n"
                               "INSERT INTO app_user_result (%2) SELECT %2 FROM s.t;\nCOMMIT;\n.timer off\n"
                               "SELECT 'rows', count(*) FROM app_user_result;\n")
                    .arg(staging, list)
                    .toUtf8());
        p.closeWriteChannel();
        p.waitForFinished(-1);
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        // "Run Time: real 0.712 user ... sys ..." after each timed statement.
        static const QRegularExpression runTime(QStringLiteral("Run Time: real ([0-9.]+)"));
        double seconds = 0;
        for (auto m = runTime.globalMatch(out); m.hasNext();)
            seconds += m.next().captured(1).toDouble();
        if (out.contains(QStringLiteral("rows|%1").arg(kRows)))
            floorMs = seconds * 1000;
        else
            std::fprintf(stderr, "the sqlite3 shell did not insert the rows:\n%s\n%s\n", qPrintable(out),
                         p.readAllStandardError().constData());
    }
    std::printf("RESULT end_to_end_ms=%.0f stall_ms=%.1f busy_ms=%.1f stall_on_core_ms=%.1f stall_waiting_ms=%.1f "
                "floor_ms=%.0f ratio_to_floor=%.2f\n",
                totalMs, longestGapMs, longestBusyMs, longestGapSplit.first, longestGapSplit.second, floorMs,
                floorMs > 0 ? totalMs / floorMs : 0.0);
    if (floorMs > 0)
        std::printf("  floor: the sqlite3 shell inserting the same %d rows into an empty answer table with its indexes: "
                    "%.0f ms; end to end is %.2fx the floor\n",
                    kRows, floorMs, totalMs / floorMs);
    else
        std::printf("  floor: the sqlite3 shell is not available\n");
    return ok ? 0 : 1;
}
