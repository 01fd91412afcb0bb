// Queues answers and flushes the outbox against the local service, printing "A <data id>" before
// a record is queued and "Q <data id>" once it is (it is on disk and in the snapshot by then).
// The fault test kills it at random moments, or it kills itself at the n-th pass of a named
// point of the outbox ("applied", "replied", "commit"), printing "KILL <point>" first.
//   sync_fault_helper --home DIR --user N --token T --start S --count C [--kill-at POINT:N] [--flush-only]
// With --sign-in it runs the sign-in's sync instead, printing "SYNCED 1" (or 0) once it ends;
// --kill-at then names a point of the snapshot's installation ("replaced": a download renamed
// into place, not opened yet).
#include "core/net/webapi.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "progress/snapshot/snapshot_database_provider.h"
#include "progress/wiring/progress_context.h"
#include "progress/sync/local_record_manager.h"
#include "progress/sync/snapshot_sync.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {
QString arg(const QStringList &args, const QString &flag)
{
    const int i = args.indexOf(flag);
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : QString();
}

QCoro::Task<int> run(QStringList args)
{
    const qint64 user = arg(args, "--user").toLongLong();
    AppPaths::setRoot(arg(args, "--home"));
    Preferences::resetShared();
    Preferences::shared().setString("apiToken", arg(args, "--token"));
    WebApi::timing().retryDelayMs = 5;
    struct Session : WebApiSession
    {
        qint64 user = 0;
        QString bundleId() const override { return QStringLiteral("com.quorvel.test"); }
        std::optional<qint64> userId() const override { return user; }
    };
    auto session = std::make_shared<Session>();
    session->user = user;
    ProgressContext progress = ProgressContext::current();
    progress.transport = std::make_shared<WebApiSnapshotTransport>(session);
    ProgressContext::install(std::move(progress));
    SnapshotDatabaseProvider::db().setUserIdResolver([user] { return std::optional<qint64>(user); });
    SnapshotDatabaseProvider::db().setBundleIdResolver([] { return QStringLiteral("com.quorvel.test"); });

    if (args.contains("--sign-in")) {
        const QByteArray point = arg(args, "--kill-at").toUtf8();
        SnapshotDatabaseProvider::db().setBackgroundHook([point](const char *at) {
            if (point != at)
                return;
            std::printf("KILL %s\n", at);
            std::fflush(stdout);
            std::raise(SIGKILL);
        });
        const bool synced = co_await SnapshotSync::init();
        std::printf("SYNCED %d\n", int(synced));
        std::fflush(stdout);
        co_return synced ? 0 : 1;
    }

    auto &outbox = LocalRecordManager::instance();
    outbox.setInterval(std::chrono::milliseconds(15));
    outbox.setThreshold(8);
    if (const QString killAt = arg(args, "--kill-at"); !killAt.isEmpty()) {
        const QByteArray point = killAt.section(':', 0, 0).toUtf8();
        const int nth = killAt.section(':', 1, 1).toInt();
        outbox.setFaultHook([point, nth, hits = 0](const char *at) mutable {
            if (std::strcmp(at, point.constData()) != 0 || ++hits < nth)
                return;
            std::printf("KILL %s\n", at);
            std::fflush(stdout);
            std::raise(SIGKILL);
        });
    }
    co_await outbox.initInstance();

    if (args.contains("--flush-only")) {
        // A timer send may be posting already; flush() does not wait for it.
        for (int i = 0; i < 400 && outbox.pendingCount() > 0; ++i) {
            co_await outbox.flush();
            if (outbox.pendingCount() > 0)
                co_await QCoro::sleepFor(std::chrono::milliseconds(25));
        }
        std::printf("DONE %d\n", outbox.pendingCount());
        std::fflush(stdout);
        co_return outbox.pendingCount() == 0 ? 0 : 1;
    }

    const int start = arg(args, "--start").toInt();
    const int count = arg(args, "--count").toInt();
    for (int i = start; i < start + count; ++i) {
        Json p = {{"uuid", "fault-run"}, {"topic_id", i * 10}, {"parent_id", 0}, {"data_id", i}, {"rand_map", nullptr},
                  {"result", i % 2}, {"type", 0}, {"checked", "A"}, {"answer", nullptr}, {"category_id", 3},
                  {"paper_type", 2}, {"is_history", 1}, {"is_error", i % 2 ? 0 : 1},
                  {"created_at", "2024-05-01 10:00:00"}};
        std::printf("A %d\n", i);
        std::fflush(stdout);
        outbox.addRecord(std::move(p), QStringLiteral("add_result"));
        std::printf("Q %d\n", i);
        std::fflush(stdout);
        if (i % 5 == 0)
            co_await outbox.flush();
        else
            co_await QCoro::sleepFor(std::chrono::milliseconds(2));
    }
    co_await outbox.flush();
    co_return 0;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int rc = 0;
    QTimer::singleShot(0, [&] {
        QCoro::connect(run(app.arguments()), &app, [&](int code) {
            rc = code;
            app.quit();
        });
    });
    app.exec();
    return rc;
}
