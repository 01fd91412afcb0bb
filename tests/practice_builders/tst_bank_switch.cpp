// Reads that are suspended while the bank they hold is closed (an exam switch, a bank update or a
// sign-out): they end with the bank handle's error instead of reading a closed connection.
#include "run_fixture.h"
#include "progress_wiring.h"

#include "bank/file/bank_handle.h"
#include "practice/builders/chapter_builders.h"
#include "practice/builders/paper_builders.h"
#include "practice/run/practice_type.h"
#include "practice/trees/chapter_trees.h"
#include "progress/stores/collect_database.h"

#include <QCoro/QCoroSignal>
#include <QtTest>
#include <functional>

using namespace testsupport;

namespace {

// Opens when the test says so; an await on it never depends on timing.
class Gate : public QObject
{
    Q_OBJECT
public:
    // Remembers that the gate was opened. The signal comes only once, so a request made afterwards
    // must see this flag instead of waiting for it.
    bool isOpen = false;
    void open()
    {
        // Set before the signal, because a waiting read may resume inside the emit and ask for the
        // bank again; it would then wait for good.
        isOpen = true;
        emit opened();
    }
signals:
    void opened();
};

// Compared in full with the text of the error caught, so it has to match the handle's message
// letter for letter.
const QString kClosedError = QStringLiteral("the question bank was closed while in use (exam switch or update)");

} // namespace

class TstBankSwitch : public QObject
{
    Q_OBJECT

    using Read = std::function<QCoro::Task<void>()>;

    // Turns a row's name into a function that starts that read; a name not matched falls through
    // to the favourites. Runs that get built are discarded at once, as only the way the read ends
    // matters.
    static Read readOf(const QString &name, RunContext context)
    {
        if (name == "chapter run")
            return [context]() -> QCoro::Task<void> {
                ChapterRunOptions options{{101123}, 1011, 101123, QStringLiteral("章节"), 5};
                auto build = ChapterBuilders::getQuestionByChapters(std::move(options), context);
                QuestionHandler *run = co_await std::move(build);
                if (run)
                    run->discard();
            };
        if (name == "past paper")
            return [context]() -> QCoro::Task<void> {
                auto build = PaperBuilders::getPaperData({20103, 1021, PracticeType::PastPaperPractice, false}, context);
                QuestionHandler *run = co_await std::move(build);
                if (run)
                    run->discard();
            };
        if (name == "chapter tree")
            return [context]() -> QCoro::Task<void> {
                auto read = ChapterTrees::getChapterData(1011, context);
                co_await std::move(read);
            };
        // Takes no run context: it gets its bank from the progress context, which the test
        // replaces below.
        return []() -> QCoro::Task<void> {
            auto read = CollectDatabase::getTotalCollectGroupByPaper(1011);
            co_await std::move(read);
        };
    }

private slots:
    void initTestCase()
    {
        // Checked up front, so a missing sample bank gives one clear message instead of a failure
        // in each row.
        for (int exam : {101, 102})
            QVERIFY2(QFile::exists(sampleBankPath(exam)), qPrintable("no sample bank at " + sampleBankPath(exam)));
    }

    void aReadWaitingWhileItsBankClosesEndsWithTheHandlesError_data()
    {
        QTest::addColumn<QString>("read");
        QTest::addColumn<bool>("closes");
        // Each read is tried with the bank closed and with it kept; the second shows that the wait
        // alone causes no error.
        for (const char *read : {"chapter run", "past paper", "chapter tree", "favourites by paper"}) {
            QTest::addRow("%s, bank closed", read) << QString::fromUtf8(read) << true;
            QTest::addRow("%s, bank kept", read) << QString::fromUtf8(read) << false;
        }
    }
    void aReadWaitingWhileItsBankClosesEndsWithTheHandlesError()
    {
        QFETCH(QString, read);
        QFETCH(bool, closes);
        // The past paper belongs to exam 102 and category 1021, the other reads to exam 101 and
        // category 1011.
        const bool paper = read == QLatin1String("past paper");
        RunWorld w(paper ? 102 : 101, paper ? 1021 : 1011);

        // The bank source hands over its handle only when the gate opens, as the provider does
        // when it finishes its own work after opening the bank.
        auto connection = BankConnection::borrowing(*w.bank);
        Gate gate;
        int waiting = 0;
        testsupport::changeProgressContext([&](ProgressContext &c) { c.bank = testsupport::bankFrom([connection, &gate, &waiting]() -> QCoro::Task<BankHandle> {
            // The handle is made before the wait, so the read already holds it when the connection
            // is marked closed.
            BankHandle handle = BankHandle::over(connection);
            if (!gate.isOpen) {
                ++waiting;
                co_await qCoro(&gate, &Gate::opened);
            }
            co_return handle;
        }); });

        bool done = false;
        QString error;
        // The read function is passed by value because its coroutine reaches the captured context
        // through the function object, which must live until the read ends. The outer lambda
        // captures nothing for the same reason: it is a temporary, gone after this statement.
        auto task = [](Read r, bool &done, QString &error) -> QCoro::Task<void> {
            try {
                auto read = r();
                co_await std::move(read);
            } catch (const BankError &e) {
                error = QString::fromUtf8(e.what());
            } catch (const std::exception &e) {
                // The prefix makes any other exception fail the comparison and show up in its
                // message.
                error = QStringLiteral("other error: ") + QString::fromUtf8(e.what());
            }
            done = true;
        }(readOf(read, w.context()), done, error);

        // Exactly one request is held at the gate, so the close below falls in the middle of the
        // read.
        QTRY_COMPARE(waiting, 1);
        QVERIFY(!done);
        // Sets the flag on the connection shared with the waiting handle; the database itself
        // stays open in the world.
        if (closes)
            connection->closed = true;
        gate.open(); // later bank requests of the read pass at once
        QTRY_VERIFY(done);
        QCOMPARE(error, closes ? kClosedError : QString());
    }
};

// No window is needed, only an event loop for the coroutines.
QTEST_GUILESS_MAIN(TstBankSwitch)
#include "tst_bank_switch.moc"
