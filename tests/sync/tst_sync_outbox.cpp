// The record outbox: durable queue, timer, threshold, flush, batches, users and the reply rules.
#include "core/paths.h"
#include "core/preferences.h"
#include "progress/sync/local_record_manager.h"
#include "await_task.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <set>
#include <stdexcept>
#include <QtTest>

// Stands in for the service: records every body, answers scripted codes, can hold a post open.
class FakeService : public QObject
{
    Q_OBJECT
public:
    std::vector<Json> bodies;
    std::deque<int> codes;                       // per post; 0 once empty
    // Goes before codes: while it is set, the scripted codes are not used up.
    std::function<int(const Json &)> judge;      // when set, answers the code for a body
    bool hold = false;
    // The test's applier writes here too, which puts applies and posts into one sequence whose
    // order can be compared.
    QStringList events;

    // Notes the body before it waits, so a test can inspect a post that is still held open. The
    // answer is chosen after the wait, from judge, else from the next scripted code, else 0 for
    // success.
    QCoro::Task<Reply> post(Json body)
    {
        bodies.push_back(body);
        events << QStringLiteral("post %1").arg(body["records"].size());
        if (hold)
            co_await qCoro(this, &FakeService::released);
        int code = 0;
        if (judge)
            code = judge(body);
        else if (!codes.empty()) {
            code = codes.front();
            codes.pop_front();
        }
        co_return code == 0 ? Reply::success() : Reply::failure(code, QStringLiteral("refused"));
    }
    void release()
    {
        // Cleared before the signal: the emit resumes the waiting posts, and a post started from
        // there would otherwise be held with nothing left to release it.
        hold = false;
        emit released();
    }
    // Lists the data_id of each record in one post, in the order sent, with -1 for a record that
    // has none. A post that was not made throws through at().
    std::vector<int> dataIds(size_t post) const
    {
        std::vector<int> out;
        for (const auto &r : bodies.at(post)["records"])
            out.push_back(r["properties"].value("data_id", -1));
        return out;
    }
signals:
    void released();
};

class TestSyncOutbox : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<Preferences> m_prefs;
    std::optional<qint64> m_user;
    FakeService *m_service = nullptr;
    std::vector<Json> m_applied;
    bool m_applyFails = false; // the snapshot cannot be written
    // Numbers the preference and queue files, so each test starts with an empty queue on disk.
    int m_case = 0;
    QString m_storePath;

    LocalRecordManager &mgr() { return LocalRecordManager::instance(); }
    // The applier runs inside addRecord, so m_applied and events have changed by the time this
    // returns.
    void add(int dataId, const QString &type = QStringLiteral("add_result"))
    {
        mgr().addRecord(Json{{"topic_id", dataId * 10}, {"data_id", dataId}}, type);
    }
    // Plays an application restart on the one shared manager: the queue is read again from the
    // same file. The fake service keeps its bodies and scripted codes across it.
    void restart()
    {
        mgr().shutdown();
        testsupport::awaitTask(mgr().initInstance(m_prefs.get(), m_storePath));
    }

private slots:
    void initTestCase() { AppPaths::setRoot(m_dir.path()); }

    void init()
    {
        m_prefs = std::make_unique<Preferences>(m_dir.filePath(QStringLiteral("prefs-%1.json").arg(++m_case)));
        m_storePath = m_dir.filePath(QStringLiteral("outbox-%1.db").arg(m_case));
        m_user = 7;
        m_applied.clear();
        m_applyFails = false;
        delete m_service;
        m_service = new FakeService;
        auto &m = mgr();
        // The manager is one shared instance, so the last test's queue is shut down before the
        // settings change and the new file is read.
        m.shutdown();
        // An hour and 100 records keep the timer and the threshold out of the way. Tests that want
        // either one lower it themselves.
        m.setInterval(std::chrono::hours(1));
        m.setThreshold(100);
        m.setMaxBatch(500);
        m.setMaxRefusals(5);
        m.setUserResolver([this] { return m_user; });
        m.setPoster([this](Json body) { return m_service->post(std::move(body)); });
        m.setApplier([this](const Json &records) {
            if (m_applyFails)
                throw std::runtime_error("disk I/O error");
            m_applied.push_back(records);
            m_service->events << QStringLiteral("apply %1").arg(records.size());
        });
        testsupport::awaitTask(m.initInstance(m_prefs.get(), m_storePath));
    }
    // The resolver, poster and applier capture this object, so the manager stops before the object
    // goes.
    void cleanupTestCase() { mgr().shutdown(); }

    void recordForms()
    {
        RecordData r;
        r.type = "del_error";
        r.properties = {{"topic_id", 5}};
        r.createdAt = QDateTime(QDate(2024, 3, 7), QTime(9, 5, 1));
        Json m = r.toMap();
        // The exact text fixes the key order and the zero padding, and shows that a record not yet
        // sent carries a null flushAt.
        QCOMPARE(m.dump(), std::string(R"({"type":"del_error","properties":{"topic_id":5},"createdAt":"2024-03-07 09:05:01","flushAt":null})"));
        r.flushAt = QDateTime(QDate(2024, 3, 7), QTime(9, 6, 0));
        RecordData back = RecordData::fromMap(r.toMap());
        QCOMPARE(back.createdAt, r.createdAt);
        QCOMPARE(back.flushAt.value(), *r.flushAt);
        // A type that is not a string is refused, and so is a createdAt that is not a time, on the
        // next line.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, RecordData::fromMap(Json{{"type", 1}, {"properties", Json::object()}, {"createdAt", "2024-01-01 00:00:00"}}));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, RecordData::fromMap(Json{{"type", "x"}, {"properties", Json::object()}, {"createdAt", "yesterday"}}));

        UserResult u;
        u.topicId = 11;
        u.dataId = 110;
        u.type = 0;
        u.result = 0;
        u.isError = true;
        u.categoryId = 3;
        u.paperType = 2;
        u.createdAt = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5));
        Json p = u.toMap();
        std::vector<std::string> keys;
        for (auto it = p.begin(); it != p.end(); ++it)
            keys.push_back(it.key());
        // Key order is part of the form: the keys come out in this sequence, not sorted.
        QCOMPARE(keys, (std::vector<std::string>{"uuid", "topic_id", "parent_id", "data_id", "rand_map", "result", "type",
                                                 "checked", "answer", "chapter_id", "chapter_name", "paper_id",
                                                 "paper_name", "category_id", "paper_type", "is_history", "is_error",
                                                 "created_at"}));
        // Unset fields differ: uuid and checked become empty strings, while rand_map becomes null.
        QCOMPARE(p["uuid"], Json(""));
        QCOMPARE(p["checked"], Json(""));
        QVERIFY(p["rand_map"].is_null());
        // is_history is 1 although the test never set it; is_error turns the bool into a number.
        QCOMPARE(p["is_history"], Json(1));
        QCOMPARE(p["is_error"], Json(1));
        QCOMPARE(p["created_at"], Json("2024-01-02 03:04:05"));
        u.checked = QStringList{"A", "C"};
        u.randMap = Json{{"A", "B"}, {"B", "A"}};
        QCOMPARE(u.toMap()["checked"], Json("A,C"));
        // The map travels as a string holding JSON, not as a nested object, and the checked list
        // above is joined with commas.
        QCOMPARE(u.toMap()["rand_map"], Json(R"({"A":"B","B":"A"})"));
    }

    void emptyQueueSendsNothing()
    {
        mgr().setInterval(std::chrono::milliseconds(10));
        testsupport::awaitTask(mgr().flush());
        // Nothing is to be sent: six ticks of the timer give a wrong post its chance.
        QTest::qWait(60);
        QVERIFY(m_service->bodies.empty());
        QVERIFY(m_applied.empty());
    }

    void thresholdStartsASendAtOnce()
    {
        // 99 records are one short of the threshold of 100 set in init(). Running the event loop
        // then gives a send started too early its chance to show.
        for (int i = 1; i <= 99; ++i)
            add(i);
        QCoreApplication::processEvents();
        QVERIFY(m_service->bodies.empty());
        add(100);
        QTRY_COMPARE(m_service->bodies.size(), size_t(1));
        QCOMPARE(m_service->bodies[0]["records"].size(), size_t(100));
        // false marks a send the manager started by itself; a send from flush() carries true.
        QCOMPARE(m_service->bodies[0]["is_sync"], Json(false));
        QCOMPARE(m_service->dataIds(0).front(), 1);
        // The body is noted before the reply is handled, so the queue may empty a moment later.
        QTRY_COMPARE(mgr().pendingCount(), 0);
    }

    void timerSendsWaitingRecords()
    {
        add(1);
        add(2, "del_error");
        QCOMPARE(m_service->events, QStringList({"apply 1", "apply 1"}));
        // The new interval has to take effect while records already wait, otherwise they would
        // stay for the hour set in init().
        mgr().setInterval(std::chrono::milliseconds(30));
        QTRY_COMPARE(m_service->bodies.size(), size_t(1));
        const Json &records = m_service->bodies[0]["records"];
        QCOMPARE(records.size(), size_t(2));
        QCOMPARE(records[1]["type"], Json("del_error"));
        // The flush time is stamped before the post, so the body already carries it.
        QVERIFY(records[0]["flushAt"].is_string());
        QCOMPARE(m_service->events, QStringList({"apply 1", "apply 1", "post 2"}));
        QTRY_COMPARE(mgr().pendingCount(), 0);
        // Sent records are not sent again: three more ticks of the timer send nothing.
        QTest::qWait(100);
        QCOMPARE(m_service->bodies.size(), size_t(1));
    }

    // Records 1 and 2 are out in a held post when 3 arrives. The flush must post 3 alone, without
    // sending 1 and 2 again and without waiting for the first reply.
    void flushDuringASendCarriesOnlyNewerRecords()
    {
        mgr().setThreshold(2);
        m_service->hold = true;
        add(1);
        add(2); // threshold: a send with 1 and 2, held open
        QTRY_COMPARE(m_service->bodies.size(), size_t(1));
        add(3);
        bool flushed = false;
        auto flushing = [&]() -> QCoro::Task<void> {
            co_await mgr().flush();
            flushed = true;
        };
        // The task runs up to the held post and suspends there. It is kept in a variable because
        // the lambda refers to locals that must outlive it.
        auto t = flushing();
        QTRY_COMPARE(m_service->bodies.size(), size_t(2));
        QCOMPARE(m_service->dataIds(1), std::vector<int>{3});
        QCOMPARE(m_service->bodies[1]["is_sync"], Json(true));
        QCOMPARE(m_service->bodies[0]["is_sync"], Json(false));
        m_service->release();
        QTRY_VERIFY(flushed);
        QTRY_COMPARE(mgr().pendingCount(), 0);
    }

    void failedPostKeepsRecordsAtTheFront()
    {
        // Fails the first post only; with the list used up, the second is answered with success.
        m_service->codes = {-2};
        add(1);
        add(2);
        testsupport::awaitTask(mgr().flush());
        QCOMPARE(mgr().pendingCount(), 2);
        add(3);
        testsupport::awaitTask(mgr().flush());
        QCOMPARE(m_service->bodies.size(), size_t(2));
        // The failed records go ahead of the newer one, so the service still gets them in the
        // order they were made.
        QCOMPARE(m_service->dataIds(1), (std::vector<int>{1, 2, 3}));
        QCOMPARE(mgr().pendingCount(), 0);
    }

    void restartAfterAFailedPost()
    {
        m_service->codes = {-2};
        add(1);
        add(2);
        testsupport::awaitTask(mgr().flush());
        const QString firstFlush = QString::fromStdString(m_service->bodies[0]["records"][0]["flushAt"].get<std::string>());
        restart();
        const auto pending = mgr().pendingRecords();
        QCOMPARE(pending.size(), size_t(2));
        QVERIFY(pending[0].flushAt.has_value());
        // The stamp of the failed attempt was written to the queue file, not just held in memory.
        QCOMPARE(record_time::format(*pending[0].flushAt), firstFlush);
        QCOMPARE(pending[1].properties["data_id"], Json(2));
        testsupport::awaitTask(mgr().flush());
        QCOMPARE(m_service->dataIds(1), (std::vector<int>{1, 2}));
        // A second restart shows that accepted records left the file as well.
        restart();
        QCOMPARE(mgr().pendingCount(), 0);
    }

    void recordsWaitForTheirOwnUser()
    {
        // Record 1 belongs to user 7 and record 2 to user 8, each taken from the user signed in
        // when it was added. A flush as user 8 posts 2 and leaves 1 waiting.
        add(1);
        m_user = 8;
        add(2);
        testsupport::awaitTask(mgr().flush());
        QCOMPARE(m_service->bodies.size(), size_t(1));
        QCOMPARE(m_service->dataIds(0), std::vector<int>{2});
        // Each applied once, as it was queued, for the user signed in then.
        QCOMPARE(m_applied.size(), size_t(2));
        // Nobody signed in: nothing is applied or sent, the timer included.
        m_user.reset();
        // Added with nobody signed in, so it has no user: it is queued without being applied, and
        // goes with the next user's send.
        add(3);
        QCOMPARE(m_applied.size(), size_t(2));
        mgr().setInterval(std::chrono::milliseconds(10));
        testsupport::awaitTask(mgr().flush());
        // Nothing is to be sent: five ticks of the timer give a wrong post its chance.
        QTest::qWait(50);
        QCOMPARE(m_service->bodies.size(), size_t(1));
        // No flush is called here: the 10 ms timer is still running and picks up records 1 and 3
        // once user 7 is back.
        m_user = 7;
        QTRY_COMPARE(m_service->bodies.size(), size_t(2));
        QCOMPARE(m_service->dataIds(1), (std::vector<int>{1, 3}));
        QCOMPARE(mgr().pendingCount(), 0);
        QCOMPARE(m_applied.size(), size_t(2));
    }

    void eachRecordIsAppliedOnceWhenQueuedNotWhenPosted()
    {
        // The two codes act differently. After -2 the batch of 2 stays whole and goes again with
        // record 3; after 500 that batch of 3 is cut into posts of 1 and 2, which are accepted.
        m_service->codes = {-2, 500};
        add(1);
        add(2);
        testsupport::awaitTask(mgr().flush());
        restart();
        add(3);
        testsupport::awaitTask(mgr().flush());
        testsupport::awaitTask(mgr().flush());
        QCOMPARE(mgr().pendingCount(), 0);
        QCOMPARE(m_service->events, QStringList({"apply 1", "apply 1", "post 2", "apply 1", "post 3", "post 1", "post 2"}));
        // A sync that replaced the snapshot asks for what is still queued, in queue order.
        add(4);
        add(5, "del_error");
        m_applied.clear();
        // Answers how many records it applied. Both go to the applier in one call, not one call
        // each as when they were added.
        QCOMPARE(testsupport::awaitTask(mgr().reapplyQueued()), 2);
        QCOMPARE(m_applied.size(), size_t(1));
        QCOMPARE(m_applied[0][0]["properties"]["data_id"], Json(4));
        QCOMPARE(m_applied[0][1]["type"], Json("del_error"));
        // The queued records belong to user 7, so there is nothing to reapply for user 8.
        m_user = 8;
        QCOMPARE(testsupport::awaitTask(mgr().reapplyQueued()), 0);
    }

    // A snapshot that cannot be written is no refusal: the record stays queued, on disk too,
    // is sent, and the sync that follows applies it.
    void unwritableSnapshotKeepsTheRecordQueued()
    {
        m_applyFails = true;
        // Answers true although the applier throws: the result is about queueing, not about the
        // snapshot.
        QVERIFY(mgr().addRecord(Json{{"topic_id", 10}, {"data_id", 1}}, QStringLiteral("add_result")));
        QCOMPARE(mgr().pendingCount(), 1);
        QVERIFY(m_applied.empty());
        // With the applier still failing, the record can only come back from the queue file.
        restart();
        QCOMPARE(mgr().pendingCount(), 1);
        m_applyFails = false;
        QCOMPARE(testsupport::awaitTask(mgr().reapplyQueued()), 1);
        QCOMPARE(m_applied.size(), size_t(1));
        QCOMPARE(m_applied[0][0]["properties"]["data_id"], Json(1));
        testsupport::awaitTask(mgr().flush());
        QCOMPARE(m_service->dataIds(0), std::vector<int>{1});
        QCOMPARE(mgr().pendingCount(), 0);
    }

    // Of these codes, 0 alone takes the record out of the queue.
    void replyCodes_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("sent");
        QTest::newRow("success") << 0 << true;
        QTest::newRow("2xx body that is no reply map") << -3 << false;
        QTest::newRow("transport failure") << -2 << false;
        QTest::newRow("request never built") << -4 << false;
        QTest::newRow("body code refused") << 500 << false;
        QTest::newRow("body code 401") << 401 << false;
    }
    void replyCodes()
    {
        QFETCH(int, code);
        QFETCH(bool, sent);
        m_service->codes = {code};
        add(1);
        testsupport::awaitTask(mgr().flush());
        QCOMPARE(mgr().pendingCount(), sent ? 0 : 1);
        // Reading the file again shows that it agrees with the count in memory.
        restart();
        QCOMPARE(mgr().pendingCount(), sent ? 0 : 1);
    }

    void aRefusedRecordIsIsolatedThenSetAsideUntilTheNextSignIn()
    {
        mgr().setMaxRefusals(3);
        // Refuses any body that contains record 4, so its neighbours get through only in posts
        // without it.
        m_service->judge = [](const Json &body) {
            for (const auto &r : body["records"])
                if (r["properties"].value("data_id", 0) == 4)
                    return 1001;
            return 0;
        };
        for (int i = 1; i <= 7; ++i)
            add(i);
        // One flush is enough to split the refused batches until 4 stands alone and the other six
        // are accepted.
        testsupport::awaitTask(mgr().flush());
        // Every other record went; the refused one waits.
        QCOMPARE(mgr().pendingCount(), 1);
        QCOMPARE(mgr().pendingRecords()[0].properties["data_id"], Json(4));
        std::set<int> sent;
        for (size_t i = 0; i < m_service->bodies.size(); ++i)
            if (m_service->judge(m_service->bodies[i]) == 0)
                for (int id : m_service->dataIds(i))
                    sent.insert(id);
        QCOMPARE(sent, (std::set<int>{1, 2, 3, 5, 6, 7}));
        // Alone it is refused again; once the service has taken other posts meanwhile it is set
        // aside: kept, counted, and no longer posted.
        for (int round = 0; round < 3 && mgr().setAsideCount() == 0; ++round) {
            // The new ids are accepted, which shows that the service works and the fault lies with
            // record 4. Compare aServiceRefusingEverythingLosesNothing, where no post succeeds.
            add(100 + round);
            testsupport::awaitTask(mgr().flush());
        }
        QCOMPARE(mgr().setAsideCount(), 1);
        // A record set aside still counts as pending.
        QCOMPARE(mgr().pendingCount(), 1);
        // The number of posts so far is also the index of the next one, which must hold 200
        // without 4.
        const size_t posts = m_service->bodies.size();
        add(200);
        testsupport::awaitTask(mgr().flush());
        QCOMPARE(m_service->dataIds(posts), std::vector<int>{200});
        QCOMPARE(m_service->bodies.size(), posts + 1);

        // Still set aside after a restart; the next sign-in tries it again, and an accepted post
        // is the only thing that takes it out of the queue.
        restart();
        QCOMPARE(mgr().setAsideCount(), 1);
        testsupport::awaitTask(mgr().flush());
        QCOMPARE(m_service->bodies.size(), posts + 1);
        // Answers how many records went back to the queue; without this call the flush above
        // posted nothing.
        QCOMPARE(mgr().retrySetAside(), 1);
        m_service->judge = {};
        testsupport::awaitTask(mgr().flush());
        QCOMPARE(m_service->dataIds(posts + 1), std::vector<int>{4});
        QCOMPARE(mgr().pendingCount(), 0);
        restart();
        QCOMPARE(mgr().pendingCount(), 0);
    }

    void aServiceRefusingEverythingLosesNothing()
    {
        // Six rounds go well past the limit of 2, so records would be set aside if refusals alone
        // were enough.
        mgr().setMaxRefusals(2);
        m_service->judge = [](const Json &) { return 1001; };
        for (int i = 1; i <= 20; ++i)
            add(i);
        for (int round = 0; round < 6; ++round)
            testsupport::awaitTask(mgr().flush());
        QCOMPARE(mgr().pendingCount(), 20);
        // Bounded: a send gives up after a run of refusals.
        QVERIFY(m_service->bodies.size() < 6 * 13);
        m_service->judge = {};
        // This sends all 20 without retrySetAside(), so none had been set aside while the service
        // accepted nothing.
        testsupport::awaitTask(mgr().flush());
        QCOMPARE(mgr().pendingCount(), 0);
    }

    void aLongQueueGoesInPostsOf500()
    {
        // Keeps the threshold from starting sends while the records are added, so the flush makes
        // all the posts.
        mgr().setThreshold(100000);
        for (int i = 1; i <= 1200; ++i)
            add(i);
        testsupport::awaitTask(mgr().flush());
        // 1200 records at a batch limit of 500 make posts of 500, 500 and 200.
        QCOMPARE(m_service->bodies.size(), size_t(3));
        QCOMPARE(m_service->bodies[0]["records"].size(), size_t(500));
        QCOMPARE(m_service->bodies[2]["records"].size(), size_t(200));
        QCOMPARE(m_service->dataIds(2).back(), 1200);
        // The second post failing keeps the rest, in order.
        m_service->bodies.clear();
        for (int i = 1; i <= 1200; ++i)
            add(i);
        // The first 500 are accepted and the second post fails, which ends the flush: 1200 - 500
        // leaves 700, with 501 in front.
        m_service->codes = {0, -2};
        testsupport::awaitTask(mgr().flush());
        QCOMPARE(mgr().pendingCount(), 700);
        QCOMPARE(mgr().pendingRecords().front().properties["data_id"], Json(501));
    }

    void unreadableStoredRecordsAreDropped()
    {
        add(1);
        add(2);
        add(3);
        // The manager lets go of its queue before the rows are changed behind its back, so the
        // next start has to read them from the file.
        mgr().shutdown();
        {
            SqliteDatabase db(m_storePath);
            // Row ids follow the order of adding, so records 1 and 3 are spoiled, one in its JSON
            // and one in its time, and 2 stays readable.
            db.exec("UPDATE outbox SET properties = '{broken' WHERE id = 1");
            db.exec("UPDATE outbox SET created_at = 'soon' WHERE id = 3");
        }
        testsupport::awaitTask(mgr().initInstance(m_prefs.get(), m_storePath));
        QCOMPARE(mgr().pendingCount(), 1);
        QCOMPARE(mgr().pendingRecords()[0].properties["data_id"], Json(2));
        mgr().shutdown();
        SqliteDatabase db(m_storePath);
        // The bad rows are deleted from the file too, not just skipped while reading.
        QCOMPARE(db.scalar("SELECT count(*) FROM outbox")->toInt(), 1);
    }

    // Start-up reads the queue file of the last run; answers given while it could not be read yet
    // are held in memory and go behind the stored ones, none of them lost.
    void recordsQueuedBeforeTheFileIsReadAreKept()
    {
        add(1);
        add(2);
        mgr().shutdown();
        // The file cannot be opened at first (a folder stands at the path): the answer stays in memory.
        testsupport::awaitTask(mgr().initInstance(m_prefs.get(), m_dir.path()));
        add(3);
        // Just record 3 counts here: 1 and 2 are in a file that has not been read in this run.
        QCOMPARE(mgr().pendingCount(), 1);
        // No shutdown() comes first, because record 3 exists in memory alone and has to survive
        // into this second start.
        testsupport::awaitTask(mgr().initInstance(m_prefs.get(), m_storePath));
        std::vector<int> queued;
        for (const RecordData &r : mgr().pendingRecords())
            queued.push_back(r.properties.value("data_id", -1));
        QVERIFY2(queued == (std::vector<int>{1, 2, 3}),
                 "records queued before the queue file was read must be kept, behind the stored ones");
        testsupport::awaitTask(mgr().flush());
        QCOMPARE(m_service->bodies.size(), size_t(1));
        QCOMPARE(m_service->dataIds(0), (std::vector<int>{1, 2, 3}));
        // Record 3 joined the stored queue late, and its acceptance must clear it from the file
        // like the others.
        restart();
        QCOMPARE(mgr().pendingCount(), 0);
    }

    void anOldPreferenceQueueIsImported()
    {
        mgr().shutdown();
        const QString a = R"({"type":"add_collect","properties":{"question_id":9},"createdAt":"2024-05-01 10:00:00","flushAt":null})";
        const QString b = R"({"type":"del_collect","properties":{"question_id":9},"createdAt":"2024-05-01 10:00:05","flushAt":"2024-05-01 10:00:06"})";
        // Two of the four entries are usable. One is not JSON and one lacks its properties and
        // time; both are skipped without stopping the import.
        m_prefs->setStringList(LocalRecordManager::storageKey, {a, "not json", b, R"({"type":"x"})"});
        testsupport::awaitTask(mgr().initInstance(m_prefs.get(), m_storePath));
        // The key is removed once imported, so the next start doesn't queue the same records
        // again.
        QVERIFY(!m_prefs->contains(LocalRecordManager::storageKey));
        QCOMPARE(mgr().pendingCount(), 2);
        // They carry no user: the next signed-in user's send takes them, in their order.
        QCOMPARE(mgr().pendingCountFor(std::nullopt), 2);
        m_user = 42;
        testsupport::awaitTask(mgr().flush());
        QCOMPARE(m_service->bodies.size(), size_t(1));
        QCOMPARE(m_service->bodies[0]["records"][0]["type"], Json("add_collect"));
        // An imported record keeps the time it was first made, not the time of the import.
        QCOMPARE(m_service->bodies[0]["records"][1]["createdAt"], Json("2024-05-01 10:00:05"));
        QCOMPARE(mgr().pendingCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TestSyncOutbox)
#include "tst_sync_outbox.moc"
