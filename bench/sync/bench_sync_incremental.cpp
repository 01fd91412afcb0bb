// Incremental sync of 100,000 pulled answer rows (a reply of about 48 MB) end to end, the way the
// application runs it: the reply comes from a local HTTP service through the service client
// (which decodes it), then the rows are upserted into the snapshot. Prints the time end to end
// (goal under 1 s) with its ratio to the goal, the longest stretch the interface thread went
// without running its event loop (a 5 ms timer ticks during the sync; goal under 50 ms), and the
// sqlite3 shell importing the same rows as a CSV for comparison.
#include "core/net/webapi.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "progress/snapshot/snapshot_database_provider.h"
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
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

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
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGapMs = std::max(longestGapMs, sinceTick.nsecsElapsed() / 1e6);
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
    std::printf("  decoding the reply alone (on a worker during the sync): %.0f ms\n", parseMs);

    // The sqlite3 shell importing the same rows (CSV) into the same table, for comparison.
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (!shell.isEmpty()) {
        QFile csv(home.filePath(QStringLiteral("rows.csv")));
        if (csv.open(QIODevice::WriteOnly)) {
            for (int i = 0; i < kRows; ++i)
                csv.write(QStringLiteral("run-%1,%2,2,%3,%4,%5,%6,A\\,C,5\n")
                              .arg(i / 50).arg(kUser).arg(10 + i % 30).arg(100000 + i).arg(600000 + i).arg(i % 4)
                              .toUtf8()
                              .replace("A\\,C", "\"A,C\""));
            csv.close();
            QFile::copy(provider.filePath(), home.filePath(QStringLiteral("shell.db")));
            QProcess p;
            QElapsedTimer t;
            t.start();
            p.start(shell, {home.filePath(QStringLiteral("shell.db"))});
            p.waitForStarted();
            p.write(QStringLiteral("CREATE TEMP TABLE t(uuid,user_id,paper_type,chapter_id,topic_id,data_id,type,checked,category_id);\n"
                                   ".mode csv\n.import %1 t\n"
                                   "INSERT INTO app_user_result (uuid,user_id,paper_type,chapter_id,topic_id,data_id,type,checked,"
                                   "category_id,bundle_id,created_at,updated_at) SELECT *, 'b', '2024-03-08 09:00:00',"
                                   " '2024-03-08 09:00:00' FROM t;\n")
                        .arg(csv.fileName())
                        .toUtf8());
            p.closeWriteChannel();
            p.waitForFinished(-1);
            const double shellMs = t.nsecsElapsed() / 1e6;
            std::printf("sqlite3 shell: %d rows imported and inserted in %.0f ms; ratio %.2f\n", kRows, shellMs,
                        shellMs > 0 ? totalMs / shellMs : 0.0);
        }
    }
    return ok ? 0 : 1;
}
