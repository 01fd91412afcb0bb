// Answers are in the snapshot as soon as they are queued, whatever the service does, and the
// records still queued survive the sign-in's sync that replaces or creates the snapshot.
#include "manual_clock.h"
#include "progress_wiring.h"
#include "progress/snapshot/snapshot_database_service.h"
#include "progress/stores/collect_database.h"
#include "progress/sync/local_record_manager.h"
#include "sync_fixture.h"
#include "await_task.h"

#include <QCoro/QCoroTask>
#include <QFile>

// Queues answers and favourite changes in the LocalRecordManager outbox, reads them back from the
// local snapshot, then flushes and looks at what the service stored. Two switches on the outbox
// steer the tests: the poster decides whether a flush reaches the service, and the applier decides
// whether a queued record is written into the snapshot at once. init() puts both back to a known
// state before each test. The outbox itself stays open from initTestCase() to cleanupTestCase(),
// so every test signs in as a new user to start with an empty queue.
class TestSyncReadYourWrites : public QObject
{
    Q_OBJECT
    SyncFixture f;
    // Incremented before use, also for each data row, so the first user is 301 and no test counts
    // the rows or queued records of another.
    qint64 m_nextUser = 300;
    int m_posts = 0;

    LocalRecordManager &outbox() { return LocalRecordManager::instance(); }
    // The service cannot be reached: every post fails without an answer.
    void serviceDown()
    {
        // Counts attempts to post, not records: one flush of four records adds 1. The failure
        // reply is what keeps the records in the queue.
        outbox().setPoster([this](Json) -> QCoro::Task<Reply> {
            ++m_posts;
            co_return Reply::failure(-2, QStringLiteral("unreachable"));
        });
    }
    // An empty poster removes the counting one, so m_posts stands still from here on and requests
    // have to be counted at the service.
    void serviceUp() { outbox().setPoster({}); }
    static Json answer(const std::string &uuid, qint64 dataId, int result)
    {
        Json p = SyncFixture::answerRow(uuid, dataId, result);
        // The record goes into the queue without a bundle id, while rows seeded straight into the
        // service keep theirs.
        p.erase("bundle_id");
        return p;
    }
    Json serviceAnswers(qint64 user)
    {
        Json out = Json::array();
        // Gives "run-1/2" for question 2 of run-1. The order is that of serviceRows(), and the
        // comparisons depend on it.
        for (const auto &row : f.serviceRows(user, "app_user_result"))
            out.push_back(row["uuid"].get<std::string>() + "/" + std::to_string(row["data_id"].get<qint64>()));
        return out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(f.start());
        testsupport::awaitTask(outbox().initInstance(&Preferences::shared(), f.home.filePath("outbox.db")));
        // With an hour between timed posts, the explicit flush() calls decide when something is
        // posted; the exact values of m_posts rely on that.
        outbox().setInterval(std::chrono::hours(1));
    }
    void init()
    {
        f.service.reset();
        m_posts = 0;
        serviceDown();
        // Puts back the default applier, which writes into the snapshot. A test that fails while
        // its do-nothing applier is set returns before its own reset.
        outbox().setApplier({});
    }
    void cleanup()
    {
        // The clock refers to a local variable of the test that has just returned, so it is
        // replaced before signing out or anything later asks for the time.
        testsupport::useProgressClock({});
        f.signOut();
    }
    void cleanupTestCase() { outbox().shutdown(); }

    void answersAreReadableAtOnceAndPostedLater()
    {
        const qint64 u = ++m_nextUser;
        f.signIn(u);
        QVERIFY(testsupport::awaitTask(SnapshotSync::init()));
        const QDateTime answeredAt(QDate(2024, 6, 1), QTime(9, 0, 0));
        testsupport::useProgressClock(testsupport::wallClock([&] { return answeredAt; }));

        QVERIFY(outbox().addRecord(answer("run-1", 1, 1), "add_result"));
        QVERIFY(outbox().addRecord(answer("run-1", 2, 0), "add_result"));
        // Goes through the store instead of addRecord(), yet it is queued as well: the pending
        // count of 4 below is three addRecord() calls plus this one.
        testsupport::awaitTask(CollectDatabase::insert(Json{{"id", 20}, {"category_id", 3}}));
        QVERIFY(outbox().addRecord(Json{{"topic_id", 10}}, "del_error"));

        // Read at once, with nothing posted yet.
        QCOMPARE(f.localCount("app_user_result"), 2);
        QCOMPARE(f.localRows("SELECT is_error FROM app_user_result WHERE data_id = 1")[0]["is_error"], 0);
        QCOMPARE(testsupport::awaitTask(CollectDatabase::getCollectIdsByCategoryId(3)), QList<qint64>{20});
        QCOMPARE(m_posts, 0);

        testsupport::awaitTask(outbox().flush());
        QCOMPARE(m_posts, 1);
        QCOMPARE(outbox().pendingCountFor(u), 4);

        // The service is back: one post carries them, and posting applies nothing again.
        testsupport::useProgressClock(testsupport::wallClock([&] { return answeredAt.addSecs(3600); }));
        // The clock stands at 10:00 now, so a record applied a second time while posting would
        // show a later updated_at than 09:00.
        serviceUp();
        testsupport::awaitTask(outbox().flush());
        QCOMPARE(outbox().pendingCountFor(u), 0);
        QCOMPARE(f.service.requestsTo("qmr_user_record/track").size(), size_t(1));
        QCOMPARE(serviceAnswers(u), Json::array({"run-1/1", "run-1/2"}));
        // DISTINCT folds the two answers into one row as long as both still carry the time they
        // were given.
        QCOMPARE(f.localRows("SELECT DISTINCT updated_at FROM app_user_result"),
                 Json::array({Json{{"updated_at", "2024-06-01 09:00:00"}}}));
    }

    void aRecordTheSnapshotRefusesIsNotQueued()
    {
        const qint64 u = ++m_nextUser;
        f.signIn(u);
        QVERIFY(testsupport::awaitTask(SnapshotSync::init()));
        // The payload has question_id where the del_error accepted in the test above has topic_id.
        // The refusal must show in the return value and leave the queue empty.
        QVERIFY(!outbox().addRecord(Json{{"question_id", "x"}}, "del_error"));
        QCOMPARE(outbox().pendingCountFor(u), 0);
    }

    // The queued records go again into the snapshot in the background; a record queued
    // meanwhile goes in after them, so the later answer to a question is the one kept.
    void aRecordQueuedWhileTheQueueIsReappliedComesAfterIt()
    {
        const qint64 u = ++m_nextUser;
        f.signIn(u);
        QVERIFY(testsupport::awaitTask(SnapshotSync::init()));
        QVERIFY(outbox().addRecord(answer("run-3", 4, 0), "add_result"));
        // The task is kept and awaited only after the second addRecord(), so that record arrives
        // while the reapplying is under way.
        auto reapplying = outbox().reapplyQueued();
        QVERIFY(outbox().addRecord(answer("run-3", 4, 1), "add_result"));
        // One record, not two: the answer queued in between is not part of the run that had
        // already started.
        QCOMPARE(testsupport::awaitTask(reapplying), 1);
        QCOMPARE(f.localRows("SELECT result, is_error FROM app_user_result WHERE data_id = 4"),
                 Json::array({Json{{"result", 1}, {"is_error", 0}}}));
    }

    // Records queued in an earlier session, when the snapshot they were applied to is gone or
    // never saw them (the process stopped between the queue and the snapshot).
    void queuedRecordsGoAgainIntoTheSyncedSnapshot_data()
    {
        QTest::addColumn<QString>("road");
        QTest::newRow("downloaded") << "download";
        QTest::newRow("created empty") << "empty";
        QTest::newRow("pulled into the existing file") << "incremental";
    }
    void queuedRecordsGoAgainIntoTheSyncedSnapshot()
    {
        QFETCH(QString, road);
        const qint64 u = ++m_nextUser;
        f.signIn(u);
        // A row on the service is what leads to the download road; without it, and without a local
        // file, the sync creates an empty snapshot.
        if (road == "download")
            f.seed(u, "app_user_collect",
                   Json::array({Json{{"question_id", 6}, {"bundle_id", kTestBundle.toStdString()}, {"category_id", 3}}}));
        if (road == "incremental") {
            // The first sync leaves a file with a sync time. Closing the database makes the next
            // init() start from that file, as a new sign-in would.
            QVERIFY(testsupport::awaitTask(SnapshotSync::init()));
            SnapshotDatabaseProvider::db().quitDatabaseInstance();
        }

        // This applier accepts the record without writing it, so the five records are in the queue
        // but not in the snapshot when the sync starts.
        outbox().setApplier([](const Json &) {});
        QVERIFY(outbox().addRecord(answer("run-2", 3, 1), "add_result"));
        QVERIFY(outbox().addRecord(Json{{"question_id", 7}, {"category_id", 3}}, "add_collect"));
        // A favourite 6 exists on the download road alone; on the other two this removal finds no
        // row and must not stop the records after it.
        QVERIFY(outbox().addRecord(Json{{"question_id", 6}}, "del_collect"));
        QVERIFY(outbox().addRecord(Json{{"question_id", 7}}, "del_collect"));
        QVERIFY(outbox().addRecord(Json{{"question_id", 7}, {"category_id", 3}}, "add_collect"));
        outbox().setApplier({});
        // Question 7 appears in three of the five records. They are kept apart, since merging or
        // reordering them could change the final state.
        QCOMPARE(outbox().pendingCountFor(u), 5);

        QVERIFY(testsupport::awaitTask(SnapshotSync::init()));
        const auto expected = road == "download"    ? SnapshotSync::Road::Download
                              : road == "empty"     ? SnapshotSync::Road::Empty
                                                    : SnapshotSync::Road::Incremental;
        QCOMPARE(SnapshotSync::lastRoad(), expected);
        QCOMPARE(f.localRows("SELECT uuid, data_id FROM app_user_result"),
                 Json::array({Json{{"uuid", "run-2"}, {"data_id", 3}}}));
        // In queue order: 7 removed then added again stays a favourite.
        QCOMPARE(testsupport::awaitTask(CollectDatabase::getCollectIdsByCategoryId(3)), QList<qint64>{7});
        // A removed favourite keeps its row and gets a deleted_at, so the check reads the mark and
        // does not expect the row to be gone.
        if (road == "download")
            QVERIFY(!f.localRows("SELECT deleted_at FROM app_user_collect WHERE question_id = 6")[0]["deleted_at"].is_null());

        serviceUp();
        testsupport::awaitTask(outbox().flush());
        QCOMPARE(outbox().pendingCountFor(u), 0);
        QCOMPARE(serviceAnswers(u), Json::array({"run-2/3"}));
    }
};

QTEST_GUILESS_MAIN(TestSyncReadYourWrites)
#include "tst_sync_read_your_writes.moc"
