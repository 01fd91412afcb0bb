// A post that throws (an address the client refuses to build, a transport failing on its worker)
// is no answer of the service: the outbox keeps every record, in memory and in its queue file,
// and sends each once at the next flush.
#include "core/sqlite.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "progress/sync/local_record_manager.h"
#include "await_task.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <stdexcept>
#include <QtTest>

class TestSyncPostThrows : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    int m_case = 0;

    LocalRecordManager &mgr() { return LocalRecordManager::instance(); }

    static int storedCount(const QString &path)
    {
        SqliteDatabase db(path);
        return db.scalar("SELECT count(*) FROM outbox")->toInt();
    }

private slots:
    void initTestCase() { AppPaths::setRoot(m_dir.path()); }
    void cleanupTestCase() { mgr().shutdown(); }

    void aThrowingPostKeepsEveryRecord_data()
    {
        QTest::addColumn<bool>("afterAWait");
        QTest::newRow("throws before sending") << false;
        QTest::newRow("throws on the transport's way") << true;
    }
    void aThrowingPostKeepsEveryRecord()
    {
        QFETCH(bool, afterAWait);
        Preferences prefs(m_dir.filePath(QStringLiteral("prefs-%1.json").arg(++m_case)));
        const QString store = m_dir.filePath(QStringLiteral("outbox-%1.db").arg(m_case));
        bool throwing = true;
        std::vector<std::vector<int>> posted; // data ids of every post that was answered
        auto &m = mgr();
        m.shutdown();
        m.setInterval(std::chrono::hours(1));
        m.setThreshold(100);
        m.setMaxBatch(500);
        m.setUserResolver([] { return std::optional<qint64>(7); });
        m.setApplier([](const Json &) {});
        m.setPoster([&, afterAWait](Json body) -> QCoro::Task<Reply> {
            if (throwing) {
                if (afterAWait) {
                    QTimer later;
                    later.setSingleShot(true);
                    later.start(1);
                    co_await later;
                }
                throw std::runtime_error("only https addresses are requested");
            }
            std::vector<int> ids;
            for (const auto &r : body["records"])
                ids.push_back(r["properties"].value("data_id", -1));
            posted.push_back(ids);
            co_return Reply::success();
        });
        testsupport::awaitTask(m.initInstance(&prefs, store));
        for (int id : {1, 2, 3})
            m.addRecord(Json{{"topic_id", id * 10}, {"data_id", id}}, QStringLiteral("add_result"));

        testsupport::awaitTask(m.flush());
        QVERIFY2(m.pendingCount() == 3, "a post that threw was taken as accepted: its records left the queue");
        QVERIFY2(storedCount(store) == 3, "a post that threw removed its records from the queue file");

        // The next flush sends each of them once; a restart in between loses none.
        m.shutdown();
        testsupport::awaitTask(m.initInstance(&prefs, store));
        QCOMPARE(m.pendingCount(), 3);
        throwing = false;
        testsupport::awaitTask(m.flush());
        QCOMPARE(posted, (std::vector<std::vector<int>>{{1, 2, 3}}));
        QCOMPARE(m.pendingCount(), 0);
        m.shutdown();
        QCOMPARE(storedCount(store), 0);
    }
};

QTEST_GUILESS_MAIN(TestSyncPostThrows)
#include "tst_sync_post_throws.moc"
