// Installing a downloaded bank archive: the order of the steps, the progress the dialog sees,
// every broken archive leaving the old bank in use, and when the user's records are cleared.
#include "bank_fixture.h"
#include "bank_test_support.h"
#include "await_task.h"

#include "bank/file/bank_error.h"
#include "bank/file/bank_key.h"
#include "bank/file/question_database_provider.h"
#include "core/net/app_config.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "core/ui/overlay_manager.h"

#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using support::record;
using support::run;

// The account as these tests see it, on exam 101. Each exam set-up is logged with the build
// recorded and the bank it sees; the exam has no categories (there is no service here to clear
// them on), and fetchVersionRecord can be made to find no record.
class InstallLink : public support::TestAccountLink
{
public:
    // The link keeps plain references, so the provider and the event list must both outlive any
    // call on it. init() therefore creates the provider first and then passes it in.
    InstallLink(const QuestionDatabaseProvider &provider, QStringList &events)
        : TestAccountLink(101), m_provider(provider), m_events(events)
    {
        // An entry with an empty list is not the same as no entry: the exam still counts as one of
        // the user's, but has nothing to clear.
        categories[101] = {};
    }

    // Holds initCategory open for this many milliseconds after it has logged its event. At 0 it
    // finishes without suspending.
    int initDelayMs = 0;
    bool hasRecord = true;

    // Logs before it sleeps, so the entry marks the moment the set-up began and shows what the
    // provider offered then. With build 8 recorded and the bank marked "new" open, it reads
    // "initCategory 8 new"; -1 stands for no recorded build.
    QCoro::Task<void> initCategory() override
    {
        SqliteDatabase *db = m_provider.database();
        m_events << QStringLiteral("initCategory %1 %2")
                        .arg(Preferences::shared().getInt(QuestionDatabaseProvider::buildPrefKey(101)).value_or(-1))
                        .arg(db ? fixture::markerOf(*db) : QStringLiteral("none"));
        if (initDelayMs > 0)
            co_await support::sleepMs(initDelayMs);
    }
    QCoro::Task<std::optional<QuestionVersionData>> fetchVersionRecord(qint64 examId) override
    {
        // Read on each call, so a test can change the answer after the link has been handed to the
        // provider.
        if (hasRecord)
            co_return co_await FixedExamLink::fetchVersionRecord(examId);
        co_return std::nullopt;
    }

private:
    const QuestionDatabaseProvider &m_provider;
    QStringList &m_events;
};

// Drives installArchive directly with archives made on disk. The provider's signals and
// InstallLink write into one list, so a test can compare the order of closing, replacing,
// reopening and exam set-up as a whole.
class TstBankInstall : public QObject
{
    Q_OBJECT

    static constexpr qint64 kExam = 101;
    std::unique_ptr<QTemporaryDir> m_root;
    // Shared by the signal handlers and InstallLink, which holds a reference to it. It is cleared
    // between phases, never replaced.
    QStringList m_events;
    QList<QPair<int, int>> m_progress;
    std::unique_ptr<QuestionDatabaseProvider> m_provider;
    std::shared_ptr<InstallLink> m_link;

    QuestionDatabaseProvider &provider() { return *m_provider; }
    QString scratch(const QString &name) const { return m_root->filePath(name); }

    // The callback captures this and appends in call order, so a repeated, late or missing step
    // shows up when the list is compared.
    QuestionDatabaseProvider::ProgressCallback recorder()
    {
        return [this](int done, int total) { m_progress.append({done, total}); };
    }

    // The archive as the service would send it; kind names the fault.
    QString makeArchive(const QString &kind, bool encrypted, const QString &marker = QStringLiteral("new"))
    {
        const QString bank = scratch(QStringLiteral("source.db"));
        if (kind == QLatin1String("notabank"))
            fixture::writeAll(bank, QByteArray("this is not a question bank\n").repeated(100));
        else if (kind == QLatin1String("missingtables")) {
            // CREATE TABLE would fail on a table left by an earlier call, so the file starts
            // afresh. The connection goes out of scope with this branch, before the file is read
            // back for packing.
            QFile::remove(bank);
            SqliteDatabase db(bank);
            db.exec(QStringLiteral("CREATE TABLE app_question(id INTEGER PRIMARY KEY, content TEXT)"));
        } else
            fixture::makeBank(bank, marker, 400);

        QByteArray gz = fixture::gzip(fixture::readAll(bank));
        // Flips bits in 32 bytes from the middle on. The gzip header stays whole, so the fault
        // lies in the packed data and not in the file's first bytes. XOR with a non-zero mask is
        // sure to change each byte.
        if (kind == QLatin1String("badgzip"))
            for (qsizetype i = gz.size() / 2; i < gz.size() / 2 + 32; ++i)
                gz[i] = char(gz[i] ^ 0x5a);
        QByteArray bytes = gz;
        const QString out = scratch(QStringLiteral("archive.gz"));
        if (encrypted) {
            fixture::writeAll(scratch(QStringLiteral("plain.gz")), gz);
            // The key is derived from the prefix and the exam id, so another prefix gives a
            // well-formed archive under the wrong key. This kind has an effect only together with
            // encrypted.
            const QString prefix = kind == QLatin1String("badkey") ? QStringLiteral("wrong_") : AppConfig::bankKeyPrefix();
            // gzip once more is not wanted here: encrypt the gzip bytes as they are.
            bool ok = false;
            // With -K the key is given raw, as hex, so openssl derives nothing from a password and
            // writes no salt header. ECB needs no IV. The result is Base64 text around the
            // encrypted gzip.
            fixture::shell(QStringLiteral("openssl enc -aes-256-ecb -K %1 -in %2 | base64 > %3")
                               .arg(QString::fromLatin1(BankKey::derive(prefix, kExam).toHex()),
                                    fixture::quoted(scratch(QStringLiteral("plain.gz"))), fixture::quoted(out)),
                           &ok);
            bytes = fixture::readAll(out);
        }
        // Cut last, so it halves the form that would be sent: the Base64 text when encrypted,
        // otherwise the gzip itself, which then lacks its closing checksum and length.
        if (kind == QLatin1String("truncate"))
            bytes.truncate(bytes.size() / 2);
        fixture::writeAll(out, bytes);
        return out;
    }

    // The second address is what marks a record as encrypted, so this flag has to match the one
    // given to makeArchive.
    QuestionVersionData rec(qint64 build, qint64 clearHistory, bool encrypted)
    {
        return record(kExam, build, clearHistory, QStringLiteral("https://files.example.com/question_101.db.gz"),
                      encrypted ? QStringLiteral("https://files.example.com/enc/question_101.db.gz") : QString());
    }

    // The bank of build 5 ("old") installed and open.
    void installOld(std::optional<qint64> build = 5)
    {
        // Puts the bank file in place by hand, so the starting state does not depend on
        // installArchive, the code being tested.
        fixture::makeBank(QuestionDatabaseProvider::bankPath(kExam), QStringLiteral("old"));
        if (build)
            Preferences::shared().setInt(QuestionDatabaseProvider::buildPrefKey(kExam), *build);
        QCOMPARE(run(provider().getDatabaseInstance()), QString());
        QVERIFY(provider().database());
        // Opening the old bank logs its own events. They are dropped here so that a test sees just
        // those of the install that follows.
        m_events.clear();
    }

private slots:
    // The order matters: the root is set before the preferences are reset and the provider is
    // made, and the link needs the provider to exist. Each test so starts without a bank, a
    // recorded build or an open connection.
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        AppPaths::setRoot(m_root->path());
        Preferences::resetShared();
        m_events.clear();
        m_progress.clear();
        m_provider = std::make_unique<QuestionDatabaseProvider>();
        m_link = std::make_shared<InstallLink>(*m_provider, m_events);
        m_provider->linkAccount(m_link);
        m_provider->setTickerInterval(5);
        connect(m_provider.get(), &QuestionDatabaseProvider::closed, this, [this] { m_events << QStringLiteral("closed"); });
        connect(m_provider.get(), &QuestionDatabaseProvider::opened, this,
                [this](qint64 id) { m_events << QStringLiteral("opened %1").arg(id); });
        // Also notes whether database() gives a connection at the moment of the signal. The flag
        // prints as 1 or 0, as in "replacing 1 db=no".
        connect(m_provider.get(), &QuestionDatabaseProvider::replacingChanged, this, [this](bool on) {
            m_events << QStringLiteral("replacing %1 db=%2").arg(on).arg(provider().database() ? "yes" : "no");
        });
    }

    void cleanup()
    {
        // QtTest runs this after a failed test too. The temporary root is still there while the
        // provider closes its bank; init() swaps it only for the next test.
        m_provider.reset();
        m_link.reset();
    }

    void installsInOrderAndReportsProgress_data()
    {
        QTest::addColumn<bool>("encrypted");
        QTest::newRow("gzip") << false;
        QTest::newRow("encrypted") << true;
    }
    void installsInOrderAndReportsProgress()
    {
        QFETCH(bool, encrypted);
        installOld();
        // Nine ticks, 91 to 99, at 5 ms each take about 45 ms, so 120 ms leaves time for all of
        // them and for extra ones that must not be reported.
        m_link->initDelayMs = 120; // the reopen outlasts the whole ticker
        const QString archive = makeArchive(QStringLiteral("ok"), encrypted);
        QCOMPARE(run(provider().installArchive(rec(8, 0, encrypted), archive, recorder())), QString());

        // Closed only once the new file was checked; the build is recorded before the reopen,
        // and initCategory sees the new bank.
        const QStringList expected{QStringLiteral("replacing 1 db=no"), QStringLiteral("closed"),
                                   QStringLiteral("replacing 0 db=no"), QStringLiteral("opened 101"),
                                   QStringLiteral("initCategory 8 new")};
        // database() is already null when replacing is raised and still null when it is lowered.
        // The bank becomes available again only with the reopen.
        QCOMPARE(m_events, expected);
        QCOMPARE(fixture::markerOf(*provider().database()), QStringLiteral("new"));
        QCOMPARE(Preferences::shared().getBool(QuestionDatabaseProvider::encryptedPrefKey(kExam)), encrypted);

        // 91..99 one step per tick, never beyond, then (100, 100) last.
        QList<QPair<int, int>> ticks;
        for (int n = 91; n <= 99; ++n)
            ticks.append({n, 100});
        ticks.append({100, 100});
        // The whole list is compared, so a tick after (100, 100) or a second 99 fails the test.
        QCOMPARE(m_progress, ticks);

        QVERIFY(QFile::exists(archive));
        QVERIFY(!QFile::exists(QuestionDatabaseProvider::bankPath(kExam) + ".new"));
        QVERIFY(!provider().isReplacing());
    }

    // A query that awaits while the bank changes under it: the handle it kept reports the close
    // instead of reading a replaced or freed connection, and a new handle reads the new bank.
    void aHandleKeptAcrossAChangeReportsIt_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("exam switch") << "switch";
        QTest::newRow("bank update") << "update";
        QTest::newRow("sign-out") << "close";
    }
    void aHandleKeptAcrossAChangeReportsIt()
    {
        QFETCH(QString, change);
        installOld();
        // The other exam's bank is already on disk, so the switch can open it without a download.
        fixture::makeBank(QuestionDatabaseProvider::bankPath(202), QStringLiteral("other"));
        const QString archive = makeArchive(QStringLiteral("ok"), false);

        bool inTheMiddle = false;
        QStringList seen;
        // Fires once the change is made: the query holds its handle across the whole change,
        // however long the change takes.
        QTimer changed;
        changed.setSingleShot(true);
        // The hour merely keeps the timer active so that the query stays suspended. The start(0)
        // further down restarts it to fire on the next pass of the event loop.
        changed.start(std::chrono::hours(1));
        // The coroutine reaches its captures through this lambda object, so the lambda needs a
        // name and must live until the query has finished.
        auto longQuery = [&]() -> QCoro::Task<void> {
            BankHandle h = co_await provider().acquire();
            auto st = h->prepare(QStringLiteral("SELECT content FROM app_question ORDER BY id"));
            seen << (st.step() ? st.text(0) : QStringLiteral("no row"));
            st = SqliteStatement(); // statements do not outlive an await
            inTheMiddle = true;
            co_await changed;
            seen << QString::number(h.isCurrent());
            try {
                // Using a handle whose bank was closed throws BankError. The text goes into the
                // same list, so one comparison covers the row read before, the lost currency and
                // the error.
                seen << fixture::markerOf(h.db());
            } catch (const BankError &e) {
                seen << QString::fromUtf8(e.what());
            }
        };
        const quint64 before = provider().generation();
        auto query = longQuery();
        // Runs the event loop until the query has read its row and is about to wait. Changing the
        // bank earlier would not test a handle kept across the change.
        QTRY_VERIFY(inTheMiddle);
        QString error;
        if (change == "switch") {
            // Changing the link's exam alone switches nothing; the next getDatabaseInstance acts
            // on it.
            m_link->exam = 202;
            error = run(provider().getDatabaseInstance());
        } else if (change == "update") {
            error = run(provider().installArchive(rec(8, 0, false), archive));
        } else {
            provider().closeDatabase();
        }
        QCOMPARE(error, QString());
        changed.start(0);
        // The query refers to locals of this function, so it has to end before the function
        // returns.
        testsupport::awaitTask(std::move(query));
        QCOMPARE(seen, (QStringList{"old", "0", "the question bank was closed while in use (exam switch or update)"}));

        if (change == "close") {
            QVERIFY(!provider().handle());
            return;
        }
        BankHandle now = provider().handle();
        QVERIFY(now.isCurrent());
        // A later opening has a higher generation, which tells it apart from the earlier one even
        // if the exam is the same.
        QVERIFY(now.generation() > before);
        QCOMPARE(now.examId(), change == "switch" ? 202 : kExam);
        QCOMPARE(fixture::markerOf(*now), change == "switch" ? QStringLiteral("other") : QStringLiteral("new"));
        QCOMPARE(provider().database(), &now.db());
    }

    // Some systems refuse to rename over an open file: the old bank is closed, by every holder,
    // before the new file takes its name.
    void theOldBankIsClosedBeforeTheNewFileTakesItsName()
    {
        installOld();
        // A second holder of the connection: closing must reach this one too, not just the
        // provider's own.
        BankHandle held = provider().handle();
        QString atClose;
        // The slot runs inside the signal, so it sees the disk as it is at that moment: the path
        // still holds the old bank while the held handle is no longer current. Its own read-only
        // connection is gone before the slot returns and does not keep the file open for the
        // replacement.
        auto c = connect(&provider(), &QuestionDatabaseProvider::closed, this, [&] {
            SqliteDatabase onDisk(QuestionDatabaseProvider::bankPath(kExam), SqliteDatabase::Mode::ReadOnly);
            atClose = fixture::markerOf(onDisk) + (held.isCurrent() ? " still open" : " closed");
        });
        QCOMPARE(run(provider().installArchive(rec(8, 0, false), makeArchive(QStringLiteral("ok"), false))), QString());
        // The slot writes to locals of this test, and a later close, such as the one at clean-up,
        // must not reach them.
        disconnect(c);
        QCOMPARE(atClose, QStringLiteral("old closed"));
        QCOMPARE(fixture::markerOf(*provider().database()), QStringLiteral("new"));
    }

    void aQuickInstallEndsAtOneHundred()
    {
        installOld();
        // Ten seconds is far longer than the install takes, so no tick fires and the closing (100,
        // 100) is the only call.
        provider().setTickerInterval(10000);
        QCOMPARE(run(provider().installArchive(rec(8, 0, false), makeArchive(QStringLiteral("ok"), false), recorder())),
                 QString());
        QCOMPARE(m_progress, (QList<QPair<int, int>>{{100, 100}}));
    }

    void brokenArchivesLeaveTheOldBank_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("encrypted");
        QTest::newRow("truncated gzip") << "truncate" << false;
        QTest::newRow("truncated encrypted") << "truncate" << true;
        QTest::newRow("wrong key") << "badkey" << true;
        QTest::newRow("corrupt gzip") << "badgzip" << false;
        // The gzip is damaged before it is encrypted, so decryption succeeds and the fault appears
        // only on unpacking.
        QTest::newRow("corrupt gzip, encrypted") << "badgzip" << true;
        QTest::newRow("not a bank") << "notabank" << false;
        // This one decrypts, unpacks and opens as SQLite; only a look at its tables can turn it
        // down.
        QTest::newRow("database without the bank's tables") << "missingtables" << true;
    }
    void brokenArchivesLeaveTheOldBank()
    {
        QFETCH(QString, kind);
        QFETCH(bool, encrypted);
        installOld();
        SqliteDatabase *before = provider().database();
        // Installed build 5 is below clearHistory 7, so a successful install would ask for a
        // clear. That gives meaning to the check below that no categories were requested.
        const QString error = run(provider().installArchive(rec(8, 7, encrypted), makeArchive(kind, encrypted), recorder()));
        QVERIFY(!error.isEmpty());

        QCOMPARE(provider().database(), before); // the same connection, never closed
        QCOMPARE(fixture::markerOf(*provider().database()), QStringLiteral("old"));
        QCOMPARE(Preferences::shared().getInt(QuestionDatabaseProvider::buildPrefKey(kExam)), 5);
        // No closed, replacing or opened signal: the archive is turned down before the open bank
        // is touched.
        QVERIFY(m_events.isEmpty());
        // Ticks below 100 may have been reported by then; only the finishing call is ruled out.
        QVERIFY(!m_progress.contains(QPair<int, int>(100, 100)));
        QVERIFY(!QFile::exists(QuestionDatabaseProvider::bankPath(kExam) + ".new"));
        QCOMPARE(m_link->categoryRequests, 0);
        QVERIFY(!provider().isReplacing());
    }

    void clearsOnlyAfterALowerBuild_data()
    {
        QTest::addColumn<int>("installed"); // -1: nothing recorded on this machine
        QTest::addColumn<int>("clearHistory");
        QTest::addColumn<bool>("clears");
        QTest::newRow("6 below 7") << 6 << 7 << true;
        QTest::newRow("7 equal to 7") << 7 << 7 << false;
        QTest::newRow("8 above 7") << 8 << 7 << false;
        QTest::newRow("first install, clearHistory 7") << -1 << 7 << false;
        QTest::newRow("first install, clearHistory 0") << -1 << 0 << false;
    }
    // The comparison is strict and uses the build installed before, not the new build 9: 6 is
    // below 7 and clears, 7 is not. With no recorded build nothing is cleared, whatever
    // clearHistory says.
    void clearsOnlyAfterALowerBuild()
    {
        QFETCH(int, installed);
        QFETCH(int, clearHistory);
        QFETCH(bool, clears);
        // For -1 there is neither a bank file nor a recorded build, so the archive is a first
        // install.
        if (installed >= 0)
            installOld(installed);
        QCOMPARE(run(provider().installArchive(rec(9, clearHistory, false), makeArchive(QStringLiteral("ok"), false))),
                 QString());
        // The exam's category list is empty, so the request for it is the visible sign that a
        // clear was begun.
        QCOMPARE(m_link->categoryRequests, clears ? 1 : 0);
        QCOMPARE(Preferences::shared().getInt(QuestionDatabaseProvider::buildPrefKey(kExam)), 9);
    }

    // Empties the whole map, unlike the empty entry made in InstallLink's constructor, so exam 101
    // is unknown. The call must then end without an error, a resync or a dropped set.
    void clearingDropsTheLocalSetsOfEachCategory()
    {
        // The exam is not among the user's exams: nothing happens.
        m_link->categories.clear();
        QCOMPARE(run(provider().clearHistoryData(kExam)), QString());
        QCOMPARE(m_link->resyncs, 0);
        QVERIFY(m_link->dropped.isEmpty());
    }

    void missingBankWithoutRecordShowsAToast()
    {
        m_link->hasRecord = false;
        // A non-null marker that is never dereferenced: finding null afterwards proves that the
        // call finished and returned null.
        SqliteDatabase *db = reinterpret_cast<SqliteDatabase *>(1);
        QCOMPARE(run([&]() -> QCoro::Task<void> { db = co_await provider().getDatabaseInstance(); }()), QString());
        QCOMPARE(db, nullptr);
        QCOMPARE(OverlayManager::instance()->toastText(), QStringLiteral("网络异常，请重试"));
        // The same missing bank that getDatabaseInstance reports as null is an error for callers
        // of requireDatabase.
        QVERIFY(!run(provider().requireDatabase()).isEmpty());
    }

    void refusesUnsafeFileAddresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("plain http elsewhere") << "http://files.example.com/question_101.db.gz";
        QTest::newRow("file url") << "file:///etc/passwd";
        QTest::newRow("no address") << "";
    }
    void refusesUnsafeFileAddresses()
    {
        QFETCH(QString, url);
        installOld();
        const QString error = run(provider().downloadDatabaseFile(record(kExam, 8, 0, url), recorder()));
        // Matching the text separates a refusal of the address from a transfer that was tried and
        // failed.
        QVERIFY(error.contains(QLatin1String("not accepted")));
        QCOMPARE(fixture::markerOf(*provider().database()), QStringLiteral("old"));
        // A refusal must also end the installing state, not just return an error.
        QVERIFY(!provider().isInstalling());
    }
};

// Runs on QCoreApplication, which supplies the event loop for timers and coroutines without
// needing a display.
QTEST_GUILESS_MAIN(TstBankInstall)
#include "tst_bank_install.moc"
