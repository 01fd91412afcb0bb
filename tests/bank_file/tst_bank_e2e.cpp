// The bank file against the local service: a missing bank is downloaded, decrypted and opened;
// a raised build installs and reopens; broken downloads keep the old bank until a retry works.
#include "bank_fixture.h"
#include "bank_test_support.h"
#include "devservice_process.h"

#include "bank/file/bank_error.h"
#include "bank/file/bank_service.h"
#include "bank/file/question_database_provider.h"
#include "core/net/webapi.h"
#include "core/paths.h"
#include "core/preferences.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using support::run;

class TstBankE2e : public QObject
{
    Q_OBJECT

    static constexpr qint64 kExam = 101;
    DevServiceProcess m_service;
    QTemporaryDir m_banks;
    std::unique_ptr<QTemporaryDir> m_root;
    QString m_token;
    int m_opens = 0;
    std::shared_ptr<support::TestAccountLink> m_link;

    QuestionDatabaseProvider &provider() { return QuestionDatabaseProvider::db(); }

    void set(const Json &body) { m_service.control(QStringLiteral("POST"), QStringLiteral("/__dev/bank/set"), body); }
    Json clears() { return m_service.control(QStringLiteral("GET"), QStringLiteral("/__dev/bank/clears"))["data"]; }

    std::optional<QuestionVersionData> fetch()
    {
        std::optional<QuestionVersionData> r;
        const QString error = run([&]() -> QCoro::Task<void> { r = co_await BankService::fetchVersionRecord(kExam); }());
        return error.isEmpty() ? r : std::nullopt;
    }

private slots:
    void initTestCase()
    {
        fixture::makeBank(m_banks.filePath(QStringLiteral("questions_101.db")), QStringLiteral("bank101"), 300);
        fixture::makeBank(m_banks.filePath(QStringLiteral("questions_102.db")), QStringLiteral("bank102"), 30);
        QVERIFY(m_service.start({QStringLiteral("--banks"), m_banks.path()}));
        qputenv("QUORVEL_SERVICE_URL", m_service.baseUrl().toUtf8());
        WebApi::timing().retries = 0;
        const Json token = m_service.control(QStringLiteral("POST"), QStringLiteral("/__dev/token"), Json{{"userId", 7}});
        m_token = QString::fromStdString(token["data"]["token"].get<std::string>());
        QVERIFY(!m_token.isEmpty());
        connect(&provider(), &QuestionDatabaseProvider::opened, this, [this] { ++m_opens; });
    }

    void init()
    {
        m_service.reset();
        m_root = std::make_unique<QTemporaryDir>();
        AppPaths::setRoot(m_root->path());
        Preferences::resetShared();
        Preferences::shared().setString(QStringLiteral("apiToken"), m_token);
        provider().closeDatabase();
        provider().setTickerInterval(20);
        m_opens = 0;
        m_link = std::make_shared<support::TestAccountLink>(kExam);
        m_link->categories[kExam] = {11, 12};
        provider().linkAccount(m_link);
    }

    void missingBankIsDownloadedDecryptedAndOpened()
    {
        set(Json{{"examId", kExam}, {"buildCode", 3}, {"clearHistory", 2}, {"encrypted", 1}});
        SqliteDatabase *db = nullptr;
        QCOMPARE(run([&]() -> QCoro::Task<void> { db = co_await provider().getDatabaseInstance(); }()), QString());
        QVERIFY(db);
        QCOMPARE(db, provider().database());
        QCOMPARE(fixture::markerOf(*db), QStringLiteral("bank101"));
        QCOMPARE(Preferences::shared().getInt(QuestionDatabaseProvider::buildPrefKey(kExam)), 3);
        QCOMPARE(Preferences::shared().getBool(QuestionDatabaseProvider::encryptedPrefKey(kExam)), true);
        // The download stays beside the bank, as the service sent it (Base64 text).
        const QByteArray archive = fixture::readAll(QuestionDatabaseProvider::archivePath(kExam));
        QVERIFY(!archive.isEmpty());
        QVERIFY(!archive.startsWith("\x1f\x8b"));
        // A first install on this machine clears nothing on the service.
        QCOMPARE(clears().size(), 0u);
        QCOMPARE(m_link->resyncs, 0);
        QVERIFY(m_link->clearedNotices.isEmpty());
        // The file request carried none of the service client's token.
        for (const auto &r : m_service.requests())
            if (r.value("path", std::string()).rfind("/files/", 0) == 0)
                QVERIFY(!r["headers"].contains("app-token"));
    }

    void raisedBuildInstallsAndReopens()
    {
        set(Json{{"examId", kExam}, {"buildCode", 3}});
        QCOMPARE(run(provider().getDatabaseInstance()), QString());
        Preferences::shared().setStringList(QStringLiteral("quality_question_ids_11"), {QStringLiteral("{}")});
        m_opens = 0;

        set(Json{{"examId", kExam}, {"buildCode", 4}, {"clearHistory", 4}});
        const auto record = fetch();
        QVERIFY(record);
        QCOMPARE(record->buildCode, 4);
        QList<QPair<int, int>> progress;
        QCOMPARE(run(provider().downloadDatabaseFile(*record, [&](int d, int t) { progress.append({d, t}); })), QString());

        QCOMPARE(m_opens, 1);
        QCOMPARE(fixture::markerOf(*provider().database()), QStringLiteral("bank101"));
        QCOMPARE(Preferences::shared().getInt(QuestionDatabaseProvider::buildPrefKey(kExam)), 4);
        QCOMPARE(Preferences::shared().getBool(QuestionDatabaseProvider::encryptedPrefKey(kExam)), false);

        // Download progress is scaled to 90 of the file's size, the last call is (100, 100).
        QVERIFY(progress.size() >= 2);
        QCOMPARE(progress.last(), (QPair<int, int>(100, 100)));
        const qint64 size = fixture::readAll(QuestionDatabaseProvider::archivePath(kExam)).size();
        bool sawDownload = false;
        for (const auto &[done, total] : progress.mid(0, progress.size() - 1)) {
            if (total != 100) {
                QCOMPARE(qint64(total), size);
                QVERIFY(done <= int(size * 0.9));
                sawDownload = true;
            }
        }
        QVERIFY(sawDownload);

        // Build 3 was below clearHistory 4: the service is asked to clear, the local sets go.
        const Json c = clears();
        QCOMPARE(c.size(), 1u);
        QCOMPARE(c[0]["userId"].get<int>(), 7);
        QCOMPARE(c[0]["category_ids"].get<std::string>(), std::string("11,12"));
        QCOMPARE(m_link->resyncs, 1);
        QCOMPARE(m_link->dropped, (QList<qint64>{11, 12}));
        QVERIFY(!Preferences::shared().contains(QStringLiteral("quality_question_ids_11")));
        // Once everything is cleared, the pages are told to read their figures again.
        QCOMPARE(m_link->clearedNotices, QStringList{QStringLiteral("%1:1:2").arg(kExam)});
    }

    void brokenDownloadsKeepTheOldBankUntilARetry_data()
    {
        QTest::addColumn<QString>("corrupt");
        QTest::addColumn<bool>("encrypted");
        QTest::newRow("truncated") << "truncate" << false;
        QTest::newRow("truncated, encrypted") << "truncate" << true;
        QTest::newRow("wrong key") << "badkey" << true;
        QTest::newRow("corrupt gzip") << "badgzip" << false;
        QTest::newRow("not a bank") << "notabank" << true;
    }
    void brokenDownloadsKeepTheOldBankUntilARetry()
    {
        QFETCH(QString, corrupt);
        QFETCH(bool, encrypted);
        set(Json{{"examId", kExam}, {"buildCode", 3}});
        QCOMPARE(run(provider().getDatabaseInstance()), QString());
        SqliteDatabase *before = provider().database();
        const QString archive = QuestionDatabaseProvider::archivePath(kExam);
        const QByteArray archiveBefore = fixture::readAll(archive);
        QVERIFY(!archiveBefore.isEmpty());

        set(Json{{"examId", kExam}, {"buildCode", 5}, {"clearHistory", 5}, {"encrypted", encrypted}, {"corrupt", corrupt.toStdString()}});
        const auto record = fetch();
        QVERIFY(record);
        QVERIFY(!run(provider().downloadDatabaseFile(*record)).isEmpty());
        QCOMPARE(provider().database(), before);
        // The download of the installed bank is kept; the unusable one leaves nothing behind.
        QCOMPARE(fixture::readAll(archive), archiveBefore);
        QVERIFY(!QFile::exists(archive + ".new"));
        QCOMPARE(Preferences::shared().getInt(QuestionDatabaseProvider::buildPrefKey(kExam)), 3);
        QCOMPARE(clears().size(), 0u);
        QVERIFY(!provider().isInstalling());

        // Trying again once the service sends a good file installs it.
        set(Json{{"examId", kExam}, {"corrupt", ""}});
        QCOMPARE(run(provider().downloadDatabaseFile(*record)), QString());
        QCOMPARE(Preferences::shared().getInt(QuestionDatabaseProvider::buildPrefKey(kExam)), 5);
        QCOMPARE(fixture::markerOf(*provider().database()), QStringLiteral("bank101"));
        QCOMPARE(clears().size(), 1u);
        QCOMPARE(fixture::readAll(archive).startsWith("\x1f\x8b"), !encrypted);
    }

    void failedTransfersKeepTheOldBank_data()
    {
        QTest::addColumn<QString>("rule"); // the script for the file's path
        QTest::newRow("silent server") << R"({"delayMs": 3000, "times": 1})";
        QTest::newRow("connection dropped") << R"({"drop": true, "times": 5})";
        QTest::newRow("server error") << R"({"statuses": [500]})";
    }
    void failedTransfersKeepTheOldBank()
    {
        QFETCH(QString, rule);
        set(Json{{"examId", kExam}, {"buildCode", 3}});
        QCOMPARE(run(provider().getDatabaseInstance()), QString());
        const QByteArray archiveBefore = fixture::readAll(QuestionDatabaseProvider::archivePath(kExam));

        set(Json{{"examId", kExam}, {"buildCode", 6}});
        const auto record = fetch();
        QVERIFY(record);
        Json script = Json::parse(rule.toStdString());
        script["path"] = "/files/question_101.db.gz";
        m_service.script(script);
        provider().setDownloadInactivityTimeout(300);
        QElapsedTimer t;
        t.start();
        QVERIFY(!run(provider().downloadDatabaseFile(*record)).isEmpty());
        QVERIFY(t.elapsed() < 2500);
        provider().setDownloadInactivityTimeout(60000);
        QVERIFY(provider().database());
        QCOMPARE(Preferences::shared().getInt(QuestionDatabaseProvider::buildPrefKey(kExam)), 3);
        // The last good download is not overwritten by a broken one.
        QCOMPARE(fixture::readAll(QuestionDatabaseProvider::archivePath(kExam)), archiveBefore);
    }

    // A download the process was stopped in: its file (or the temporary one it was written
    // through) goes at start and before the next download, whether or not that one succeeds;
    // the kept download of the installed bank stays.
    void aStalePartialDownloadIsRemoved()
    {
        const QString archive = QuestionDatabaseProvider::archivePath(kExam);
        const QString other = QuestionDatabaseProvider::archivePath(102);
        const QStringList stale{archive + ".new", archive + ".new.Ab12Cd", other + ".new"};
        const auto leave = [&] {
            QVERIFY(fixture::writeAll(archive, "the download of the installed bank"));
            for (const QString &path : stale)
                QVERIFY(fixture::writeAll(path, QByteArray(4096, 'x')));
        };

        leave();
        QuestionDatabaseProvider::removeStaleDownloads(); // as start-up does
        for (const QString &path : stale)
            QVERIFY2(!QFile::exists(path), qPrintable(path));
        QCOMPARE(fixture::readAll(archive), QByteArray("the download of the installed bank"));

        leave();
        set(Json{{"examId", kExam}, {"buildCode", 3}});
        const auto record = fetch();
        QVERIFY(record);
        m_service.script(Json{{"path", "/files/question_101.db.gz"}, {"statuses", {500}}});
        QVERIFY(!run(provider().downloadDatabaseFile(*record)).isEmpty());
        QVERIFY(!QFile::exists(archive + ".new"));
        QVERIFY(!QFile::exists(archive + ".new.Ab12Cd"));
        QVERIFY(QFile::exists(other + ".new")); // another exam's is left to the next start
        QCOMPARE(fixture::readAll(archive), QByteArray("the download of the installed bank"));
    }

    // The clear a raised build calls for survives whatever comes between it and the recorded
    // build: the next opening of the bank asks it, until the service has cleared the records.
    void aClearCutOffIsAskedAtTheNextOpen_data()
    {
        QTest::addColumn<QString>("cut");
        QTest::newRow("stopped once the build was recorded") << "stopped";
        QTest::newRow("the service refused the clear") << "refused";
    }
    void aClearCutOffIsAskedAtTheNextOpen()
    {
        QFETCH(QString, cut);
        set(Json{{"examId", kExam}, {"buildCode", 3}});
        QCOMPARE(run(provider().getDatabaseInstance()), QString());
        set(Json{{"examId", kExam}, {"buildCode", 4}, {"clearHistory", 4}});
        const auto record = fetch();
        QVERIFY(record);

        if (cut == "stopped") {
            provider().closeDatabase();
            QuestionDatabaseProvider stopping(m_link, {.hook = [](const char *point) {
                                                  if (QByteArray(point) == "recorded")
                                                      throw BankError("stopped");
                                              }});
            stopping.setTickerInterval(20);
            QCOMPARE(run(stopping.downloadDatabaseFile(*record)), QStringLiteral("stopped"));
        } else {
            m_service.script(Json{{"path", "qmr_user_record/clear"}, {"statuses", {503}}});
            QCOMPARE(run(provider().downloadDatabaseFile(*record)), QString());
            // The update's own ask drops the local sets anyway.
            QCOMPARE(m_link->resyncs, 1);
        }
        QCOMPARE(Preferences::shared().getInt(QuestionDatabaseProvider::buildPrefKey(kExam)), 4);
        QCOMPARE(clears().size(), 0u);
        const int resyncsBefore = m_link->resyncs;

        // The next start opens the bank: the clear is asked, and then the local steps run.
        provider().closeDatabase();
        QCOMPARE(run(provider().getDatabaseInstance()), QString());
        QCOMPARE(clears().size(), 1u);
        QCOMPARE(clears()[0]["category_ids"].get<std::string>(), std::string("11,12"));
        QCOMPARE(m_link->resyncs, resyncsBefore + 1);
        QCOMPARE(m_link->clearedNotices.size(), cut == "stopped" ? 1 : 2);

        // Once cleared it is not asked again.
        provider().closeDatabase();
        QCOMPARE(run(provider().getDatabaseInstance()), QString());
        QCOMPARE(clears().size(), 1u);
    }

    void unknownExamHasNoRecord()
    {
        m_link->exam = 999;
        SqliteDatabase *db = reinterpret_cast<SqliteDatabase *>(1);
        QCOMPARE(run([&]() -> QCoro::Task<void> { db = co_await provider().getDatabaseInstance(); }()), QString());
        QCOMPARE(db, nullptr);
    }
};

QTEST_GUILESS_MAIN(TstBankE2e)
#include "tst_bank_e2e.moc"
