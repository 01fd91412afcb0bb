// Kills a process that queues and flushes answers at random moments, many times over; after a
// last flush every answer queued before a kill has reached the service and the snapshot.
#include "sync_fixture.h"

#include <QProcess>
#include <QRandomGenerator>
#include <set>

class TestSyncFaults : public QObject
{
    Q_OBJECT
    SyncFixture f;

    QString helper() { return qEnvironmentVariable("QUORVEL_BUILD_DIR") + "/tests/sync/sync_fault_helper"; }
    QString token(qint64 user)
    {
        auto r = f.service.control("POST", "/__dev/token", SyncFixture::Json{{"userId", user}});
        return QString::fromStdString(r["data"]["token"].get<std::string>());
    }

private slots:
    void initTestCase() { QVERIFY(f.start()); }

    void killedAtRandomMomentsLosesNothing()
    {
        const qint64 user = 501;
        const QString tok = token(user);
        std::set<int> queued;
        QRandomGenerator rng(20241215);
        const int rounds = 30;
        for (int round = 0; round < rounds; ++round) {
            QProcess p;
            p.setProgram(helper());
            p.setArguments({"--home", f.home.path(), "--user", QString::number(user), "--token", tok, "--start",
                            QString::number(1 + round * 40), "--count", "40"});
            p.start();
            QVERIFY(p.waitForStarted(5000));
            // Sometimes the service is slow, so kills land inside its posts too.
            if (round % 3 == 0)
                f.service.script(SyncFixture::Json{{"path", "qmr_user_record/track"}, {"delayMs", 30}, {"times", 3}});
            const int wait = int(rng.bounded(20, 260));
            QElapsedTimer t;
            t.start();
            QByteArray out;
            while (t.elapsed() < wait && p.state() == QProcess::Running) {
                p.waitForReadyRead(5);
                out += p.readAllStandardOutput();
            }
            p.kill();
            p.waitForFinished(3000);
            out += p.readAllStandardOutput();
            for (const QByteArray &line : out.split('\n'))
                if (line.startsWith("Q "))
                    queued.insert(line.mid(2).toInt());
        }
        QVERIFY2(queued.size() > 100, qPrintable(QString::number(queued.size())));

        QProcess last;
        last.start(helper(), {"--home", f.home.path(), "--user", QString::number(user), "--token", tok, "--flush-only"});
        QVERIFY(last.waitForFinished(60000));
        const QByteArray tail = last.readAllStandardOutput();
        QVERIFY2(last.exitCode() == 0 && tail.contains("DONE 0"),
                 (tail + last.readAllStandardError().right(3000)).constData());

        std::set<int> atService;
        for (const auto &row : f.serviceRows(user, "app_user_result"))
            atService.insert(int(row["data_id"].get<qint64>()));
        std::vector<int> missing;
        std::set_difference(queued.begin(), queued.end(), atService.begin(), atService.end(), std::back_inserter(missing));
        QVERIFY2(missing.empty(), qPrintable(QStringLiteral("%1 answers never reached the service").arg(missing.size())));

        f.user = user;
        std::set<int> local;
        for (const auto &row : f.localRows("SELECT data_id FROM app_user_result WHERE uuid = 'fault-run'"))
            local.insert(int(row["data_id"].get<qint64>()));
        missing.clear();
        std::set_difference(queued.begin(), queued.end(), local.begin(), local.end(), std::back_inserter(missing));
        QVERIFY2(missing.empty(), qPrintable(QStringLiteral("%1 answers are not in the snapshot").arg(missing.size())));
        // Each answer once: repeats of a post were upserts.
        QCOMPARE(f.localCount("app_user_result"), qint64(local.size()));
    }
};

QTEST_GUILESS_MAIN(TestSyncFaults)
#include "tst_sync_faults.moc"
