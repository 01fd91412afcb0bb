// Kills a process that queues and flushes answers, at named points of the outbox and at random
// moments once records are queued; after a last flush every answer queued before a kill has
// reached the service and the snapshot, each once.
//   QUORVEL_KILL_ROUNDS  random kills (default 8; a long run uses 200:
//                        QUORVEL_KILL_ROUNDS=200 ctest -R tst_sync_faults --timeout 900)
//   QUORVEL_KILL_SEED    seed of the random kills (default 20241215)
#include "sync_fixture.h"
#include "await_task.h"

#include <QCoro/QCoroTask>
#include <QProcess>
#include <QRandomGenerator>
#include <set>

class TestSyncFaults : public QObject
{
    Q_OBJECT
    SyncFixture f;
    qint64 m_nextUser = 500;

    struct Run
    {
        std::set<int> queued;   // "Q" lines: addRecord returned
        int lastAdding = 0;     // the last "A" line: addRecord was called
        QByteArray out;
    };

    QString helper() { return qEnvironmentVariable("QUORVEL_BUILD_DIR") + "/tests/sync/sync_fault_helper"; }
    QString token(qint64 user)
    {
        auto r = f.service.control("POST", "/__dev/token", SyncFixture::Json{{"userId", user}});
        return QString::fromStdString(r["data"]["token"].get<std::string>());
    }
    QStringList args(const QString &home, qint64 user, const QString &tok)
    {
        return {"--home", home, "--user", QString::number(user), "--token", tok};
    }
    static void collect(Run &run, const QByteArray &out)
    {
        run.out += out;
        for (const QByteArray &line : out.split('\n')) {
            if (line.startsWith("Q "))
                run.queued.insert(line.mid(2).toInt());
            else if (line.startsWith("A "))
                run.lastAdding = line.mid(2).toInt();
        }
    }
    // The last flush, then: every answer in `required` is at the service and in the snapshot.
    void checkNothingLost(const QString &home, qint64 user, const QString &tok, const std::set<int> &required)
    {
        QProcess last;
        last.start(helper(), args(home, user, tok) << "--flush-only");
        QVERIFY(last.waitForFinished(60000));
        const QByteArray tail = last.readAllStandardOutput();
        QVERIFY2(last.exitCode() == 0 && tail.contains("DONE 0"),
                 (tail + last.readAllStandardError().right(3000)).constData());

        std::set<int> atService;
        for (const auto &row : f.serviceRows(user, "app_user_result"))
            atService.insert(int(row["data_id"].get<qint64>()));
        std::vector<int> missing;
        std::set_difference(required.begin(), required.end(), atService.begin(), atService.end(),
                            std::back_inserter(missing));
        QVERIFY2(missing.empty(), qPrintable(QStringLiteral("%1 answers never reached the service (first %2)")
                                                 .arg(missing.size())
                                                 .arg(missing.empty() ? 0 : missing.front())));

        AppPaths::setRoot(home);
        f.user = user;
        std::set<int> local;
        for (const auto &row : f.localRows("SELECT data_id FROM app_user_result WHERE uuid = 'fault-run'"))
            local.insert(int(row["data_id"].get<qint64>()));
        const qint64 rows = f.localCount("app_user_result");
        SnapshotDatabaseProvider::db().quitDatabaseInstance();
        f.user.reset();
        missing.clear();
        std::set_difference(required.begin(), required.end(), local.begin(), local.end(), std::back_inserter(missing));
        QVERIFY2(missing.empty(), qPrintable(QStringLiteral("%1 answers are not in the snapshot").arg(missing.size())));
        // Each answer once: repeats of a post were upserts.
        QCOMPARE(rows, qint64(local.size()));
    }

private slots:
    void initTestCase() { QVERIFY(f.start()); }

    void killedAtANamedPoint_data()
    {
        QTest::addColumn<QString>("point");
        QTest::addColumn<int>("nth");
        QTest::newRow("after the local apply, before the post: first") << "applied" << 1;
        QTest::newRow("after the local apply, before the post: later") << "applied" << 13;
        QTest::newRow("after the reply, before the delete: first") << "replied" << 1;
        QTest::newRow("after the reply, before the delete: later") << "replied" << 4;
        QTest::newRow("inside the queue file's commit: first") << "commit" << 1;
        QTest::newRow("inside the queue file's commit: later") << "commit" << 6;
    }
    void killedAtANamedPoint()
    {
        QFETCH(QString, point);
        QFETCH(int, nth);
        QTemporaryDir home;
        const qint64 user = ++m_nextUser;
        const QString tok = token(user);
        QProcess p;
        p.start(helper(), args(home.path(), user, tok) << "--start" << "1" << "--count" << "40" << "--kill-at"
                                                       << QStringLiteral("%1:%2").arg(point).arg(nth));
        QVERIFY(p.waitForFinished(60000));
        Run run;
        collect(run, p.readAllStandardOutput());
        QVERIFY2(run.out.contains("KILL " + point.toUtf8()), run.out.right(500).constData());
        QCOMPARE(p.exitStatus(), QProcess::CrashExit);
        std::set<int> required = run.queued;
        // Killed at "applied", the record being added was queued and applied already.
        if (point == "applied")
            required.insert(run.lastAdding);
        QVERIFY(!required.empty() || point != "applied");
        checkNothingLost(home.path(), user, tok, required);
    }

    // A sign-in killed once the downloaded snapshot is in place, before its sync time is stored:
    // the next sign-in opens the file and still pulls what the service gained meanwhile.
    void aSignInKilledWithTheDownloadInPlace()
    {
        QTemporaryDir home;
        const qint64 user = ++m_nextUser;
        const QString tok = token(user);
        f.seed(user, "app_user_result", SyncFixture::Json::array({SyncFixture::answerRow("run-1", 1, 1, "2024-05-01 10:00:00"),
                                                                  SyncFixture::answerRow("run-1", 2, 0, "2024-05-01 10:00:00")}));
        QProcess p;
        p.start(helper(), args(home.path(), user, tok) << "--sign-in" << "--kill-at" << "replaced");
        QVERIFY(p.waitForFinished(60000));
        const QByteArray out = p.readAllStandardOutput();
        QVERIFY2(out.contains("KILL replaced"), (out + p.readAllStandardError().right(2000)).constData());
        // Another device answers meanwhile; its stamp is older than the time this sign-in began.
        f.seed(user, "app_user_result", SyncFixture::Json::array({SyncFixture::answerRow("run-2", 3, 1, "2024-05-02 10:00:00")}));

        AppPaths::setRoot(home.path());
        Preferences::resetShared();
        Preferences::shared().setString("apiToken", tok);
        f.user = user;
        const bool synced = testsupport::awaitTask(SnapshotSync::init());
        const qint64 rows = f.localCount("app_user_result");
        const bool stamped = SnapshotSync::syncTime().has_value();
        f.signOut();
        AppPaths::setRoot(f.home.path());
        Preferences::resetShared();
        QVERIFY(synced);
        QCOMPARE(rows, 3);
        QVERIFY(stamped);
    }

    void killedAtRandomMomentsLosesNothing()
    {
        const int rounds = qEnvironmentVariableIsSet("QUORVEL_KILL_ROUNDS") ? qEnvironmentVariableIntValue("QUORVEL_KILL_ROUNDS") : 8;
        const quint32 seed = qEnvironmentVariableIsSet("QUORVEL_KILL_SEED")
                                 ? quint32(qEnvironmentVariable("QUORVEL_KILL_SEED").toUInt())
                                 : 20241215u;
        qInfo("random kills: %d rounds, seed %u", rounds, seed);
        QRandomGenerator rng(seed);
        QTemporaryDir home;
        const qint64 user = ++m_nextUser;
        const QString tok = token(user);
        Run run;
        for (int round = 0; round < rounds; ++round) {
            QProcess p;
            p.start(helper(), args(home.path(), user, tok) << "--start" << QString::number(1 + round * 40) << "--count"
                                                           << "40");
            QVERIFY(p.waitForStarted(5000));
            // Sometimes the service is slow, so kills land inside its posts too.
            if (round % 3 == 0)
                f.service.script(SyncFixture::Json{{"path", "qmr_user_record/track"}, {"delayMs", 30}, {"times", 3}});
            // The clock starts at the first queued record, however long the start-up took.
            Run thisRound;
            QElapsedTimer started;
            started.start();
            while (thisRound.queued.empty() && p.state() == QProcess::Running && started.elapsed() < 30000) {
                p.waitForReadyRead(20);
                collect(thisRound, p.readAllStandardOutput());
            }
            QVERIFY2(!thisRound.queued.empty(), "the helper queued nothing");
            const int wait = int(rng.bounded(0, 200));
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < wait && p.state() == QProcess::Running) {
                p.waitForReadyRead(2);
                collect(thisRound, p.readAllStandardOutput());
            }
            p.kill();
            p.waitForFinished(3000);
            collect(thisRound, p.readAllStandardOutput());
            run.queued.insert(thisRound.queued.begin(), thisRound.queued.end());
        }
        checkNothingLost(home.path(), user, tok, run.queued);
    }
};

QTEST_GUILESS_MAIN(TestSyncFaults)
#include "tst_sync_faults.moc"
