// An update whose bank lacks a column the application reads, from the update dialog against the
// local service: the dialog shows the failure and offers the install again, the installed bank
// and its kept download stay byte for byte, and the retry installs once the service sends a
// whole bank.
#include "bank_fixture.h"
#include "bank_test_support.h"
#include "devservice_process.h"

#include "app/bank/question_downloader_state.h"
#include "bank/file/bank_service.h"
#include "bank/file/question_database_provider.h"
#include "core/net/webapi.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "core/ui/overlay_manager.h"
#include "practice/dialogs/question_dialog.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Answers the digest as hex, so a failed comparison prints 32 characters instead of a whole bank.
QByteArray md5Of(const QString &path)
{
    return QCryptographicHash::hash(fixture::readAll(path), QCryptographicHash::Md5).toHex();
}
} // namespace

// One service process serves all tests here. Its bank carries the marker "bank101" and init()
// installs one marked "old" as build 3, so the marker tells which of them is in use. A test uses
// set() to announce build 4 and to choose how the sent bank is spoiled, fetches the version
// record, hands it as JSON to QuestionDownloaderState, and waits until that has failed or
// finished. The provider, the preferences and the overlay manager are shared by the whole process,
// so init() puts them back before every test and data row.
class TstBankUpdateRefused : public QObject
{
    Q_OBJECT

    static constexpr qint64 kExam = 101;
    DevServiceProcess m_service;
    QTemporaryDir m_banks;
    std::unique_ptr<QTemporaryDir> m_root;

    // The shared instance, because an install started through the dialog state has to show up in
    // the same provider that the checks read.
    QuestionDatabaseProvider &provider() { return QuestionDatabaseProvider::db(); }
    void set(const Json &body) { m_service.control(QStringLiteral("POST"), QStringLiteral("/__dev/bank/set"), body); }

private slots:
    void initTestCase()
    {
        fixture::makeBank(m_banks.filePath(QStringLiteral("questions_101.db")), QStringLiteral("bank101"), 50);
        QVERIFY(m_service.start({QStringLiteral("--banks"), m_banks.path()}));
        // Comes after start() has succeeded, since the address is taken from the running service,
        // and before the first request is made.
        qputenv("QUORVEL_SERVICE_URL", m_service.baseUrl().toUtf8());
        // With no retries a failed request is reported at once, which keeps the wait for the
        // failure short.
        WebApi::timing().retries = 0;
        provider().linkAccount(std::make_shared<FixedExamLink>(kExam));
        provider().setTickerInterval(20);
    }

    void init()
    {
        // Settings posted by the test or row before, such as a dropped column, must not reach the
        // next one.
        m_service.reset();
        m_root = std::make_unique<QTemporaryDir>();
        AppPaths::setRoot(m_root->path());
        Preferences::resetShared();
        OverlayManager::instance()->reset();
        // No connection may still be open on a bank of the former root when the new one is
        // written.
        provider().closeDatabase();
        // Build 3 is installed, with its download kept beside it.
        fixture::makeBank(QuestionDatabaseProvider::bankPath(kExam), QStringLiteral("old"));
        // Plain text stands in for the download. It does not begin with the gzip bytes, so the
        // last check of the retry test can tell that it was replaced.
        fixture::writeAll(QuestionDatabaseProvider::archivePath(kExam), "the download of build 3");
        Preferences::shared().setInt(QuestionDatabaseProvider::buildPrefKey(kExam), 3);
    }
    void cleanup() { provider().closeDatabase(); }

    void aBankWithoutAColumnIsRefusedUntilAWholeOneComes_data()
    {
        // Written as table.column and put after "dropcolumn:", the form in which the service is
        // told what to leave out.
        QTest::addColumn<QString>("column");
        QTest::newRow("the answer of the questions") << "app_question.answerOption";
        QTest::newRow("the letters of the options") << "app_option.seq";
        QTest::newRow("the chapter path of the filings") << "app_topic_question.chapterIds";
        QTest::newRow("the question of the paper links") << "app_paper_question.questionId";
        QTest::newRow("the year of the papers") << "app_paper.paperYear";
        QTest::newRow("the parents of the chapters") << "app_chapter.parentIds";
    }
    void aBankWithoutAColumnIsRefusedUntilAWholeOneComes()
    {
        QFETCH(QString, column);
        // The update has to meet a bank that is in use, as it would in the running application.
        QCOMPARE(support::run(provider().getDatabaseInstance()), QString());
        // Taken after the open, so anything that opening writes to the file does not count as a
        // change made by the update.
        const QByteArray bankBefore = md5Of(QuestionDatabaseProvider::bankPath(kExam));
        const QByteArray archiveBefore = fixture::readAll(QuestionDatabaseProvider::archivePath(kExam));

        set(Json{{"examId", kExam}, {"buildCode", 4}, {"corrupt", ("dropcolumn:" + column).toStdString()}});
        std::optional<QuestionVersionData> record;
        // The coroutine writes to record by reference. That holds because run() waits for its end
        // within this expression, while both the closure and record still live.
        QCOMPARE(support::run([&]() -> QCoro::Task<void> { record = co_await BankService::fetchVersionRecord(kExam); }()),
                 QString());
        QVERIFY(record);

        QuestionDownloaderState s(AppContext::standard());
        s.setRecordJson(json::dumpText(record->toMap()));
        s.setDoneDelay(10);
        s.start();
        // Waits for either outcome, so a wrong one ends the wait at once and the next line names
        // it, instead of a timeout that says nothing.
        QTRY_VERIFY(s.failed() || s.finished());
        QVERIFY2(s.failed(), "a bank without a column was installed");
        // The message says that the bank update failed and asks to check the network and try
        // again; the bar then reads "update again" and must be enabled.
        QCOMPARE(s.failureText(), QString::fromUtf8("题库更新失败，请检查网络后重试"));
        QCOMPARE(s.barText(), QString::fromUtf8("重新更新"));
        QVERIFY(s.barEnabled());

        // The bank that was there is the one in use, unchanged, and so is its kept download.
        QCOMPARE(md5Of(QuestionDatabaseProvider::bankPath(kExam)), bankBefore);
        // Nothing has opened the bank again since the failure, so the provider must have it open
        // by itself.
        QCOMPARE(fixture::markerOf(*provider().database()), QStringLiteral("old"));
        QCOMPARE(fixture::readAll(QuestionDatabaseProvider::archivePath(kExam)), archiveBefore);
        QCOMPARE(Preferences::shared().getInt(QuestionDatabaseProvider::buildPrefKey(kExam)), 3);

        // The service sends a whole bank again: the retry installs it.
        set(Json{{"examId", kExam}, {"corrupt", ""}});
        // The same state object starts again with the record it already holds, which is why build
        // 4 is expected below without another fetch.
        s.start();
        QTRY_VERIFY(s.failed() || s.finished());
        QVERIFY(s.finished());
        QCOMPARE(fixture::markerOf(*provider().database()), QStringLiteral("bank101"));
        QCOMPARE(Preferences::shared().getInt(QuestionDatabaseProvider::buildPrefKey(kExam)), 4);
        // A gzip file begins with the bytes 1f 8b, so the kept download is now the one that was
        // just installed.
        QVERIFY(fixture::readAll(QuestionDatabaseProvider::archivePath(kExam)).startsWith("\x1f\x8b"));
    }

    // A forced update whose install fails the same way every time: once it has failed, the
    // dialog can be closed; the old bank stays in use and its build recorded, so the next version
    // check offers the update again, and the dialog opens again.
    void aForcedUpdateThatAlwaysFailsCanBeClosed()
    {
        QCOMPARE(support::run(provider().getDatabaseInstance()), QString());
        set(Json{{"examId", kExam}, {"buildCode", 4}, {"forceUpdate", 1}, {"corrupt", "dropcolumn:app_option.seq"}});
        std::optional<QuestionVersionData> record;
        QCOMPARE(support::run([&]() -> QCoro::Task<void> { record = co_await BankService::fetchVersionRecord(kExam); }()),
                 QString());
        // The first half guards the reads of *record further down; the second makes sure that the
        // 1 sent by the service arrived as a forced update.
        QVERIFY(record && record->forceUpdate);

        // Opens the dialog in a coroutine that nobody awaits and returns a shared slot, which
        // stays empty until the dialog closes and then holds its answer.
        const auto opened = [&] {
            auto result = std::make_shared<std::optional<bool>>();
            // Record and slot are passed as parameters, not captured: parameters are copied into
            // the coroutine frame, while captures would vanish with this temporary closure at the
            // first suspension. The shared pointer also keeps the slot alive if the test returns
            // early.
            [](QuestionVersionData d, std::shared_ptr<std::optional<bool>> r) -> QCoro::Task<void> {
                *r = co_await QuestionDialog::showQuestionUpdaterDialog(*OverlayManager::instance(), std::move(d));
            }(*record, result);
            return result;
        };
        auto result = opened();
        // Checked without waiting: the coroutine runs at once and must have opened the dialog by
        // its first suspension.
        QVERIFY(OverlayManager::instance()->isOpen(QuestionDialog::updaterTag));
        QuestionDownloaderState s(AppContext::standard());
        s.setRecordJson(json::dumpText(record->toMap()));
        // A forced update offers no way to close before an attempt has failed.
        QVERIFY(!s.closeVisible());
        // Two rounds, because the close must still be offered after a retry has failed too.
        for (int attempt = 0; attempt < 2; ++attempt) {
            s.start();
            QTRY_VERIFY(s.failed() || s.finished());
            QVERIFY(s.failed());
            QVERIFY(s.closeVisible());
        }
        s.close();
        QTRY_VERIFY(result->has_value());
        // False is the answer of a dialog closed without an install. The first star opens the
        // shared pointer, the second the optional.
        QCOMPARE(**result, false);

        QCOMPARE(fixture::markerOf(*provider().database()), QStringLiteral("old"));
        QCOMPARE(Preferences::shared().getInt(QuestionDatabaseProvider::buildPrefKey(kExam)), 3);
        // 3 stays below 4; had the failed install recorded build 4, the update would no longer
        // count as due.
        QVERIFY(Preferences::shared().getInt(QuestionDatabaseProvider::buildPrefKey(kExam)) < record->buildCode);
        result = opened();
        QVERIFY(OverlayManager::instance()->isOpen(QuestionDialog::updaterTag));
        // The second dialog is closed and its answer awaited, so no coroutine is left hanging when
        // the test ends.
        OverlayManager::instance()->closeDialog(QuestionDialog::updaterTag, false);
        QTRY_VERIFY(result->has_value());
    }
};

QTEST_MAIN(TstBankUpdateRefused)
#include "tst_bank_update_refused.moc"
