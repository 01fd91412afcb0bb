// The roads of the sync at sign-in, against the local service, with their failures.
#include "manual_clock.h"
#include "progress_wiring.h"
#include "progress/snapshot/snapshot_database_service.h"
#include "sync_fixture.h"
#include "await_task.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QThread>
#include <mutex>

// Runs SnapshotSync::init() against the local service and checks which road it took, which rows
// the snapshot holds and what became of the sync time. The road follows from the state a test
// prepares first: a signed-in user, a snapshot file, a stored sync time, rows on the service, runs
// in the legacy database. Closing the snapshot database and calling init_() again stands for the
// next sign-in. What carries over between the two is the file and the Preferences, including the
// key of a download still owed, so the tests use a new user each time.
class TestSyncRoads : public QObject
{
    Q_OBJECT
    SyncFixture f;
    qint64 m_nextUser = 100;

    // A new id has no snapshot file, no sync time and no rows on the service, so a test adds just
    // the state that its road needs.
    qint64 freshUser()
    {
        const qint64 id = ++m_nextUser;
        f.signIn(id);
        return id;
    }
    // True does not mean that the service's rows arrived: a failed download that leaves an empty
    // snapshot also returns true. That is why the tests check lastRoad() as well.
    bool init_() { return testsupport::awaitTask(SnapshotSync::init()); }
    QString snapshotPath() { return SnapshotDatabaseProvider::db().filePath(); }
    qint64 now() { return QDateTime::currentMSecsSinceEpoch(); }
    // Call it after the sign-in, since the rows go into the legacy database of the current user.
    // It leaves one paper and two answers, one right and one wrong, which explains the counts of 1
    // and 2 after a migration.
    void makeLegacyRuns(qint64 user)
    {
        SqliteDatabase &db = RecordDatabaseProvider::db().database();
        // A mismatch returns from this helper only; the calling test runs on without the legacy
        // rows, though it is already marked as failed.
        QCOMPARE(RecordDatabaseProvider::db().openedUserId(), std::optional<qint64>(user));
        db.exec("INSERT INTO paper (uuid, name, type, score, category_id) VALUES ('legacy-1', '旧练习', 2, 80, 3)");
        db.exec("INSERT INTO history (uuid, topic_id, data_id, result, type, category_id, paper_type) "
                "VALUES ('legacy-1', 50, 5, 1, 0, 3, 2), ('legacy-1', 60, 6, 0, 0, 3, 2)");
    }

private slots:
    void initTestCase() { QVERIFY(f.start()); }
    void init()
    {
        f.service.reset();
        // Closes the legacy database of the previous user, so that its next use opens the one of
        // whoever is signed in by then.
        RecordDatabaseProvider::db().close();
    }
    void cleanup() { f.signOut(); }

    void signedOutTouchesNothing()
    {
        f.signOut();
        QVERIFY(!init_());
        QCOMPARE(SnapshotSync::lastRoad(), SnapshotSync::Road::SignedOut);
        // Without a user not even the online check is sent.
        QVERIFY(f.pathsRequested().isEmpty());
    }

    void emptyRoad()
    {
        freshUser();
        QVERIFY(init_());
        QCOMPARE(SnapshotSync::lastRoad(), SnapshotSync::Road::Empty);
        QVERIFY(QFile::exists(snapshotPath()));
        QCOMPARE(f.localCount("app_user_result"), 0);
        // The service holds nothing: the sync time starts now, so the next sign-in pulls
        // what other devices change from here on.
        QVERIFY(qAbs(*SnapshotSync::syncTime() - now()) < 5000);
        // The online check alone settles this road: with nothing on the service, no download is
        // tried.
        QCOMPARE(f.pathsRequested(), QStringList{"qmr_user_record/check_is_online"});

        SnapshotDatabaseProvider::db().quitDatabaseInstance();
        QVERIFY(init_());
        QCOMPARE(SnapshotSync::lastRoad(), SnapshotSync::Road::Incremental);
        // The stamp left by the empty road is enough for the second sign-in to pull changes,
        // though the snapshot has no rows.
        QCOMPARE(f.pathsRequested().count("qmr_user_snapshot/check_update"), 1);
    }

    void fileWithRowsAndNoSyncTimeStampsWithoutRequests()
    {
        freshUser();
        // Tracking before any sync creates the snapshot file with one row and no sync time, the
        // state this road is for.
        SnapshotDatabaseProvider::db().track(Json::array({Json{{"type", "add_collect"},
                                                               {"properties", {{"question_id", 9}, {"category_id", 3}}}}}));
        QCOMPARE(f.localCount("app_user_collect"), 1);
        QVERIFY(init_());
        QCOMPARE(SnapshotSync::lastRoad(), SnapshotSync::Road::Stamped);
        QVERIFY(SnapshotSync::syncTime().has_value());
        QVERIFY(f.pathsRequested().isEmpty());
    }

    void downloadRoad()
    {
        const qint64 u = freshUser();
        f.seed(u, "app_user_result", Json::array({SyncFixture::answerRow("run-1", 1), SyncFixture::answerRow("run-1", 2, 0)}));
        f.seed(u, "app_user_paper", Json::array({Json{{"uuid", "run-1"}, {"name", "第一章"}, {"type", 2},
                                                        {"bundle_id", kTestBundle.toStdString()}, {"question_ids", "[10,20]"}}}));
        // Taken before the sync, as the lower bound for the stamp checked below.
        const qint64 before = now();
        QVERIFY(init_());
        QCOMPARE(SnapshotSync::lastRoad(), SnapshotSync::Road::Download);
        QCOMPARE(f.localCount("app_user_result"), 2);
        QCOMPARE(f.localRows("SELECT name, question_ids FROM app_user_paper")[0]["name"], "第一章");
        const qint64 stamp = *SnapshotSync::syncTime();
        // Taken before the download: rows the service changes meanwhile come with the next pull.
        QVERIFY(stamp >= before && stamp <= now());
        QCOMPARE(f.localRows("PRAGMA user_version")[0]["user_version"], 1);
    }

    void downloadFailures_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("status 500") << "status";
        QTest::newRow("dropped connection") << "drop";
        QTest::newRow("empty body") << "empty";
        QTest::newRow("html page") << "html";
        QTest::newRow("truncated gzip") << "truncated";
        QTest::newRow("gzip of no database") << "garbage";
    }
    void downloadFailures()
    {
        QFETCH(QString, how);
        const qint64 u = freshUser();
        // The service has one answer and the device has legacy runs. Taking the failed download
        // for an empty service would start a migration, which the upload check below rules out.
        f.seed(u, "app_user_result", Json::array({SyncFixture::answerRow("run-9", 1)}));
        makeLegacyRuns(u);
        // The faults of the connection and the reply are scripted on this path, while the two
        // damaged gzip files are ordered from the records control. The dropped connection is
        // repeated because the network stack may send a request again, and a second try must not
        // succeed.
        const std::string path = "qmr_user_snapshot/download";
        if (how == "status")
            f.service.script(Json{{"path", path}, {"statuses", {500}}});
        else if (how == "drop")
            f.service.script(Json{{"path", path}, {"drop", true}, {"times", 5}});
        else if (how == "empty" || how == "html")
            f.service.script(Json{{"path", path}, {"malformed", how.toStdString()}, {"times", 1}});
        else
            f.service.control("POST", "/__dev/records/fail", Json{{"download", how.toStdString()}});

        // The failure is not reported as a failed sync: the user goes on with an empty snapshot.
        QVERIFY(init_());
        // The service holds the history: no migration over it, an empty snapshot meanwhile, and
        // neither a sync time nor anything else that would hide the history later.
        QCOMPARE(SnapshotSync::lastRoad(), SnapshotSync::Road::Empty);
        QVERIFY(!f.pathsRequested().contains("qmr_user_record/upload"));
        QVERIFY(!SnapshotSync::syncTime().has_value());
        QCOMPARE(f.localCount("app_user_result"), 0);

        // The user practises meanwhile; the next sign-in still fetches the service's rows.
        SnapshotDatabaseProvider::db().track(Json::array({Json{{"type", "add_result"},
                                                               {"properties", SyncFixture::answerRow("run-10", 7)}}}));
        SnapshotDatabaseProvider::db().quitDatabaseInstance();
        QVERIFY(init_());
        // A file with rows and no sync time is otherwise just stamped, without a request. The
        // download still owed makes this sign-in pull instead, and the answer written in between
        // is kept.
        QCOMPARE(SnapshotSync::lastRoad(), SnapshotSync::Road::Incremental);
        // run-9 from the service and run-10 from here.
        QCOMPARE(f.localCount("app_user_result"), 2);
        QVERIFY(SnapshotSync::syncTime().has_value());
        // The note of the owed download goes once the rows are here; left behind, it would keep
        // steering later sign-ins.
        QVERIFY(!Preferences::shared().contains(SnapshotSync::pendingDownloadKey()));
    }

    void incrementalRoad()
    {
        const qint64 u = freshUser();
        f.seed(u, "app_user_result", Json::array({SyncFixture::answerRow("run-1", 1), SyncFixture::answerRow("run-1", 2)}));
        f.seed(u, "app_user_collect", Json::array({Json{{"question_id", 5}, {"bundle_id", kTestBundle.toStdString()},
                                                          {"category_id", 3}}}));
        QVERIFY(init_());
        QCOMPARE(SnapshotSync::lastRoad(), SnapshotSync::Road::Download);
        // The stamp of the download, which the next pull has to send as its starting point.
        const qint64 first = *SnapshotSync::syncTime();

        // Later, on the service: a new answer and a changed one. Here: the favourite changed.
        const QString later = QDateTime::currentDateTime().addSecs(5).toString("yyyy-MM-dd HH:mm:ss");
        f.seed(u, "app_user_result", Json::array({SyncFixture::answerRow("run-2", 3, 1, later.toStdString()),
                                                  SyncFixture::answerRow("run-1", 2, 0, later.toStdString())}));
        f.seed(u, "app_user_collect", Json::array({Json{{"question_id", 5}, {"bundle_id", kTestBundle.toStdString()},
                                                          {"category_id", 4}, {"updated_at", later.toStdString()}}}));
        // The local removal is dated ten seconds ahead, five after the service's change to the
        // same favourite, so the local one is the newer of the two.
        testsupport::useProgressClock(testsupport::wallClock([] { return QDateTime::currentDateTime().addSecs(10); }));
        SnapshotDatabaseProvider::db().track(Json::array({Json{{"type", "del_collect"}, {"properties", {{"question_id", 5}}}}}));
        // Back to the real clock before the sync, so the shifted time touches the removal and
        // nothing else.
        testsupport::useProgressClock({});
        SnapshotDatabaseProvider::db().quitDatabaseInstance();

        // The rows changed here are looked up on a worker, not on the interface thread.
        std::mutex readMutex;
        // Stays null if the "reading" stage is never reported, which the check below tells apart
        // from a read on the wrong thread. The mutex is there because the hook may be called from
        // a worker.
        QThread *readOn = nullptr;
        SnapshotDatabaseProvider::db().setBackgroundHook([&](const char *stage) {
            std::lock_guard lock(readMutex);
            if (qstrcmp(stage, "reading") == 0)
                readOn = QThread::currentThread();
        });
        // The result is kept and checked after the hook is removed. A QVERIFY here could return
        // early and leave a hook that refers to local variables of this test.
        const bool synced = init_();
        SnapshotDatabaseProvider::db().setBackgroundHook({});
        QVERIFY(synced);
        QVERIFY(readOn && readOn != QThread::currentThread());
        QCOMPARE(SnapshotSync::lastRoad(), SnapshotSync::Road::Incremental);
        const Json sent = f.service.requestsTo("qmr_user_snapshot/check_update");
        QCOMPARE(sent.size(), size_t(1));
        const Json body = Json::parse(sent[0]["body"].get<std::string>());
        // The pull starts where the download left off, not at the time of this sign-in.
        QCOMPARE(body["last_sync_time"].get<qint64>(), first);
        // The filters are JSON text inside the JSON body, so they are parsed a second time.
        const Json filters = Json::parse(body["blacklist_filters"].get<std::string>());
        QVERIFY(filters.contains("app_user_collect"));
        QCOMPARE(filters["app_user_collect_num"], 7);
        // Only the favourites were changed here. The answers all came from the service, so their
        // table must not be held back from the pull.
        QVERIFY(!filters.contains("app_user_result"));

        // The answers came; the favourite changed here was not overwritten by the service's copy.
        QCOMPARE(f.localRows("SELECT result FROM app_user_result WHERE uuid = 'run-1' AND data_id = 2")[0]["result"], 0);
        // run-1 with questions 1 and 2, and run-2 with question 3. The changed answer replaced its
        // row instead of adding a fourth.
        QCOMPARE(f.localCount("app_user_result"), 3);
        const Json fav = f.localRows("SELECT category_id, deleted_at FROM app_user_collect")[0];
        // The service's copy says 4; category 3 together with the deletion mark shows that the
        // local row won as a whole.
        QCOMPARE(fav["category_id"], 3);
        QVERIFY(!fav["deleted_at"].is_null());
        // The service's time is the new sync time.
        QVERIFY(*SnapshotSync::syncTime() >= first);
        // Neither the rows dated five seconds ahead nor the clock set ten seconds ahead may push
        // the sync time into the future, or the next pull would skip changes.
        QVERIFY(*SnapshotSync::syncTime() <= now());
    }

    void incrementalRefusedKeepsEverything()
    {
        const qint64 u = freshUser();
        f.seed(u, "app_user_result", Json::array({SyncFixture::answerRow("run-1", 1)}));
        QVERIFY(init_());
        // A value that no clock would give and that differs from the 99999 in the replies below,
        // so any write to the sync time shows.
        Preferences::shared().setInt(SnapshotDatabaseProvider::db().syncTimePrefsKey(), 12345);
        // Stays on the service through all the refused replies and is what the last sync has to
        // bring.
        f.seed(u, "app_user_result", Json::array({SyncFixture::answerRow("run-3", 9)}));
        // Hostile replies that carry rows: a code that reads as 0 only when cut down to an int,
        // and "data" twice (a tree holds the second, a stream would hand over both).
        const auto pull = [](const Json &rows) {
            // The rows are well formed, so a reply that was accepted by mistake would raise the
            // local count or move the sync time to 99999.
            return Json{{"last_sync_time", 99999}, {"update_data", {{"app_user_result", rows}}}};
        };
        const Json row7 = SyncFixture::answerRow("run-7", 7), row8 = SyncFixture::answerRow("run-8", 8);
        // 4294967296 is 2 to the power of 32: its lower 32 bits are all zero, so a 32-bit read
        // would take it for the success code.
        const std::string beyondInt = R"({"code":4294967296,"msg":"ok","data":)" + pull(Json::array({row7})).dump() + "}";
        // Written as text because a Json object cannot hold the same key twice.
        const std::string dataTwice = R"({"code":0,"msg":"ok","data":)" + pull(Json::array({row7})).dump()
                                      + R"(,"data":)" + pull(Json::array({row8})).dump() + "}";
        const Json scripts[] = {
            {{"bodyCode", 500}},
            {{"malformed", "notjson"}},
            {{"rawBody", beyondInt}},
            {{"rawBody", dataTwice}},
            {{"malformed", "deep"}}, // "msg" nested 100,000 deep
        };
        // A copy, since path and times are added to it. With times at 1, each script is used up by
        // the one sync that follows it.
        for (Json how : scripts) {
            how["path"] = "qmr_user_snapshot/check_update";
            how["times"] = 1;
            f.service.script(how);
            // A refused pull still returns true, as the snapshot remains usable. The message is
            // cut to 80 characters because the scripted bodies can be long.
            QVERIFY2(init_(), how.dump().substr(0, 80).c_str());
            QCOMPARE(*SnapshotSync::syncTime(), 12345);
            QCOMPARE(f.localCount("app_user_result"), 1);
        }
        // Without a script the rows come.
        QVERIFY(init_());
        // The first answer and run-3. Neither run-7 nor run-8 from the refused replies got in, and
        // the unchanged sync time let the pull still find run-3.
        QCOMPARE(f.localCount("app_user_result"), 2);
    }

    void migrationRoad()
    {
        const qint64 u = freshUser();
        // The service has no rows for this user and the legacy database does; both are needed for
        // a migration.
        makeLegacyRuns(u);
        QVERIFY(init_());
        QCOMPARE(SnapshotSync::lastRoad(), SnapshotSync::Road::Migration);
        const Json state = f.service.control("GET", "/__dev/records/state")["data"];
        QCOMPARE(state["uploads"].size(), size_t(1));
        // The name carries the user id: for user 120 it would be user_data_120_v20.db.gz.
        QCOMPARE(state["uploads"][0]["fileName"], QStringLiteral("user_data_%1_v20.db.gz").arg(u).toStdString());
        QCOMPARE(state["uploads"][0]["contentType"], "application/octet-stream");
        QCOMPARE(f.localCount("app_user_paper"), 1);
        QCOMPARE(f.localCount("app_user_result"), 2);
        QVERIFY(SnapshotSync::syncTime().has_value());
        // Once the file exists the migration never runs again; the legacy file keeps its data.
        SnapshotDatabaseProvider::db().quitDatabaseInstance();
        QVERIFY(init_());
        QCOMPARE(SnapshotSync::lastRoad(), SnapshotSync::Road::Incremental);
        // The migration copies the legacy runs and does not remove them, so their presence alone
        // must not start another one.
        QVERIFY(RecordDatabaseProvider::db().hasLegacyData());
        QCOMPARE(f.service.control("GET", "/__dev/records/state")["data"]["uploads"].size(), size_t(1));
    }

    // A migration cut off by a failed upload or download is taken again at the next sign-in,
    // though the pages opened an empty snapshot meanwhile (and answers written into it stay).
    void migrationFailures_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("practised"); // an answer written here before the next sign-in
        QTest::newRow("upload refused") << "refused" << false;
        QTest::newRow("upload answers 503") << "503" << false;
        QTest::newRow("upload answers an html page") << "html" << false;
        QTest::newRow("upload connection dropped") << "drop" << false;
        QTest::newRow("download fails") << "download" << false;
        QTest::newRow("upload refused, then an answer here") << "refused" << true;
    }
    void migrationFailures()
    {
        QFETCH(QString, fault);
        QFETCH(bool, practised);
        const qint64 u = freshUser();
        makeLegacyRuns(u);
        // Each fault lasts for the first sign-in only, so that the second one can succeed without
        // the script being cleared.
        const std::string upload = "qmr_user_record/upload";
        if (fault == "refused")
            f.service.script(Json{{"path", upload}, {"bodyCode", 500}, {"times", 1}});
        else if (fault == "503")
            f.service.script(Json{{"path", upload}, {"statuses", {503}}});
        else if (fault == "html")
            f.service.script(Json{{"path", upload}, {"malformed", "html"}, {"times", 1}});
        else if (fault == "drop")
            f.service.script(Json{{"path", upload}, {"drop", true}, {"times", 2}}); // the network stack sends it once more
        else
            f.service.script(Json{{"path", "qmr_user_snapshot/download"}, {"statuses", {503}}});
        // Must come before init_(). QTest also fails the test if the expected message never
        // appears, so this checks which of the two steps is blamed.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(fault == "download" ? "^Snapshot init failed: Snapshot download failed$"
                                                                                : "^Snapshot init failed: Snapshot upload failed$"));
        // Unlike in downloadFailures(), a download that fails after the upload makes the whole
        // sync fail here, with no empty snapshot passed off as a result.
        QVERIFY(!init_());
        QCOMPARE(SnapshotSync::lastRoad(), SnapshotSync::Road::Failed);
        QVERIFY(!SnapshotSync::syncTime().has_value());
        // The sign-in goes on and the pages read the history: the file exists from here on.
        QCOMPARE(f.localCount("app_user_result"), 0);
        if (practised)
            SnapshotDatabaseProvider::db().track(Json::array({Json{{"type", "add_result"},
                                                                   {"properties", SyncFixture::answerRow("here-1", 70)}}}));
        SnapshotDatabaseProvider::db().quitDatabaseInstance();

        // The next sign-in finishes the job: the legacy history is on the service and here.
        // Uploaded before the download failed, it is the service's history to download.
        const bool uploaded = fault == "download";
        QVERIFY(init_());
        QCOMPARE(SnapshotSync::lastRoad(), uploaded ? SnapshotSync::Road::Download : SnapshotSync::Road::Migration);
        // Two in all cases: the answer here-1 was written to the local snapshot and is not part of
        // the uploaded legacy history.
        QCOMPARE(f.serviceRows(u, "app_user_result").size(), size_t(2));
        // The two legacy answers, plus here-1 where one was written, which must outlive the
        // arrival of the migrated history.
        QCOMPARE(f.localCount("app_user_result"), practised ? 3 : 2);
        QCOMPARE(f.localRows("SELECT name FROM app_user_paper WHERE uuid = 'legacy-1'")[0]["name"], "旧练习");
        QVERIFY(SnapshotSync::syncTime().has_value());
        QVERIFY(!Preferences::shared().contains(SnapshotSync::pendingDownloadKey()));
        // And it is not taken once more.
        SnapshotDatabaseProvider::db().quitDatabaseInstance();
        QVERIFY(init_());
        QCOMPARE(SnapshotSync::lastRoad(), SnapshotSync::Road::Incremental);
        // One accepted upload over three sign-ins. The refused or dropped attempts do not count,
        // and after a failed download the history is not sent again.
        QCOMPARE(f.service.control("GET", "/__dev/records/state")["data"]["uploads"].size(), size_t(1));
    }

    // An online check answered with code 0 but no boolean says nothing: the download stays owed
    // and the next sign-in brings the service's rows.
    void anOnlineCheckWithoutABooleanIsNoAnswer_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("a word") << QByteArray(R"({"code": 0, "data": "yes"})");
        QTest::newRow("true as text") << QByteArray(R"({"code": 0, "data": "true"})");
        QTest::newRow("a number") << QByteArray(R"({"code": 0, "data": 1})");
        QTest::newRow("a map") << QByteArray(R"({"code": 0, "data": {"online": true}})");
        QTest::newRow("no data") << QByteArray(R"({"code": 0})");
    }
    void anOnlineCheckWithoutABooleanIsNoAnswer()
    {
        QFETCH(QByteArray, reply);
        const qint64 u = freshUser();
        // Dated in the past on purpose: if the unclear answer were taken for an empty service and
        // the sync time set to now, the next pull would ask for later changes and pass these rows
        // by.
        f.seed(u, "app_user_result", Json::array({SyncFixture::answerRow("run-1", 1, 1, "2024-05-01 10:00:00"),
                                                  SyncFixture::answerRow("run-1", 2, 0, "2024-05-01 10:00:00")}));
        // Replaces the reply of the online check for the first sign-in; the second one gets a real
        // answer again.
        f.service.control("POST", "/__dev/records/online", Json{{"reply", Json::parse(reply.toStdString())}});
        QVERIFY(init_());
        QCOMPARE(SnapshotSync::lastRoad(), SnapshotSync::Road::Empty);
        QVERIFY(!SnapshotSync::syncTime().has_value());
        // This key is what tells a snapshot that is empty for want of an answer from one that is
        // empty because the service holds nothing.
        QVERIFY(Preferences::shared().contains(SnapshotSync::pendingDownloadKey()));

        SnapshotDatabaseProvider::db().quitDatabaseInstance();
        QVERIFY(init_());
        // Nothing was written here in between, and the whole snapshot is downloaded. In
        // downloadFailures(), with a local answer in the file, the same debt is settled by a pull.
        QCOMPARE(SnapshotSync::lastRoad(), SnapshotSync::Road::Download);
        QCOMPARE(f.localCount("app_user_result"), 2);
        QVERIFY(SnapshotSync::syncTime().has_value());
        QVERIFY(!Preferences::shared().contains(SnapshotSync::pendingDownloadKey()));
    }
};

QTEST_GUILESS_MAIN(TestSyncRoads)
#include "tst_sync_roads.moc"
