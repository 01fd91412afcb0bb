// A new user end to end in one process against the local service: sign-in downloads and opens
// the bank of the user's exam, creates the snapshot, an answer queued and flushed reaches the
// service and the snapshot; the next sign-in takes the incremental road and pulls what the
// service changed meanwhile. A sign-in that gives no bundle id files the user's rows under the
// application's bundle id, as the service does, so the next sign-in brings none of them back twice.
#include "app/controllers/app_controller.h"
#include "app/login/qrcode_login_state.h"
#include "app/startup/startup.h"
#include "bank/file/question_database_provider.h"
#include "core/nav/navigator.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "core/sqlite.h"
#include "app_e2e_support.h"
#include "devservice_process.h"
#include "progress/stores/collect_database.h"
#include "progress/sync/local_record_manager.h"
#include "progress/sync/snapshot_sync.h"
#include "await_task.h"

#include <QDateTime>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(QuorvelPlugin)

using DJson = DevServiceProcess::Json;

class TstE2ePracticeSync : public QObject
{
    Q_OBJECT
    DevServiceProcess service;
    QTemporaryDir home;
    std::unique_ptr<QQmlApplicationEngine> engine;

    int snapshotCount(const QString &sql, qint64 user = 10001)
    {
        SqliteDatabase db(AppPaths::documentFile(QStringLiteral("user_snapshot_%1.db").arg(user)), SqliteDatabase::Mode::ReadOnly);
        return db.scalar(sql)->toInt();
    }

    static Json answerRecord(const char *uuid, qint64 topicId, qint64 dataId)
    {
        Json answer = Json::object();
        answer["uuid"] = uuid;
        answer["topic_id"] = topicId;
        answer["parent_id"] = 0;
        answer["data_id"] = dataId;
        answer["rand_map"] = nullptr;
        answer["result"] = 0;
        answer["type"] = 0;
        answer["checked"] = "A";
        answer["answer"] = "";
        answer["chapter_id"] = 1;
        answer["chapter_name"] = "施工组织";
        answer["paper_id"] = 0;
        answer["paper_name"] = "";
        answer["category_id"] = 1011;
        answer["paper_type"] = 2;
        answer["is_history"] = 1;
        answer["is_error"] = 1;
        answer["created_at"] = "2026-12-15 09:00:00";
        return answer;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(home.isValid());
        const QString banks = qEnvironmentVariable("QUORVEL_BUILD_DIR") + QStringLiteral("/samples");
        QVERIFY2(QFile::exists(banks + QStringLiteral("/questions_101.db")), "sample banks are built");
        QVERIFY(service.start({QStringLiteral("--banks"), banks}));
        appe2e::prepare(service, home.path());
    }

    void newUserThenIncrementalSignIn()
    {
        engine = std::make_unique<QQmlApplicationEngine>();
        QVERIFY(appe2e::start(*engine));
        QTRY_COMPARE_WITH_TIMEOUT(Navigator::instance()->currentRoute(), QStringLiteral("/login_page"), 5000);

        // First sign-in on this machine: the bank comes down and opens, the snapshot is new.
        QVERIFY(appe2e::signIn(service));
        QVERIFY(QFile::exists(AppPaths::documentFile(QStringLiteral("questions_101.db"))));
        QTRY_VERIFY_WITH_TIMEOUT(QuestionDatabaseProvider::db().database() != nullptr, 10000);
        QVERIFY(QFile::exists(AppPaths::documentFile(QStringLiteral("user_snapshot_10001.db"))));
        QVERIFY(SnapshotSync::lastRoad() != SnapshotSync::Road::Failed);
        QCOMPARE(AppController::instance()->userInfo()->userId, qint64(10001));

        // An answer is queued and flushed: it reaches the service and the snapshot.
        LocalRecordManager::instance().addRecord(answerRecord("e2e-run-1", 424242, 4242), QStringLiteral("add_result"));
        testsupport::awaitTask(LocalRecordManager::instance().flush());
        QTRY_VERIFY_WITH_TIMEOUT(!service.requestsTo(QStringLiteral("qmr_user_record/track")).empty(), 10000);
        const std::string body = service.requestsTo(QStringLiteral("qmr_user_record/track")).back()["body"].get<std::string>();
        QVERIFY(body.find("424242") != std::string::npos);
        QCOMPARE(snapshotCount(QStringLiteral("SELECT count(*) FROM app_user_result WHERE topic_id = 424242")), 1);
        const DJson served = service.control(QStringLiteral("GET"), QStringLiteral("/__dev/records/rows?user=10001&table=app_user_result"));
        QVERIFY(served.dump().find("424242") != std::string::npos);

        QVERIFY(testsupport::awaitTask(AppController::instance()->handleLogout()));
        QCOMPARE(Navigator::instance()->currentRoute(), QStringLiteral("/login_page"));

        // Another device answered meanwhile; the next sign-in pulls it incrementally.
        DJson seed = {{"user", 10001}, {"table", "app_user_collect"},
                      {"rows", DJson::array({{{"question_id", 777001}, {"user_id", 10001},
                                              {"bundle_id", "com.plimb.tiku.vorlanex"}, {"category_id", 1011},
                                              // stamped by the other device a little later than our last sync
                                              {"updated_at", QDateTime::currentDateTime().addSecs(5)
                                                                 .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString()}}})}};
        service.control(QStringLiteral("POST"), QStringLiteral("/__dev/records/seed"), seed);
        QVERIFY(appe2e::signIn(service));
        QCOMPARE(SnapshotSync::lastRoad(), SnapshotSync::Road::Incremental);
        QCOMPARE(snapshotCount(QStringLiteral("SELECT count(*) FROM app_user_collect WHERE question_id = 777001")), 1);
        QCOMPARE(snapshotCount(QStringLiteral("SELECT count(*) FROM app_user_result WHERE topic_id = 424242")), 1);
    }

    void signInWithoutBundleIdKeepsOneRowEach()
    {
        QVERIFY(engine);
        QVERIFY(testsupport::awaitTask(AppController::instance()->handleLogout()));
        // Another account, whose confirmations carry no "bundleId".
        service.control(QStringLiteral("POST"), QStringLiteral("/__dev/login/script"),
                        DJson{{"userId", 10002}, {"bundleId", nullptr}});
        QVERIFY(appe2e::signIn(service));
        QCOMPARE(AppController::instance()->userInfo()->userId, qint64(10002));
        QVERIFY(!AppController::instance()->bundleId());

        testsupport::awaitTask(CollectDatabase::insert(Json{{"id", 515151}, {"question_type", 0}, {"paper_type", 2},
                                                    {"group_name", "施工组织"}, {"category_id", 1011}}));
        LocalRecordManager::instance().addRecord(answerRecord("e2e-run-2", 525252, 5252), QStringLiteral("add_result"));
        testsupport::awaitTask(LocalRecordManager::instance().flush());
        const QString favourite = QStringLiteral("SELECT count(*) FROM app_user_collect WHERE question_id = 515151");
        const QString answered = QStringLiteral("SELECT count(*) FROM app_user_result WHERE topic_id = 525252");
        QTRY_COMPARE_WITH_TIMEOUT(snapshotCount(answered, 10002), 1, 10000);
        QCOMPARE(snapshotCount(favourite, 10002), 1);
        // The service filed both under the application's bundle id, and so did this machine.
        // Another device then touches them, so that the next sign-in surely pulls them.
        const std::string later = QDateTime::currentDateTime().addSecs(5).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
        for (const char *table : {"app_user_collect", "app_user_result"}) {
            const DJson served = service.control(
                QStringLiteral("GET"), QStringLiteral("/__dev/records/rows?user=10002&table=%1").arg(QLatin1String(table)));
            QCOMPARE(served.value("data", DJson::array()).size(), size_t(1));
            DJson row = served["data"][0];
            QCOMPARE(row.value("bundle_id", std::string()), std::string("com.plimb.tiku.vorlanex"));
            row.erase("id");
            row["updated_at"] = later;
            service.control(QStringLiteral("POST"), QStringLiteral("/__dev/records/seed"),
                            DJson{{"user", 10002}, {"table", table}, {"rows", DJson::array({row})}});
        }

        // The next sign-in pulls the service's rows back: one row each, the favourite counted once.
        QVERIFY(testsupport::awaitTask(AppController::instance()->handleLogout()));
        QVERIFY(appe2e::signIn(service));
        QCOMPARE(SnapshotSync::lastRoad(), SnapshotSync::Road::Incremental);
        QCOMPARE(snapshotCount(favourite, 10002), 1);
        QCOMPARE(snapshotCount(answered, 10002), 1);
        QCOMPARE(testsupport::awaitTask(CollectDatabase::getCollectTotalByCategoryId(1011)), 1);
        QCOMPARE(snapshotCount(QStringLiteral("SELECT count(*) FROM app_user_collect WHERE bundle_id = 'com.plimb.tiku.vorlanex'"), 10002), 1);
    }

    void cleanupTestCase() { engine.reset(); }
};

QTEST_MAIN(TstE2ePracticeSync)
#include "tst_e2e_practice_sync.moc"
