// The incremental pull whose rows are written while its reply is decoded: a body that breaks
// off, a code that is not 0 (told after the rows), or a table with a bad column, each against a
// local service answering a fixed body.
#include "core/net/reply_stream.h"
#include "core/net/webapi.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "progress/snapshot/snapshot_checkpointer.h"
#include "progress/snapshot/snapshot_database_provider.h"
#include "progress/snapshot/snapshot_pull_writer.h"
#include "progress/snapshot/snapshot_schema.h"
#include "progress/sync/snapshot_sync.h"
#include "await_task.h"

#include <QCoro/QCoroTask>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>

namespace {

const char *kBundle = "com.example.bundle";
constexpr qint64 kStoredTime = 1700000000000LL;
constexpr int kRows = 3000; // more than the writer's queue holds at once

Json answerRow(qint64 user, int i)
{
    return Json{{"id", i + 1}, {"uuid", "run-" + std::to_string(i / 50)}, {"user_id", user}, {"bundle_id", kBundle},
                {"topic_id", 100 + i}, {"data_id", 1000 + i}, {"result", i % 2}, {"checked", "A"},
                {"updated_at", "2024-03-08 09:00:00"}};
}

Json answerRows(qint64 user, int count, int badAt = -1)
{
    Json rows = Json::array();
    for (int i = 0; i < count; ++i) {
        Json row = answerRow(user, i);
        if (i == badAt)
            row["new_column"] = 1;
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace

class TestSyncPullStream : public QObject
{
    Q_OBJECT
    QTemporaryDir m_home;
    QHttpServer m_server;
    QByteArray m_body;
    std::optional<qint64> m_user;
    qint64 m_nextUser = 0;

    SqliteDatabase &db() { return SnapshotDatabaseProvider::db().database(); }
    int count(const char *table)
    {
        return int(db().scalar(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table)))->toLongLong());
    }

private slots:
    void initTestCase()
    {
        m_server.route(QStringLiteral("/api/qmr_user_snapshot/check_update"),
                       [this](const QHttpServerRequest &) { return QHttpServerResponse("application/json", m_body); });
        const int port = m_server.listen(QHostAddress::LocalHost, 0);
        QVERIFY(port > 0);
        qputenv("QUORVEL_SERVICE_URL", QByteArray("http://127.0.0.1:") + QByteArray::number(port));
        AppPaths::setRoot(m_home.path());
        Preferences::resetShared();
        WebApi::timing().retries = 0;
        auto &provider = SnapshotDatabaseProvider::db();
        provider.setUserIdResolver([this] { return m_user; });
        provider.setBundleIdResolver([] { return QString::fromLatin1(kBundle); });
    }
    void cleanup()
    {
        SnapshotDatabaseProvider::db().quitDatabaseInstance();
        WebApi::timing() = WebApiTiming{};
        WebApi::timing().retries = 0;
    }

    void pull_data()
    {
        QTest::addColumn<QByteArray>("body");       // "%U" stands for the user's id
        QTest::addColumn<bool>("inlineDecoding");
        QTest::addColumn<bool>("usable");           // what the sync answers
        QTest::addColumn<int>("answers");           // rows of app_user_result afterwards (one was there)
        QTest::addColumn<int>("favourites");        // rows of app_user_collect afterwards (none were)
        QTest::addColumn<qint64>("syncTime");

        const Json favourite{{"question_id", 5}, {"user_id", 0}, {"bundle_id", kBundle}, {"category_id", 3}};
        auto body = [&](Json data, Json code = 0) {
            // The code after the rows: the rows are written before it is known.
            Json b = Json::object();
            b["data"] = std::move(data);
            b["code"] = std::move(code);
            b["msg"] = "ok";
            return QByteArray::fromStdString(b.dump());
        };
        const Json pulled{{"update_data", {{"app_user_collect", {favourite}}, {"app_user_result", answerRows(0, kRows)}}},
                          {"last_sync_time", 1700000100000LL}};

        QTest::newRow("written, worker") << body(pulled) << false << true << kRows + 1 << 1 << 1700000100000LL;
        QTest::newRow("written, inline") << body(pulled) << true << true << kRows + 1 << 1 << 1700000100000LL;
        QTest::newRow("rows under data, no update_data")
            << body(Json{{"app_user_result", answerRows(0, 10)}, {"last_sync_time", 1700000100000LL}}) << false << true
            << 11 << 0 << 1700000100000LL;
        QByteArray broken = body(pulled);
        broken.chop(broken.size() / 10);
        QTest::newRow("breaks off after many rows") << broken << false << true << 1 << 0 << kStoredTime;
        QTest::newRow("code 500 after the rows") << body(pulled, 500) << false << true << 1 << 0 << kStoredTime;
        QTest::newRow("code 401 after the rows") << body(pulled, 401) << false << true << 1 << 0 << kStoredTime;
        QTest::newRow("no code") << body(pulled, nullptr) << false << true << 1 << 0 << kStoredTime;
        Json bad = pulled;
        bad["update_data"]["app_user_result"] = answerRows(0, kRows, kRows - 5);
        // The table with the bad row is left out, the other written; the sync time stays.
        QTest::newRow("a bad column near the end") << body(bad) << false << false << 1 << 1 << kStoredTime;
        QTest::newRow("update_data not a map")
            << body(Json{{"update_data", Json::array({answerRow(0, 1)})}}) << false << false << 1 << 0 << kStoredTime;
    }
    void pull()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, inlineDecoding);
        QFETCH(bool, usable);
        QFETCH(int, answers);
        QFETCH(int, favourites);
        QFETCH(qint64, syncTime);

        m_user = ++m_nextUser;
        // The rows name the signed-in user.
        m_body = body.replace("\"user_id\":0", "\"user_id\":" + QByteArray::number(*m_user));
        db().exec(QStringLiteral("INSERT INTO app_user_result (uuid, user_id, bundle_id, topic_id, data_id) "
                                 "VALUES ('here', %1, '%2', 1, 1)").arg(*m_user).arg(QLatin1String(kBundle)));
        Preferences::shared().setInt(SnapshotDatabaseProvider::db().syncTimePrefsKey(), kStoredTime);
        WebApi::timing().inlineDecodeBytes = inlineDecoding ? std::numeric_limits<qsizetype>::max() : -1;

        QCOMPARE(testsupport::awaitTask(SnapshotSync::init()), usable);
        QCOMPARE(SnapshotSync::lastRoad(), usable ? SnapshotSync::Road::Incremental : SnapshotSync::Road::Failed);
        QCOMPARE(count("app_user_result"), answers);
        QCOMPARE(count("app_user_collect"), favourites);
        QCOMPARE(*SnapshotSync::syncTime(), syncTime);
        if (answers > 1) {
            const auto last = db().scalar(QStringLiteral("SELECT topic_id FROM app_user_result WHERE data_id = %1")
                                              .arg(1000 + answers - 2));
            QCOMPARE(last->toLongLong(), qint64(100 + answers - 2));
        }
    }

    // The body's feed tells its reader to stop once heldBytes wait for the decoder, and wakes it
    // once as the decoder takes them under half of that, or stops (then the reader reads on and
    // what it pushes is dropped): a reader that is never woken would hold the pull for ever.
    void feedHoldsTheReaderBack()
    {
        ReplyFeed feed(1000);
        int wakes = 0;
        feed.setWake([&] { ++wakes; });
        QVERIFY(feed.wantsMore());
        for (int i = 0; i < 4; ++i)
            feed.push(QByteArray(300, 'x'));
        QVERIFY(!feed.wantsMore());
        QVERIFY(feed.next());
        QCOMPARE(wakes, 0); // 900 wait
        QVERIFY(feed.next());
        QCOMPARE(wakes, 0); // 600: not under half
        QVERIFY(feed.next());
        QCOMPARE(wakes, 1);
        QVERIFY(feed.wantsMore());
        QVERIFY(feed.next());
        QCOMPARE(wakes, 1); // nobody was held back

        for (int i = 0; i < 4; ++i)
            feed.push(QByteArray(300, 'x'));
        QVERIFY(!feed.wantsMore());
        feed.stopped();
        QCOMPARE(wakes, 2);
        QVERIFY(feed.wantsMore());
        feed.push(QByteArray(5000, 'x'));
        QVERIFY(feed.wantsMore());
        feed.setWake({});
        feed.close();
        QVERIFY(!feed.next());
    }

    // A writer that stopped on an error (its connection did not open, its transaction did not
    // begin) takes no more rows, and the sink no longer waits for room in its queue: the rows still
    // coming are dropped at once, and finish() reports the error. A sink that waited would hold
    // the decoding of the reply, and so the pull, for good.
    void sinkDropsRowsOnceTheWriterFailed_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("error");
        QTest::newRow("connection does not open") << "open" << "cannot open the snapshot";
        QTest::newRow("transaction does not begin") << "begin" << "locked";
    }
    void sinkDropsRowsOnceTheWriterFailed()
    {
        QFETCH(QString, fault);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("snapshot.db"));
        SqliteDatabase holder(path);
        for (const QString &sql : SnapshotSchema::createTableStatements())
            holder.exec(sql);
        if (fault == QLatin1String("begin")) {
            holder.exec(QStringLiteral("BEGIN IMMEDIATE")); // another writer holds the file
            holder.exec(QStringLiteral("DELETE FROM app_user_result"));
        }
        SnapshotPullWriter writer(
            [&]() -> std::unique_ptr<SqliteDatabase> {
                if (fault == QLatin1String("open"))
                    throw SnapshotError("cannot open the snapshot");
                auto db = std::make_unique<SqliteDatabase>(path, SqliteDatabase::Mode::ReadWrite);
                db->exec(QStringLiteral("PRAGMA busy_timeout=0"));
                return db;
            },
            SnapshotSchema::keyMap());
        const auto sink = writer.sink();
        constexpr int kSent = 20000; // many times what the writer's queue holds
        std::atomic<int> taken{0};
        std::thread feeding([&] {
            for (int i = 0; i < kSent; ++i, ++taken)
                sink("app_user_result", answerRow(7, i));
        });
        const bool returned = QTest::qWaitFor([&] { return taken.load() == kSent; }, 5000);
        const int heldAt = taken.load();
        if (!returned)
            writer.abandon(); // lets the held sink go, so the thread can end
        feeding.join();
        QVERIFY2(returned, qPrintable(QStringLiteral("the sink waited for good once the writer had stopped on an error: "
                                                     "held after %1 of %2 rows")
                                          .arg(heldAt)
                                          .arg(kSent)));
        auto finished = [&]() -> QCoro::Task<QString> {
            try {
                co_await writer.finish(Json::object());
            } catch (const SnapshotError &e) {
                co_return QString::fromUtf8(e.what());
            }
            co_return QString();
        };
        const QString reported = testsupport::awaitTask(finished());
        QVERIFY2(reported.contains(error), qPrintable(QStringLiteral("finish() reported: \"%1\"").arg(reported)));
    }

    // A pull sent again drops what the sink took of the first reply, even rows already written
    // (more rows than the writer's queue holds went in before), and commits only the rows after.
    void restartDropsTheRowsSoFar()
    {
        m_user = ++m_nextUser;
        db();
        auto writer = SnapshotDatabaseProvider::db().pullWriter();
        const auto sink = writer->sink();
        for (int i = 0; i < 10000; ++i)
            sink("app_user_result", answerRow(*m_user, i));
        writer->sinkRestart()();
        for (int i = 20000; i < 20010; ++i)
            sink("app_user_result", answerRow(*m_user, i));
        testsupport::awaitTask(writer->finish(Json::object()));
        QCOMPARE(count("app_user_result"), 10);
        const auto first = db().scalar(QStringLiteral("SELECT min(data_id) FROM app_user_result"));
        QCOMPARE(first->toLongLong(), 21000LL);
    }

    // Commits leave the copying of the log back into the file to the checkpointer's thread, and
    // it does copy: a second large commit after it starts the log afresh instead of adding to it.
    void largeCommitsAreCheckpointed()
    {
        m_user = ++m_nextUser;
        auto &checkpointer = SnapshotCheckpointer::shared();
        const QString wal = SnapshotDatabaseProvider::db().filePath() + QStringLiteral("-wal");
        const auto fill = [&](int from) {
            SqliteTransaction tx(db());
            auto insert = db().prepare(QStringLiteral("INSERT INTO app_user_result (uuid, user_id, bundle_id, topic_id, "
                                                      "data_id, answer) VALUES ('big', ?, ?, ?, ?, ?)"));
            for (int i = from; i < from + 1500; ++i) {
                insert.reset();
                insert.bind(1, std::int64_t(*m_user)).bind(2, QString::fromLatin1(kBundle)).bind(3, std::int64_t(i));
                insert.bind(4, std::int64_t(i)).bind(5, QString(4000, QLatin1Char('a' + i % 26)));
                insert.run();
            }
            tx.commit();
        };
        const int before = checkpointer.completed();
        fill(0);
        checkpointer.wait();
        QVERIFY(checkpointer.completed() > before);
        const qint64 firstLog = QFileInfo(wal).size();
        QVERIFY(firstLog > 1000 * 4096);
        fill(1500);
        checkpointer.wait();
        QVERIFY2(QFileInfo(wal).size() < firstLog * 3 / 2, qPrintable(QString::number(QFileInfo(wal).size())));
        SnapshotDatabaseProvider::db().quitDatabaseInstance();
        QCOMPARE(count("app_user_result"), 3000);
    }
};

QTEST_GUILESS_MAIN(TestSyncPullStream)
#include "tst_sync_pull_stream.moc"
