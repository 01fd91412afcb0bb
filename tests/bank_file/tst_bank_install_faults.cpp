// A bank install that is killed, cannot rename, fills the disk or meets a damaged file: the bank
// that was there before still opens and passes its check.
#include "bank_fixture.h"
#include "bank_test_support.h"

#include "bank/file/question_database_provider.h"
#include "core/paths.h"
#include "core/preferences.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Gives every test a fresh root with an "old" bank and recorded build 5, makes an install go
// wrong, and then reads which bank opens. The killed and disk-full cases run in a helper process
// on the same root, so that process can die without taking the test along; the failed rename and
// the damaged page go through the provider in this process. openedBank() gives the verdict as
// marker plus check result, such as "old ok". The recorded build has to stay in step with the bank
// on disk, so two of the tests compare it as well.
class TstBankInstallFaults : public QObject
{
    Q_OBJECT
    static constexpr qint64 kExam = 101;
    // Declared before m_provider, so on destruction the provider goes first and the directory that
    // holds its files goes last.
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<QuestionDatabaseProvider> m_provider;

    QuestionDatabaseProvider &provider() { return *m_provider; }
    // A provider of exam kExam whose installs meet faults.
    void useProvider(QuestionDatabaseProvider::Faults faults)
    {
        // The former provider is destroyed here, so a test that wants faults calls this before it
        // opens the bank.
        m_provider = std::make_unique<QuestionDatabaseProvider>(std::make_shared<FixedExamLink>(kExam), std::move(faults));
        m_provider->setTickerInterval(1);
    }
    // Without QUORVEL_BUILD_DIR the path starts at "/tests", the helper does not start, and
    // waitForFinished() returns false.
    QString helper() { return qEnvironmentVariable("QUORVEL_BUILD_DIR") + "/tests/bank_file/bank_fault_helper"; }
    QString bank() { return QuestionDatabaseProvider::bankPath(kExam); }

    // A large new bank as a gzip archive (several MB once decoded).
    QString makeArchive(const QString &marker = QStringLiteral("new"), int rows = 20000)
    {
        // Both file names are reused within one root: a second call replaces the archive of the
        // first, so call again only when the earlier one is done with.
        const QString source = m_root->filePath("source.db");
        fixture::makeBank(source, marker, rows);
        const QString out = m_root->filePath("archive.gz");
        fixture::writeAll(out, fixture::gzip(fixture::readAll(source)));
        return out;
    }
    // Opens the bank as the application would; answers its marker and its quick_check.
    QString openedBank()
    {
        // Closing first makes the next call open the file that is on disk now, not answer from a
        // connection opened before the install.
        provider().closeDatabase();
        const QString error = support::run(provider().getDatabaseInstance());
        // The error becomes part of the answer, so a bank that does not open shows its reason in
        // the failed comparison.
        if (!error.isEmpty())
            return "cannot open: " + error;
        SqliteDatabase *db = provider().database();
        return fixture::markerOf(*db) + " " + db->scalar("PRAGMA quick_check")->toString();
    }

private slots:
    void init()
    {
        useProvider({});
        m_root = std::make_unique<QTemporaryDir>();
        // The root moves before the preferences are reset and the bank path is asked for, so both
        // belong to the new directory.
        AppPaths::setRoot(m_root->path());
        Preferences::resetShared();
        fixture::makeBank(bank(), QStringLiteral("old"));
        // Build 5 belongs to the "old" bank; a failed install that had already recorded its own
        // build would show as another number.
        Preferences::shared().setInt(QuestionDatabaseProvider::buildPrefKey(kExam), 5);
    }
    void cleanup() { m_provider.reset(); }

    void anInstallThatDiesHalfWay_data()
    {
        QTest::addColumn<QStringList>("how");
        QTest::addColumn<QString>("printed");
        QTest::addColumn<QString>("afterwards");
        QTest::newRow("killed while decoding") << QStringList{"--kill-at", "decoding"} << "KILL decoding" << "old ok";
        QTest::newRow("killed with the old bank closed, before the rename")
            << QStringList{"--kill-at", "replacing"} << "KILL replacing" << "old ok";
        // The rename is the switch: once it happened the new bank is the one that opens.
        QTest::newRow("killed right after the rename") << QStringList{"--kill-at", "renamed"} << "KILL renamed" << "new ok";
        // 200000 is far below the several MB the archive decodes to, so the limit is met part way
        // through the decoding.
        QTest::newRow("disk full while decoding") << QStringList{"--fsize", "200000"} << "ERROR" << "old ok";
    }
    void anInstallThatDiesHalfWay()
    {
        QFETCH(QStringList, how);
        QFETCH(QString, printed);
        QFETCH(QString, afterwards);
        QProcess p;
        p.start(helper(), QStringList{"--home", m_root->path(), "--archive", makeArchive()} + how);
        QVERIFY(p.waitForFinished(60000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        // Proves that the fault was reached. Without it, a helper that stopped earlier for another
        // reason would also leave "old ok" and pass.
        QVERIFY2(out.contains(printed), qPrintable(out.right(400)));
        QCOMPARE(openedBank(), afterwards);
        // The row that ends as "new ok" makes no claim about the recorded build, since the process
        // died right after the rename.
        if (afterwards.startsWith("old"))
            QCOMPARE(Preferences::shared().getInt(QuestionDatabaseProvider::buildPrefKey(kExam)), 5);

        // The next install goes through, whatever the dead one left behind.
        QCOMPARE(support::run(provider().installArchive(
                     support::record(kExam, 8, 0, "https://files.example.com/question_101.db.gz"), makeArchive("again", 50))),
                 QString());
        QCOMPARE(openedBank(), QStringLiteral("again ok"));
    }

    void aRenameThatFailsKeepsTheOldBankOpen()
    {
        // Every rename reports a failure and moves nothing; the other faults keep their defaults.
        useProvider({.renamer = [](const QString &, const QString &) {
            return std::make_error_code(std::errc::permission_denied);
        }});
        // The old bank is open when the install starts, so the install has to hand it back open
        // after the failure.
        QCOMPARE(openedBank(), QStringLiteral("old ok"));
        const QString error = support::run(
            provider().installArchive(support::record(kExam, 8, 0, "https://files.example.com/question_101.db.gz"), makeArchive()));
        QVERIFY(error.contains("could not be put in place"));
        // Asked without another open: the provider itself must have the old bank open again.
        SqliteDatabase *db = provider().database();
        QVERIFY(db);
        QCOMPARE(fixture::markerOf(*db), QStringLiteral("old"));
        QVERIFY(!QFile::exists(bank() + ".new"));
        QCOMPARE(Preferences::shared().getInt(QuestionDatabaseProvider::buildPrefKey(kExam)), 5);
        QCOMPARE(openedBank(), QStringLiteral("old ok"));
    }

    // A file with a damaged page in the middle (its header intact) is refused before the swap.
    void aDamagedPageIsRefused()
    {
        QCOMPARE(openedBank(), QStringLiteral("old ok"));
        const QString source = m_root->filePath("source.db");
        fixture::makeBank(source, "damaged", 3000);
        QByteArray bytes = fixture::readAll(source);
        const qsizetype page = 4096;
        // Makes sure page 5 lies inside the file, well away from both ends; 10 pages are 40960
        // bytes.
        QVERIFY(bytes.size() > 10 * page);
        // Overwrites bytes 20480 to 24575, the sixth page. The value changes with the position:
        // 0xA5 at 20480, 0xA4 at 20481.
        for (qsizetype i = 5 * page; i < 6 * page; ++i)
            bytes[i] = char(0xA5 ^ (i & 0xff));
        const QString archive = m_root->filePath("damaged.gz");
        fixture::writeAll(archive, fixture::gzip(bytes));
        const QString error = support::run(
            provider().installArchive(support::record(kExam, 8, 0, "https://files.example.com/question_101.db.gz"), archive));
        QVERIFY2(!error.isEmpty(), "a damaged bank was installed");
        QCOMPARE(fixture::markerOf(*provider().database()), QStringLiteral("old"));
        QCOMPARE(openedBank(), QStringLiteral("old ok"));
    }
};

QTEST_GUILESS_MAIN(TstBankInstallFaults)
#include "tst_bank_install_faults.moc"
