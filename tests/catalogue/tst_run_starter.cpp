// Starting a run from a catalogue page: where it opens, the overlay hidden on every path, the
// toast of an empty or failed build, the restart, a double start, a starter gone mid-build.
#include "catalogue_fakes.h"
#include "catalogue/run_starter.h"
#include "core/preferences.h"
#include "core/ui/loading_manager.h"
#include "core/ui/overlay_manager.h"

#include <QTemporaryDir>
#include <QtTest>
#include <stdexcept>

using Ids = QList<std::optional<qint64>>;
// QFETCH and addColumn carry values through Qt's meta-type system, so both column types of
// startIndex_data have to be known to it.
Q_DECLARE_METATYPE(Ids)
Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {

OverlayManager *om() { return OverlayManager::instance(); }
// A request still pending counts as up even while nothing is visible, so both conditions have to
// be false.
bool overlayDown() { return !LoadingManager::pending() && !om()->loadingVisible(); }

// The captures of a coroutine lambda live in the lambda object, not in the coroutine's frame, so
// the Builder has to stay alive until its task ends. The gate and the counter are plain pointers
// to the test's locals and must outlive the build too.
RunStarter::Builder builderOf(Ids ids, std::shared_ptr<RunLog> log, std::optional<int> sort = 1,
                              int *calls = nullptr, Gate *gate = nullptr)
{
    return [=]() -> QCoro::Task<std::unique_ptr<StartableRun>> {
        // Counted before the wait, so a build held at its gate already shows in the count.
        if (calls)
            ++*calls;
        if (gate)
            co_await gate->wait();
        // The run comes into being only after the gate opens; until then a held build has nothing
        // to discard.
        co_return std::make_unique<FakeRun>(ids, log, sort);
    };
}

// Bridges a task to plain test code. The coroutine runs at once up to its first suspension and
// goes on after the caller drops the returned task. It shares ownership of the result slot, so a
// late result still has somewhere to go. The slot stays empty until the task has finished.
template<typename T>
QCoro::Task<void> into(QCoro::Task<T> t, std::shared_ptr<std::optional<T>> out)
{
    *out = co_await std::move(t);
}

} // namespace

class TestRunStarter : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Starters get this as a raw pointer, so it must outlive them; they are locals of the test
    // functions, while this is replaced only in init().
    std::unique_ptr<Preferences> m_prefs;

    // Drives a start to its end by spinning the event loop for at most two seconds. A builder held
    // at a closed gate would run into that limit, so gated tests call into() themselves. It stops
    // with qFatal because QVERIFY returns without a value and cannot be used in a function that
    // has a result.
    RunStarter::Outcome run(RunStarter &s, RunStarter::Builder b, RunStartOptions o = {})
    {
        auto out = std::make_shared<std::optional<RunStarter::Outcome>>();
        into(s.start(std::move(b), std::move(o)), out);
        if (!QTest::qWaitFor([&] { return out->has_value(); }, 2000))
            qFatal("start did not finish");
        return **out;
    }

private slots:
    void init()
    {
        m_prefs = std::make_unique<Preferences>(m_dir.filePath("prefs.json"));
        // The directory is shared by the whole class and init() runs before each data row. A
        // chapter_7 left from "stored position" would make "no stored position" open at 2 instead
        // of 0.
        for (const QString &k : m_prefs->keys())
            m_prefs->remove(k);
        // The rows of emptyOrFailedBuild expect the same toast text, so one left from the row
        // before could pass for a new one.
        om()->reset();
    }

    void startIndex_data()
    {
        QTest::addColumn<Ids>("ids");
        QTest::addColumn<std::optional<qint64>>("stored");
        QTest::addColumn<int>("index");
        // Index 2 has no data id and 12 sits at both 1 and 4. A missing id treated as 0 would give
        // 2 in the last row, and a search from the end would give 4 for 12.
        const Ids ids{11, 12, std::nullopt, 14, 12};
        QTest::newRow("nothing stored") << ids << std::optional<qint64>() << 0;
        QTest::newRow("stored id found") << ids << std::optional<qint64>(14) << 3;
        QTest::newRow("first of two equal ids") << ids << std::optional<qint64>(12) << 1;
        QTest::newRow("stored id not in run") << ids << std::optional<qint64>(99) << 0;
        QTest::newRow("a question without data id never matches 0") << ids << std::optional<qint64>(0) << 0;
    }
    void startIndex()
    {
        QFETCH(Ids, ids);
        QFETCH(std::optional<qint64>, stored);
        QFETCH(int, index);
        QCOMPARE(RunStarter::startIndex(ids, stored), index);
    }

    // The whole road of a start: resume index read from the key, overlay hidden afterwards.
    void opensAtResumePosition_data()
    {
        QTest::addColumn<bool>("storeKey");
        QTest::addColumn<int>("sortType");
        QTest::addColumn<bool>("ignoreSortTwo");
        QTest::addColumn<int>("entered");
        QTest::newRow("stored position") << true << 1 << true << 2;
        QTest::newRow("no stored position") << false << 1 << true << 0;
        QTest::newRow("unanswered first ignores it") << true << 2 << true << 0;
        QTest::newRow("no rule: sort type plays no part") << true << 2 << false << 2;
    }
    void opensAtResumePosition()
    {
        QFETCH(bool, storeKey);
        QFETCH(int, sortType);
        QFETCH(bool, ignoreSortTwo);
        QFETCH(int, entered);
        // 503 is the third id of the run built below, hence index 2 when the position is used.
        if (storeKey)
            m_prefs->setInt("chapter_7", 503);
        RunStarter s;
        s.setPreferences(m_prefs.get());
        auto log = std::make_shared<RunLog>();
        RunStartOptions o;
        o.resumeKey = "chapter_7";
        // Left unset in the last row, so a run with sort type 2 still resumes at 2.
        if (ignoreSortTwo)
            o.ignoreResume = [](const StartableRun &r) { return r.sortType() == 2; };
        QCOMPARE(run(s, builderOf({501, 502, 503}, log, sortType), o), RunStarter::Outcome::Entered);
        QCOMPARE(log->enteredAt, entered);
        QVERIFY(!log->discarded);
        QVERIFY(overlayDown());
        QVERIFY(!s.busy());
        QCOMPARE(m_prefs->getInt("chapter_7").has_value(), storeKey); // reading keeps the key
    }

    // Nothing, no question or a throwing builder: toast, nothing entered, overlay down.
    void emptyOrFailedBuild_data()
    {
        QTest::addColumn<int>("kind"); // 0 nothing, 1 empty run, 2 throws, 3 its page refuses it
        QTest::addColumn<int>("outcome");
        QTest::addColumn<bool>("discarded");
        QTest::newRow("nothing") << 0 << int(RunStarter::Outcome::Empty) << false;
        QTest::newRow("run without questions") << 1 << int(RunStarter::Outcome::Empty) << true;
        QTest::newRow("builder throws") << 2 << int(RunStarter::Outcome::Failed) << false;
        // This run has two questions, but enterQuestionPage returns false before it records an
        // index, so enteredAt stays -1.
        QTest::newRow("run its question page refuses") << 3 << int(RunStarter::Outcome::Empty) << true;
    }
    void emptyOrFailedBuild()
    {
        QFETCH(int, kind);
        QFETCH(int, outcome);
        QFETCH(bool, discarded);
        RunStarter s;
        s.setPreferences(m_prefs.get());
        auto log = std::make_shared<RunLog>();
        Gate gate; // keeps the builder suspended so the overlay is up for a moment
        auto b = [&, kind]() -> QCoro::Task<std::unique_ptr<StartableRun>> {
            co_await gate.wait();
            if (kind == 2)
                throw std::runtime_error("bank gone");
            if (kind == 1)
                co_return std::make_unique<FakeRun>(Ids{}, log);
            if (kind == 3)
                co_return std::make_unique<FakeRun>(Ids{501, 502}, log, 1, true);
            co_return std::unique_ptr<StartableRun>();
        };
        RunStartOptions o;
        o.emptyToast = "试题载入失败，请联系客服";
        auto out = std::make_shared<std::optional<RunStarter::Outcome>>();
        into(s.start(b, o), out);
        // The start has run up to the closed gate by the time into() returns, so the busy state
        // can be checked without waiting.
        QVERIFY(LoadingManager::pending());
        QVERIFY(s.busy());
        gate.open();
        QTRY_VERIFY(out->has_value());
        QCOMPARE(int(**out), outcome);
        QCOMPARE(log->enteredAt, -1);
        QCOMPARE(log->discarded, discarded);
        QCOMPARE(om()->toastText(), QString("试题载入失败，请联系客服"));
        QVERIFY(overlayDown());
        QVERIFY(!s.busy());
    }

    void restartClearsBeforeBuildingAndRemovesKey()
    {
        m_prefs->setInt("chapter_7", 503);
        m_prefs->setInt("chapter_8", 9); // a descendant's key stays
        QStringList order;
        RunStarter s;
        s.setPreferences(m_prefs.get());
        auto log = std::make_shared<RunLog>();
        RunStartOptions o;
        o.resumeKey = "chapter_7";
        o.restart = [&]() -> QCoro::Task<void> {
            order << "restart";
            co_return;
        };
        auto b = [&]() -> QCoro::Task<std::unique_ptr<StartableRun>> {
            // Records whether the key is already gone when the builder runs, not just at the end.
            order << (m_prefs->contains("chapter_7") ? "build, key still there" : "build");
            co_return std::make_unique<FakeRun>(Ids{501, 502, 503}, log);
        };
        QCOMPARE(run(s, b, o), RunStarter::Outcome::Entered);
        QCOMPARE(order, QStringList({"restart", "build"}));
        // Resuming from the stored 503 would have given 2.
        QCOMPARE(log->enteredAt, 0);
        QVERIFY(!m_prefs->contains("chapter_7"));
        QCOMPARE(m_prefs->getInt("chapter_8"), std::optional<qint64>(9));
    }

    void doubleStartOpensOneRun()
    {
        RunStarter s;
        s.setPreferences(m_prefs.get());
        auto log = std::make_shared<RunLog>();
        int calls = 0;
        Gate gate;
        auto first = std::make_shared<std::optional<RunStarter::Outcome>>();
        auto second = std::make_shared<std::optional<RunStarter::Outcome>>();
        into(s.start(builderOf({1, 2}, log, 1, &calls, &gate)), first);
        into(s.start(builderOf({1, 2}, log, 1, &calls, &gate)), second);
        // Read without waiting: a refused start has to answer at once, while the first is still
        // held at the gate.
        QCOMPARE(second->value(), RunStarter::Outcome::Busy);
        gate.open();
        QTRY_VERIFY(first->has_value());
        QCOMPARE(**first, RunStarter::Outcome::Entered);
        QCOMPARE(calls, 1);
        QVERIFY(overlayDown());
        // Free again afterwards.
        QCOMPARE(run(s, builderOf({1, 2}, log, 1, &calls)), RunStarter::Outcome::Entered);
        QCOMPARE(calls, 2);
    }

    void starterGoneDuringBuildDropsTheRun()
    {
        auto s = std::make_unique<RunStarter>();
        s->setPreferences(m_prefs.get());
        auto log = std::make_shared<RunLog>();
        Gate gate;
        auto out = std::make_shared<std::optional<RunStarter::Outcome>>();
        into(s->start(builderOf({1, 2}, log, 1, nullptr, &gate)), out);
        s.reset();
        gate.open();
        QTRY_VERIFY(out->has_value());
        // The outcome still arrives after the starter is destroyed, and the run built after that
        // is discarded instead of entered.
        QCOMPARE(**out, RunStarter::Outcome::Dropped);
        QVERIFY(log->discarded);
        QCOMPARE(log->enteredAt, -1);
        QVERIFY(overlayDown());
    }
};

QTEST_GUILESS_MAIN(TestRunStarter)
#include "tst_run_starter.moc"
