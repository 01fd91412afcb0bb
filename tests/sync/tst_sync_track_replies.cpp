// A record post answered 200 with a body that is no reply map (a proxy's or a captive portal's
// page) never reached the service: the outbox keeps every record, in memory and in its queue
// file, and the next flush delivers each of them once.
#include "progress/sync/local_record_manager.h"
#include "sync_fixture.h"
#include "await_task.h"

#include <QCoro/QCoroTask>

class TestSyncTrackReplies : public QObject
{
    Q_OBJECT
    SyncFixture f;
    qint64 m_nextUser = 400;

    LocalRecordManager &outbox() { return LocalRecordManager::instance(); }
    QString storePath() const { return f.home.filePath("outbox.db"); }
    static Json answer(qint64 dataId)
    {
        Json p = SyncFixture::answerRow("run-1", dataId);
        p.erase("bundle_id");
        return p;
    }
    // The data ids of the records in the n-th post that reached the service.
    std::vector<qint64> postedIds(size_t n)
    {
        const Json posts = f.service.requestsTo("qmr_user_record/track");
        std::vector<qint64> ids;
        if (n >= posts.size())
            return ids;
        const Json body = Json::parse(posts[n]["body"].get<std::string>());
        for (const auto &r : body["records"])
            ids.push_back(r["properties"]["data_id"].get<qint64>());
        return ids;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(f.start());
        testsupport::awaitTask(outbox().initInstance(&Preferences::shared(), storePath()));
        outbox().setInterval(std::chrono::hours(1));
    }
    void cleanupTestCase() { outbox().shutdown(); }
    void init() { f.service.reset(); }
    void cleanup() { f.signOut(); }

    void aReplyThatIsNoReplyMapKeepsTheRecords_data()
    {
        QTest::addColumn<QString>("body"); // what the 200 reply carries
        QTest::newRow("an HTML page") << "html";
        QTest::newRow("a JSON content type, not JSON") << "notjson";
        QTest::newRow("nothing") << "empty";
        QTest::newRow("a JSON list") << "list";
    }
    void aReplyThatIsNoReplyMapKeepsTheRecords()
    {
        QFETCH(QString, body);
        const qint64 u = ++m_nextUser;
        f.signIn(u);
        QVERIFY(testsupport::awaitTask(SnapshotSync::init()));
        f.service.script(Json{{"path", "qmr_user_record/track"}, {"malformed", body.toStdString()}, {"times", 1}});
        for (qint64 id : {1, 2, 3})
            QVERIFY(outbox().addRecord(answer(id), "add_result"));

        testsupport::awaitTask(outbox().flush());
        QCOMPARE(f.service.requestsTo("qmr_user_record/track").size(), size_t(1));
        QVERIFY2(outbox().pendingCountFor(u) == 3, "records answered by a page that is no reply map left the queue");
        QVERIFY(f.serviceRows(u, "app_user_result").empty());

        // They are in the queue file too: a restart loses none.
        outbox().shutdown();
        testsupport::awaitTask(outbox().initInstance(&Preferences::shared(), storePath()));
        outbox().setInterval(std::chrono::hours(1));
        QCOMPARE(outbox().pendingCountFor(u), 3);

        // The next flush delivers each of them once.
        testsupport::awaitTask(outbox().flush());
        QCOMPARE(outbox().pendingCountFor(u), 0);
        QCOMPARE(f.service.requestsTo("qmr_user_record/track").size(), size_t(2));
        QCOMPARE(postedIds(1), (std::vector<qint64>{1, 2, 3}));
        QCOMPARE(f.serviceRows(u, "app_user_result").size(), size_t(3));
    }
};

QTEST_GUILESS_MAIN(TestSyncTrackReplies)
#include "tst_sync_track_replies.moc"
