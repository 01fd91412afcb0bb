// The home page's state without a window: the dashboard figures and how loads follow the
// category, the daily card's states and the daily start, the feature tiles, the countdown, the
// exam selector and the two setting dialogs.
#include "app/home/daily_setting_dialog.h"
#include "fake_seams.h"
#include "app/home/home_page_state.h"
#include "app/home/home_widget_state.h"
#include "app/home/smart_paper_dialog.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "core/ui/loading_manager.h"
#include "core/ui/overlay_manager.h"
#include "home_fixture.h"

#include <QCoro/QCoroSignal>
#include <QTemporaryDir>
#include <QtTest>

using namespace homefixture;

namespace {
// A fixed day in place of the clock. The fake home hands it out through onToday and the data rows
// place their runs relative to it, so "today" and "yesterday" mean the same on any machine and at
// any hour.
const QDate kToday(2026, 3, 10);

// Lets a test decide when a pending read answers.
class Gate : public QObject
{
    Q_OBJECT
public:
    // Resumes whatever coroutine is waiting for opened at that moment. The signal is not
    // remembered, so the read has to be waiting already when this is called.
    void release() { emit opened(); }
signals:
    void opened();
};

// The newest open dialog.
int openDialogId()
{
    // Relies on dialogs() really being an OverlayDialogModel, as the cast is unchecked. The last
    // entry is the newest dialog, and 0 stands for none open.
    const auto &entries = static_cast<OverlayDialogModel *>(OverlayManager::instance()->dialogs())->entries();
    return entries.empty() ? 0 : entries.back().id;
}

// A built run: its questions' row ids; entering records the index.
class FakeRun final : public StartableRun
{
public:
    // The callback writes into the test's own variables, so they have to live until the run has
    // been entered.
    FakeRun(QList<std::optional<qint64>> ids, std::function<void(int)> onEnter)
        : m_ids(std::move(ids)), m_onEnter(std::move(onEnter)) {}
    // The order matters: a stored resume position is a row id looked up in this list, and its
    // place here becomes the index handed to enterQuestionPage.
    QList<std::optional<qint64>> questionDataIds() const override { return m_ids; }
    std::optional<int> sortType() const override { return std::nullopt; }
    void discard() override { ++discarded; }
    // Records the index and reports success without any navigation, so a start that reaches this
    // point counts as entered.
    bool enterQuestionPage(int index) override
    {
        m_onEnter(index);
        return true;
    }
    // Static because the run belongs to the code under test and may be destroyed before the test
    // looks at it. The count carries over from one test to the next, so a test that checks it sets
    // it to 0 first.
    static inline int discarded = 0;

private:
    QList<std::optional<qint64>> m_ids;
    std::function<void(int)> m_onEnter;
};

// Keeps the order of the tiles, so comparing the result checks their sequence as well as which
// ones are present.
QStringList labels(const QVariantList &tiles)
{
    QStringList out;
    for (const QVariant &t : tiles)
        out << t.toMap().value(QStringLiteral("label")).toString();
    return out;
}
} // namespace

// Runs the real state objects on the real process-wide AppState, settings and overlays, and
// replaces only what lies behind the context: reads, set builders, the cards' dialogs, navigation
// and the date. A slot ending in _data supplies the rows for the slot of the same name.
class TstHomeState : public QObject
{
    Q_OBJECT
    QTemporaryDir m_home;
    // Routes in the order they were pushed; nothing is really opened.
    QStringList m_pushed;
    // What the fake read answers for each category id. An id without an entry gives a default
    // HomeDashboardReads, that is, a read that found nothing.
    QMap<qint64, HomeDashboardReads> m_reads;
    int m_readCount = 0;
    // The daily set the fake builder makes: none, or these row ids.
    std::optional<QList<std::optional<qint64>>> m_daily;
    // The index a fake run was entered at; -1 means no run was entered, which 0 could not say
    // because it is a valid first question.
    int m_enteredAt = -1;
    // The answer of the daily setting dialog: true for saved, false for cancelled, empty when
    // there was no category to open it for.
    std::optional<bool> m_dialogAnswer;
    int m_smartDialogs = 0;

    // The pages' context: the home cards' fakes below.
    std::shared_ptr<AppContext> m_context;

    // The lambdas look at the members when they are called, not when they are made, so a test can
    // change m_reads or m_daily between two loads. None of them waits for anything, so a load has
    // finished by the time the call that started it returns, and tests can check the figures at
    // once.
    std::shared_ptr<fakes::Home> homeFakes()
    {
        auto s = std::make_shared<fakes::Home>();
        s->onRead = [this](qint64 id) -> QCoro::Task<HomeDashboardReads> {
            ++m_readCount;
            co_return m_reads.value(id);
        };
        s->onBuildDaily = [this](qint64) -> QCoro::Task<std::unique_ptr<StartableRun>> {
            if (!m_daily)
                co_return std::unique_ptr<StartableRun>();
            co_return std::make_unique<FakeRun>(*m_daily, [this](int i) { m_enteredAt = i; });
        };
        s->onDailySettingDialog = [this]() -> QCoro::Task<std::optional<bool>> { co_return m_dialogAnswer; };
        s->onSmartPaperDialog = [this]() -> QCoro::Task<std::optional<bool>> {
            ++m_smartDialogs;
            co_return false;
        };
        s->onPush = [this](const QString &r) { m_pushed << r; };
        s->onToday = [] { return kToday; };
        return s;
    }
    // A state as the page makes it: the category set, then completed.
    std::unique_ptr<HomeWidgetState> widget(int categoryId)
    {
        // The category comes before componentComplete, which starts the first load. In this order
        // a new widget has read exactly once, the count that later checks of m_readCount build on.
        auto w = std::make_unique<HomeWidgetState>(m_context);
        w->setCategoryId(categoryId);
        w->componentComplete();
        return w;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // The root moves to the temporary directory before the preferences are reset and the
        // settings initialised, so that both start from that directory and not from a root set
        // earlier.
        AppPaths::setRoot(m_home.path());
        Preferences::resetShared();
        SettingProvider::instance().initInstance();
        m_context = AppContext::standard();
        // Only the home cards are replaced here. A test that needs another fake copies this
        // context and changes the copy, so that its change does not reach the tests after it.
        m_context->home = homeFakes();
    }
    // Qt Test runs this before every data row as well as every plain test. AppState, the settings
    // and the overlays outlive a test, so signing in again also undoes an unknown current category
    // or altered category totals left by the test before.
    void init()
    {
        signIn();
        setDaily(10, 1);
        m_pushed.clear();
        m_reads.clear();
        m_readCount = 0;
        m_daily.reset();
        m_enteredAt = -1;
        m_dialogAnswer.reset();
        m_smartDialogs = 0;
        OverlayManager::instance()->reset();
        // Without this the resume position stored by one row of startDaily would still be there in
        // the next, and the row without a position would resume at question 903.
        Preferences::shared().remove(QStringLiteral("daily_1011"));
    }

    // ---- the figures of one load ----

    void fold_data()
    {
        // The target is the smaller of the setting's number and the questions the category holds
        // for the chosen type. Type 1 counts belong 0 and 2, type 2 adds belong 1. Category 1011
        // holds 6 + 2 = 8 by chapter, below the setting of 10, so the target is 8; at random it
        // holds 6 + 5 + 2 = 13, so the setting's 10 wins.
        QTest::addColumn<qint64>("categoryId");
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("getType");
        QTest::addColumn<QList<Paper>>("runs");
        QTest::addColumn<int>("target");
        QTest::addColumn<int>("checkIns");
        QTest::addColumn<QString>("todaysRun");

        const QDate d1 = kToday.addDays(-3), d2 = kToday.addDays(-1);
        QTest::newRow("by chapter: belong 0 and 2") << qint64(1011) << 10 << 1 << QList<Paper>{} << 8 << 0 << "";
        QTest::newRow("at random: past papers too, capped by the setting")
            << qint64(1011) << 10 << 2 << QList<Paper>{} << 10 << 0 << "";
        // A belong number missing from the totals adds nothing: 20 + 10 = 30, which is below the
        // setting of 40.
        QTest::newRow("at random without belong 1 totals") << qint64(1012) << 40 << 2 << QList<Paper>{} << 30 << 0 << "";
        QTest::newRow("category without totals") << qint64(1013) << 10 << 1 << QList<Paper>{} << 0 << 0 << "";
        QTest::newRow("setting of 0") << qint64(1011) << 0 << 1 << QList<Paper>{} << 0 << 0 << "";
        // A run is complete when right and wrong answers together reach its total: 4 + 4 and 8 + 0
        // on the first date, 5 + 3 on the second. Two complete runs on one date count as one day,
        // which gives 2. Today's has 2 + 1 = 3 of 8 and adds no day, but is still today's run.
        QTest::newRow("complete runs on two dates, incomplete today")
            << qint64(1011) << 10 << 1
            << QList<Paper>{dailyRun("t", kToday, 8, 2, 1), dailyRun("b2", d2, 8, 5, 3), dailyRun("a2", d1, 8, 8, 0),
                            dailyRun("a1", d1, 8, 4, 4)}
            << 8 << 2 << "t";
        // The runs are listed newest first, so the oldest of today is the last match. It has 8 of
        // 8 answered, so today counts as one check-in day even though the newer run is untouched.
        QTest::newRow("two runs today: the oldest is today's")
            << qint64(1011) << 10 << 1 << QList<Paper>{dailyRun("new", kToday, 8, 0, 0), dailyRun("old", kToday, 8, 8, 0)}
            << 8 << 1 << "old";
        // The run is fully answered and was created today, yet it is neither a check-in nor
        // today's run: the day of a run is taken from completeAt, not from createdAt.
        QTest::newRow("run without completion date") << qint64(1011) << 10 << 1
                                                     << QList<Paper>{[] { Paper p = dailyRun("x", kToday, 8, 8, 0); p.completeAt.reset(); return p; }()}
                                                     << 8 << 0 << "";
    }
    void fold()
    {
        QFETCH(qint64, categoryId);
        QFETCH(int, number);
        QFETCH(int, getType);
        QFETCH(QList<Paper>, runs);
        QFETCH(int, target);
        QFETCH(int, checkIns);
        QFETCH(QString, todaysRun);

        DailySetting s;
        s.number = number;
        s.getType = getType;
        HomeDashboardReads reads;
        // The same two figures for every row, to show that they reach the dashboard unchanged
        // whatever the category, setting and runs are.
        reads.chapterTotal = 120;
        reads.historyCom = 30;
        reads.dailyRuns = runs;
        const HomeDashboard d = HomeDashboardLoader::fold({}, reads, AppState::instance().getCategoryById(categoryId), s, kToday);
        QCOMPARE(d.dailyTarget, target);
        // Compared as an optional: 0 days after a read is a figure of its own, different from the
        // empty value shown before the first load.
        QCOMPARE(d.checkInDays, std::optional<int>(checkIns));
        QCOMPARE(d.todaysRun ? d.todaysRun->uuid : QString(), todaysRun);
        QCOMPARE(d.chapterTotal, std::optional<qint64>(120));
        QCOMPARE(d.chapterDone, std::optional<qint64>(30));
    }

    // Reads that answer nothing keep what the last load showed; today's run never survives.
    void foldKeepsWhatWasNotRead()
    {
        HomeDashboard prev;
        prev.chapterTotal = 50;
        prev.chapterDone = 12;
        prev.dailyTarget = 6;
        // Dated yesterday: were it carried over, the card would offer yesterday's set as today's.
        prev.todaysRun = dailyRun("y", kToday.addDays(-1), 8, 1, 1);
        const HomeDashboard d = HomeDashboardLoader::fold(prev, {}, std::nullopt, DailySetting{}, kToday);
        QCOMPARE(d.chapterTotal, std::optional<qint64>(50));
        QCOMPARE(d.chapterDone, std::optional<qint64>(12));
        // Without a category there are no totals to work out a target from, so the 6 of the last
        // load stays and does not drop to 0.
        QCOMPARE(d.dailyTarget, 6);
        QVERIFY(!d.todaysRun);
        QCOMPARE(d.checkInDays, std::optional<int>(0));
    }

    // ---- the dashboard state ----

    void beforeAndAfterTheFirstLoad()
    {
        // Built by hand and not through widget(), because the texts between setting the category
        // and componentComplete are what is checked first.
        HomeWidgetState w(m_context);
        w.setCategoryId(1011);
        QCOMPARE(w.chapterProgressText(), QStringLiteral("练习进度：--/--"));
        QCOMPARE(w.checkInText(), QStringLiteral("-"));
        QCOMPARE(w.taskText(), QStringLiteral("0/0"));
        QCOMPARE(w.chapterProgress(), 0.0);
        QCOMPARE(m_readCount, 0);

        // Today's run has 3 + 1 = 4 of 8 answered, which gives the task text "4/8" but no check-in
        // day. The bar is 30 / 120 = 0.25.
        m_reads[1011] = {120, 30, {dailyRun("t", kToday, 8, 3, 1)}};
        w.componentComplete();
        QCOMPARE(m_readCount, 1);
        QCOMPARE(w.chapterProgressText(), QStringLiteral("练习进度：30/120"));
        QCOMPARE(w.chapterProgress(), 0.25);
        QCOMPARE(w.checkInText(), QStringLiteral("0"));
        QCOMPARE(w.taskText(), QStringLiteral("4/8"));
    }

    // A chapter total the bank could not give is the page's failure, not a 0; a retry that
    // reads it shows the figures.
    void chapterTotalUnreadable()
    {
        // The last field is the read's error. It marks the load as failed, but the page shows a
        // general text and not the database's own message.
        m_reads[1011] = {std::nullopt, 30, {}, QStringLiteral("no such table: app_topic_question")};
        auto w = widget(1011);
        QVERIFY(w->loadFailed());
        QCOMPARE(w->loadFailureText(), QStringLiteral("加载失败"));
        m_reads[1011] = {120, 30, {}};
        w->retry();
        QVERIFY(!w->loadFailed());
        QCOMPARE(w->chapterProgressText(), QStringLiteral("练习进度：30/120"));
        // No bank at all (nothing to read from yet) is no failure.
        m_reads[1011] = {std::nullopt, std::nullopt, {}};
        w->retry();
        // The total is missing here just as in the failed read above; what tells the two apart is
        // the error text, which is empty this time.
        QVERIFY(!w->loadFailed());
    }

    void progressBar_data()
    {
        // The fill is done divided by total, held at 1.0 at most: 20 / 40 = 0.5, while 14 / 10 =
        // 1.4 becomes 1.0. A total of 0 gives an empty bar instead of a division by zero, and an
        // unread total counts as 1, so 1 / 1 fills the bar.
        QTest::addColumn<std::optional<qint64>>("total");
        QTest::addColumn<std::optional<qint64>>("done");
        QTest::addColumn<double>("fill");
        QTest::newRow("half") << std::optional<qint64>(40) << std::optional<qint64>(20) << 0.5;
        QTest::newRow("no chapter questions") << std::optional<qint64>(0) << std::optional<qint64>(0) << 0.0;
        QTest::newRow("total unread counts as 1") << std::optional<qint64>() << std::optional<qint64>(1) << 1.0;
        QTest::newRow("more answered than filed") << std::optional<qint64>(10) << std::optional<qint64>(14) << 1.0;
    }
    void progressBar()
    {
        QFETCH(std::optional<qint64>, total);
        QFETCH(std::optional<qint64>, done);
        QFETCH(double, fill);
        m_reads[1011] = {total, done, {}};
        auto w = widget(1011);
        QCOMPARE(w->chapterProgress(), fill);
    }

    // Another category clears the figures of the one before and loads its own; the same id
    // loads nothing.
    void categoryChange()
    {
        m_reads[1011] = {120, 30, {dailyRun("t", kToday, 8, 8, 0)}};
        // This read finds nothing on purpose. Folding keeps figures that were not read, so 30/120
        // would stay on show if the change of category did not clear them first.
        m_reads[1012] = {std::nullopt, std::nullopt, {}};
        auto w = widget(1011);
        QCOMPARE(w->taskText(), QStringLiteral("8/8"));
        w->setCategoryId(1011);
        QCOMPARE(m_readCount, 1);

        w->setCategoryId(1012);
        QCOMPARE(m_readCount, 2);
        QCOMPARE(w->chapterProgressText(), QStringLiteral("练习进度：--/--"));
        // The target already follows the new category: it holds 20 + 10 = 30 questions, cut to 10
        // by the setting. The 8/8 of the other category's run is gone.
        QCOMPARE(w->taskText(), QStringLiteral("0/10"));
        QCOMPARE(labels(w->tiles()), (QStringList{"智能组卷", "专项练习", "错题·收藏"}));
    }

    // A load overtaken by a later one (another category) is dropped when it answers late.
    void supersededLoadIsDropped()
    {
        // Declared before the widget and so destroyed after it, since the waiting read refers to
        // the gate.
        Gate gate;
        // Reads of 1011 wait for the gate; those of 1012 answer at once.
        auto slow = homeFakes();
        slow->onRead = [&](qint64 id) -> QCoro::Task<HomeDashboardReads> {
            if (id == 1011)
                co_await qCoro(&gate, &Gate::opened);
            co_return id == 1011 ? HomeDashboardReads{500, 400, {}} : HomeDashboardReads{20, 5, {}};
        };
        // A copy, so that the slow read stays within this test and m_context keeps the quick one.
        auto context = std::make_shared<AppContext>(*m_context);
        context->home = slow;
        HomeWidgetState late(context);
        late.setCategoryId(1011);
        late.componentComplete();
        // The first load is still waiting at the gate when this starts the second one, which
        // answers at once and shows 5/20.
        late.setCategoryId(1012);
        QCOMPARE(late.chapterProgressText(), QStringLiteral("练习进度：5/20"));
        gate.release();
        // Gives the released read the chance to finish and deliver its 400 of 500. Without it the
        // next check might pass only because the late answer had not arrived yet.
        QCoreApplication::processEvents();
        QCOMPARE(late.chapterProgressText(), QStringLiteral("练习进度：5/20"));
        QCOMPARE(late.taskText(), QStringLiteral("0/10"));
    }

    // A bank update that cleared the user's records: the dashboard reads its figures again at
    // once, in the category it shows.
    void clearedRecordsReload()
    {
        m_reads[1011] = {120, 30, {dailyRun("t", kToday, 8, 5, 3)}};
        auto w = widget(1011);
        QCOMPARE(w->chapterProgressText(), QStringLiteral("练习进度：30/120"));
        QCOMPARE(w->checkInText(), QStringLiteral("1"));
        QCOMPARE(w->taskText(), QStringLiteral("8/8"));

        m_reads[1011] = {120, 0, {}};
        // The argument is the exam's id, not a category's; 101 is the exam signed in to. The
        // reload may come through the event loop, so the next check waits for it.
        AppState::instance().noteRecordsCleared(101);
        QTRY_COMPARE(w->chapterProgressText(), QStringLiteral("练习进度：0/120"));
        QCOMPARE(w->checkInText(), QStringLiteral("0"));
        QCOMPARE(w->taskText(), QStringLiteral("0/8"));
        // One read for the first load and one for the cleared records: the notice must not start a
        // second reload.
        QCOMPARE(m_readCount, 2);
    }

    void dailyStatus_data()
    {
        QTest::addColumn<qint64>("categoryId");
        QTest::addColumn<QList<Paper>>("runs");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("task");
        // A run finished yesterday leaves today's status at "new". The figures count from today's
        // run alone, so the task is 0 of the target 8.
        QTest::newRow("new") << qint64(1011) << QList<Paper>{dailyRun("y", kToday.addDays(-1), 8, 8, 0)} << "new" << "0/8";
        QTest::newRow("in progress") << qint64(1011) << QList<Paper>{dailyRun("t", kToday, 8, 2, 1)} << "inProgress" << "3/8";
        QTest::newRow("done today") << qint64(1011) << QList<Paper>{dailyRun("t", kToday, 8, 6, 2)} << "done" << "8/8";
        // Category 1013 has no totals, so its target is 0, and that alone makes the card "short";
        // the chapter total of 10 that the read returns plays no part.
        QTest::newRow("not enough questions") << qint64(1013) << QList<Paper>{} << "short" << "0/0";
    }
    void dailyStatus()
    {
        QFETCH(qint64, categoryId);
        QFETCH(QList<Paper>, runs);
        QFETCH(QString, status);
        QFETCH(QString, task);
        m_reads[categoryId] = {10, 0, runs};
        auto w = widget(int(categoryId));
        QCOMPARE(w->dailyStatus(), status);
        QCOMPARE(w->taskText(), task);
    }

    // ---- the daily start ----

    void startDaily_data()
    {
        // The stored position is a question's row id, not an index. In the set 901, 902, 903, 904
        // the id 903 is at index 2; an id that is not in the set, such as 777, starts at the first
        // question.
        QTest::addColumn<std::optional<qint64>>("position");
        QTest::addColumn<int>("index");
        QTest::newRow("no resume position") << std::optional<qint64>() << 0;
        QTest::newRow("resumes at the question last shown") << std::optional<qint64>(903) << 2;
        QTest::newRow("position not in today's set") << std::optional<qint64>(777) << 0;
    }
    void startDaily()
    {
        QFETCH(std::optional<qint64>, position);
        QFETCH(int, index);
        if (position)
            Preferences::shared().setInt(QStringLiteral("daily_1011"), *position);
        m_daily = QList<std::optional<qint64>>{901, 902, 903, 904};
        auto w = widget(1011);
        // The returned task is not awaited. The fakes never suspend, so the run has been entered
        // when this call returns.
        w->startDaily();
        QCOMPARE(m_enteredAt, index);
        QVERIFY(!LoadingManager::pending());
        QVERIFY(!OverlayManager::instance()->toastVisible());
    }

    void startDailyFails_data()
    {
        QTest::addColumn<qint64>("currentCategory");
        using Ids = std::optional<QList<std::optional<qint64>>>;
        QTest::addColumn<Ids>("built");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<int>("discarded");
        // The widget shows 1011 all along, and only the application's current category is unknown.
        // The start therefore goes by AppState, and it stops before anything is built: a set is on
        // offer here, yet none is discarded.
        QTest::newRow("no current category") << qint64(5555) << Ids(QList<std::optional<qint64>>{1}) << "未知科目" << 0;
        QTest::newRow("builder made nothing") << qint64(1011) << Ids() << "题量不足" << 0;
        // The builder did return a run, but one without questions. It is not entered and has to be
        // discarded, unlike the row above, where there is no run to discard.
        QTest::newRow("empty set (setting of 0)") << qint64(1011) << Ids(QList<std::optional<qint64>>{}) << "题量不足" << 1;
    }
    void startDailyFails()
    {
        QFETCH(qint64, currentCategory);
        QFETCH(std::optional<QList<std::optional<qint64>>>, built);
        QFETCH(QString, toast);
        QFETCH(int, discarded);
        FakeRun::discarded = 0;
        AppState::instance().setCurrCategoryId(currentCategory);
        m_daily = built;
        auto w = widget(1011);
        w->startDaily();
        QCOMPARE(m_enteredAt, -1);
        QCOMPARE(OverlayManager::instance()->toastText(), toast);
        QCOMPARE(FakeRun::discarded, discarded);
        QVERIFY(!LoadingManager::pending());
        QVERIFY(!OverlayManager::instance()->loadingVisible());
    }

    // Only a saved setting reloads the dashboard.
    void dailySettingAnswer_data()
    {
        // The widget's own first load is read number 1, so a count of 2 means that the answer
        // caused exactly one reload.
        QTest::addColumn<std::optional<bool>>("answer");
        QTest::addColumn<int>("reads");
        QTest::newRow("saved") << std::optional<bool>(true) << 2;
        QTest::newRow("cancelled") << std::optional<bool>(false) << 1;
        QTest::newRow("no category") << std::optional<bool>() << 1;
    }
    void dailySettingAnswer()
    {
        QFETCH(std::optional<bool>, answer);
        QFETCH(int, reads);
        m_dialogAnswer = answer;
        auto w = widget(1011);
        w->openDailySetting();
        QCOMPARE(m_readCount, reads);
    }

    // ---- the feature tiles ----

    void tiles_data()
    {
        // Three tiles appear for every known category: 智能组卷, 专项练习 and 错题·收藏. The other four each
        // depend on one feature flag, and the fixed order has no gaps where a tile is left out. An
        // unknown category shows no tiles at all, not even those three.
        QTest::addColumn<qint64>("categoryId");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("every feature") << qint64(1011)
                                       << QStringList{"考点必刷", "智能组卷", "真题考练", "专项练习", "高频错题", "考前密卷", "错题·收藏"};
        QTest::newRow("no feature") << qint64(1012) << QStringList{"智能组卷", "专项练习", "错题·收藏"};
        QTest::newRow("past papers only") << qint64(1013) << QStringList{"智能组卷", "真题考练", "专项练习", "错题·收藏"};
        QTest::newRow("unknown category") << qint64(4242) << QStringList{};
    }
    void tiles()
    {
        QFETCH(qint64, categoryId);
        QFETCH(QStringList, shown);
        auto w = widget(int(categoryId));
        QCOMPARE(labels(w->tiles()), shown);
    }

    void tileRoutes()
    {
        auto w = widget(1011);
        // Seven keys are tapped but only six push a route: smartPaper opens its dialog instead.
        // The chapter page below brings the routes to seven.
        for (const char *key : {"quality", "zti", "testTopic", "topError", "secret", "errorCollect", "smartPaper"})
            w->tapTile(QString::fromLatin1(key));
        w->openChapterPractice();
        QCOMPARE(m_pushed, (QStringList{"/quality_page", "/zti_page", "/test_topic_page", "/top_error_page",
                                        "/secret_page", "/error_page", "/chapter_page"}));
        QCOMPARE(m_smartDialogs, 1);
        // A tile the category does not show does nothing.
        auto plain = widget(1012);
        plain->tapTile(QStringLiteral("secret"));
        // Still the seven routes of the first widget, as category 1012 has its secret flag off.
        QCOMPARE(m_pushed.size(), 7);
    }

    // ---- the countdown ----

    void countdown_data()
    {
        QTest::addColumn<std::optional<ExamCalendarData>>("calendar");
        QTest::addColumn<QStringList>("digits");
        const QDateTime now(kToday, QTime(22, 30));
        auto on = [](QDate d) {
            ExamCalendarData c;
            c.examDate = QDateTime(d, QTime(0, 0));
            return std::optional<ExamCalendarData>(c);
        };
        QTest::newRow("no calendar") << std::optional<ExamCalendarData>() << QStringList{};
        QTest::newRow("calendar without a date") << std::optional<ExamCalendarData>(ExamCalendarData{}) << QStringList{};
        // Days are counted between dates, not as spans of 24 hours. The exam date is stored as
        // midnight and the time is 22:30, so an exam today is already past by the clock and still
        // gives 0, and one in 5 days is little more than 4 full days away and still gives 5.
        QTest::newRow("today") << on(kToday) << QStringList{"0"};
        QTest::newRow("in 5 days") << on(kToday.addDays(5)) << QStringList{"5"};
        QTest::newRow("in 123 days") << on(kToday.addDays(123)) << QStringList{"1", "2", "3"};
        // A date gone by gives no digits at all, unlike today's "0", so a caller can tell the two
        // apart.
        QTest::newRow("passed") << on(kToday.addDays(-1)) << QStringList{};
    }
    void countdown()
    {
        QFETCH(std::optional<ExamCalendarData>, calendar);
        QFETCH(QStringList, digits);
        // Checks both steps in one go: the day count is split into one string for each digit, 123
        // into "1", "2", "3", and a missing count becomes an empty list.
        QCOMPARE(HomePageState::digitsOf(HomePageState::countdownDays(calendar, QDateTime(kToday, QTime(22, 30)))), digits);
    }

    // ---- the exam selector ----

    void selectorGroups()
    {
        ExamSelectorState s(m_context);
        const QVariantList groups = s.groups();
        // Exam 901 is among all the exams but has no group, so it is not offered here and adds no
        // third entry.
        QCOMPARE(groups.size(), 2);
        QCOMPARE(groups[0].toMap()["name"].toString(), QStringLiteral("建造师"));
        const QVariantList exams = groups[0].toMap()["exams"].toList();
        QCOMPARE(exams.size(), 2);
        QCOMPARE(exams[0].toMap()["current"].toBool(), true);
        QCOMPARE(exams[1].toMap()["title"].toString(), QStringLiteral("二级建造师（市政公用工程）"));
        QCOMPARE(exams[1].toMap()["current"].toBool(), false);
        QCOMPARE(groups[1].toMap()["name"].toString(), QStringLiteral("造价工程师"));
    }

    void selectorChoice_data()
    {
        QTest::addColumn<int>("examId");
        QTest::addColumn<QList<qint64>>("switched");
        // Choosing the current exam closes the dialog like any other choice but must not reach the
        // switcher.
        QTest::newRow("current exam: only closes") << 101 << QList<qint64>{};
        QTest::newRow("another exam: switches") << 102 << QList<qint64>{102};
    }
    void selectorChoice()
    {
        QFETCH(int, examId);
        QFETCH(QList<qint64>, switched);
        auto exams = std::make_shared<fakes::RecordingExamSwitcher>();
        auto context = std::make_shared<AppContext>(*m_context);
        context->exams = exams;
        DialogOptions o;
        // With no closing animation the dialog can be checked right after choose() without
        // waiting.
        o.animate = false;
        OverlayManager::instance()->showDialog(HomePageState::selectorTag(), QString(), {}, o);
        QVERIFY(OverlayManager::instance()->isOpen(HomePageState::selectorTag()));
        ExamSelectorState s(context);
        s.choose(examId);
        QVERIFY(!OverlayManager::instance()->isOpen(HomePageState::selectorTag()));
        QCOMPARE(exams->switched, switched);
    }

    // A context without the app-wide objects a state reads is a wiring fault that names the
    // missing one; nothing falls back to the process's own.
    void contextWithoutAppWideObjectsSaysSo()
    {
        auto bare = std::make_shared<AppContext>();
        // The expected message has to be announced before the call that logs it. Qt Test also
        // fails the test if the message never comes, so the wording is checked along with the
        // exception.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^the AppContext has no appState"));
        QVERIFY_THROWS_EXCEPTION(std::logic_error, ExamSelectorState selector(bare));
        // This page can be built on an empty context and fails only once countdownDigits() asks
        // for the users; the selector above already fails in its constructor.
        HomePageState page(bare);
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^the AppContext has no users"));
        QVERIFY_THROWS_EXCEPTION(std::logic_error, page.countdownDigits());
    }

    // ---- the daily practice setting dialog ----

    void dailyDialogOpens_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("custom");
        // A stored number that is one of the presets leaves the custom box empty. Any other
        // number, 0 included, is shown as custom text, so that the dialog always tells what is in
        // force.
        QTest::newRow("preset 15") << 15 << "";
        QTest::newRow("25: custom") << 25 << "25";
        QTest::newRow("0: custom") << 0 << "0";
    }
    void dailyDialogOpens()
    {
        QFETCH(int, stored);
        QFETCH(QString, custom);
        setDaily(stored, 2);
        DailySettingState s(m_context);
        QCOMPARE(s.number(), stored);
        QCOMPARE(s.getType(), 2);
        QCOMPARE(s.customText(), custom);
    }

    void dailyDialogTyping_data()
    {
        QTest::addColumn<qint64>("categoryId");
        QTest::addColumn<int>("getType");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("toast");
        // 1012: 20 + 10 questions by chapter.
        QTest::newRow("within the bound") << qint64(1012) << 1 << "25" << "25" << 25 << "";
        // The bound is what the category holds for the chosen type. 50 is above 20 + 10 = 30, so
        // both the number and the text become 30 and the toast names the bound.
        QTest::newRow("above what the category holds") << qint64(1012) << 1 << "50" << "30" << 30 << "最大题量30道";
        // 13 is exactly 6 + 5 + 2, all that 1011 holds with past papers. By chapter, in the next
        // row, the 5 are left out and the same input is cut to 8.
        QTest::newRow("past papers count at random") << qint64(1011) << 2 << "13" << "13" << 13 << "";
        QTest::newRow("past papers left out by chapter") << qint64(1011) << 1 << "13" << "8" << 8 << "最大题量8道";
        // An empty box stays empty while the number goes back to 10; a typed 0 is kept as a real
        // choice.
        QTest::newRow("cleared: back to 10") << qint64(1012) << 1 << "" << "" << 10 << "";
        QTest::newRow("0 is accepted") << qint64(1012) << 1 << "0" << "0" << 0 << "";
        // The input is cut to four digits before it is compared: 12345 becomes 1234, which is
        // still above 30 and ends as 30.
        QTest::newRow("fifth digit dropped") << qint64(1012) << 1 << "12345" << "30" << 30 << "最大题量30道";
        QTest::newRow("only leading digits") << qint64(1012) << 1 << "2x9" << "2" << 2 << "";
        QTest::newRow("no questions at all") << qint64(1013) << 1 << "5" << "0" << 0 << "最大题量0道";
    }
    void dailyDialogTyping()
    {
        QFETCH(qint64, categoryId);
        QFETCH(int, getType);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(int, number);
        QFETCH(QString, toast);
        // The state copies the setting when it is built, so this comes first. 20 is not the
        // expected number of any row, so an edit that changed nothing cannot pass.
        setDaily(20, getType);
        DailySettingState s(m_context);
        s.setCategoryId(int(categoryId));
        QCOMPARE(s.editCustom(typed), shown);
        QCOMPARE(s.customText(), shown);
        QCOMPARE(s.number(), number);
        QCOMPARE(OverlayManager::instance()->toastVisible() ? OverlayManager::instance()->toastText() : QString(), toast);
    }

    // The 999 ceiling, with a category holding more than that.
    void dailyDialogCeiling()
    {
        auto cats = AppState::instance().currCategoryList();
        // By chapter this makes 1500 + 500 = 2000 questions, more than the 1500 typed below, so
        // only the ceiling can bring the number down to 999.
        cats[1].belongTotals = std::map<int, qint64>{{0, 1500}, {2, 500}};
        AppState::instance().setCurrCategoryList(cats);
        DailySettingState s(m_context);
        s.setCategoryId(1012);
        QCOMPARE(s.editCustom(QStringLiteral("1500")), QStringLiteral("999"));
        QCOMPARE(s.number(), 999);
        QCOMPARE(OverlayManager::instance()->toastText(), QStringLiteral("最大题量999道"));
    }

    // The box shows customText: an edit whose kept text is unchanged ("12" then "12x", or a
    // number over the bound typed twice) still notifies, so the box drops the typed rest.
    void dailyDialogEditAlwaysNotifies()
    {
        DailySettingState s(m_context);
        s.setCategoryId(1012);
        QSignalSpy changed(&s, &DailySettingState::changed);
        s.editCustom(QStringLiteral("12"));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(s.editCustom(QStringLiteral("12x")), QStringLiteral("12"));
        QCOMPARE(changed.size(), 2);
        QCOMPARE(s.customText(), QStringLiteral("12"));
        s.editCustom(QStringLiteral("50"));
        // 50 and 300 are both cut to 30, so the second edit changes neither text nor number and
        // must still raise the signal: four edits, four notifications.
        s.editCustom(QStringLiteral("300"));
        QCOMPARE(changed.size(), 4);
        QCOMPARE(s.customText(), QStringLiteral("30"));
    }

    void dailyDialogPresetAfterTyping()
    {
        DailySettingState s(m_context);
        s.setCategoryId(1012);
        s.editCustom(QStringLiteral("12"));
        s.choosePreset(20);
        // Choosing a preset empties the custom text, so the dialog never shows a typed number
        // beside the preset in force.
        QCOMPARE(s.customText(), QString());
        QCOMPARE(s.number(), 20);
    }

    // Confirm stores the copy and answers true; cancel stores nothing and answers false.
    void dailyDialogConfirmAndCancel_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("确定") << true;
        QTest::newRow("取消") << false;
    }
    void dailyDialogConfirmAndCancel()
    {
        QFETCH(bool, confirm);
        setDaily(10, 1);
        // Kept as the raw stored text, so that cancel is seen to leave the entry exactly as it was
        // and not merely equal in its fields. setDaily has just written it, so there is a value to
        // read.
        const QString before = *Preferences::shared().getString(QStringLiteral("daily_setting"));
        std::optional<bool> answer;
        // The lambda needs a name: its coroutine is suspended while the dialog is open and reaches
        // the captured variables through the lambda object, which must still exist when the answer
        // comes.
        auto open = [&]() -> QCoro::Task<void> { answer = co_await DailySettingDialog::show(AppState::instance(), *OverlayManager::instance()); };
        open();
        QVERIFY(OverlayManager::instance()->isOpen(DailySettingDialog::tag()));
        // The dialog closes neither by the mask nor by the back action.
        OverlayManager::instance()->maskClicked(openDialogId());
        OverlayManager::instance()->handleBack();
        QVERIFY(OverlayManager::instance()->isOpen(DailySettingDialog::tag()));

        // Stands in for the dialog's own state, since no window is loaded. Giving it the dialog's
        // id is what lets confirm() or cancel() close that dialog and deliver the answer to the
        // waiting coroutine.
        DailySettingState s(m_context);
        s.setDialogId(openDialogId());
        s.choosePreset(30);
        s.chooseType(2);
        confirm ? s.confirm() : s.cancel();
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(*answer, confirm);
        QCOMPARE(SettingProvider::instance().dailySetting().number, confirm ? 30 : 10);
        const QString after = *Preferences::shared().getString(QStringLiteral("daily_setting"));
        if (confirm)
            QCOMPARE(DailySetting::fromJson(*json::parse(after)).getType, 2);
        else
            QCOMPARE(after, before);
    }

    void dialogsWithoutCategory()
    {
        AppState::instance().setCurrCategoryId(5555);
        // Both start as true, so the check for empty below proves that each call really answered
        // and gave no value.
        std::optional<bool> daily = true, paper = true;
        auto open = [&]() -> QCoro::Task<void> {
            daily = co_await DailySettingDialog::show(AppState::instance(), *OverlayManager::instance());
            paper = co_await SmartPaperDialog::show(AppState::instance(), *OverlayManager::instance());
        };
        open();
        QVERIFY(!daily && !paper);
        QCOMPARE(OverlayManager::instance()->dialogCount(), 0);
        QCOMPARE(OverlayManager::instance()->toastText(), QStringLiteral("未知科目"));
    }

    // ---- the smart paper assembly dialog ----

    void smartPaperDefaults()
    {
        SmartPaperState first;
        first.setLevel(3);
        first.setChapterShare(70);
        first.setErrorFirst(true);
        // Built while the first still holds its choices: they belong to one opening of the dialog
        // and are not carried over to the next.
        SmartPaperState second;
        QCOMPARE(second.level(), 0);
        QCOMPARE(second.chapterPercent(), 50);
        QCOMPARE(second.ztiPercent(), 50);
        QVERIFY(!second.showAnalysis() && !second.randOption() && !second.errorFirst() && !second.unDoneFirst());
        QCOMPARE(labels(SmartPaperState::levels()), (QStringList{"随机", "简单", "中等", "困难"}));
    }

    void smartPaperChoice_data()
    {
        QTest::addColumn<double>("slider");
        QTest::addColumn<double>("ztiShare");
        QTest::addColumn<QString>("captions");
        QTest::newRow("all chapter") << 100.0 << 0.0 << "100% 0%";
        QTest::newRow("all past papers") << 0.0 << 100.0 << "0% 100%";
        // The slider's 33 snaps to 30, and the past papers get the rest, 70, so the two captions
        // still add up to 100.
        QTest::newRow("between steps snaps") << 33.0 << 70.0 << "30% 70%";
    }
    void smartPaperChoice()
    {
        QFETCH(double, slider);
        QFETCH(double, ztiShare);
        QFETCH(QString, captions);
        SmartPaperState s;
        s.setChapterShare(slider);
        s.setLevel(2);
        s.setShowAnalysis(true);
        s.setUnDoneFirst(true);
        const SmartPaperOptions c = s.options(1011);
        // The options carry the past papers' share, the opposite of what the slider sets: a slider
        // at 100 arrives here as 0.
        QCOMPARE(c.pastPaperShare, int(ztiShare));
        QCOMPARE(QStringLiteral("%1% %2%").arg(s.chapterPercent()).arg(s.ztiPercent()), captions);
        QCOMPARE(c.categoryId, qint64(1011));
        QCOMPARE(c.level, 2);
        QVERIFY(c.showAnalysis && c.unansweredFirst && !c.wrongFirst && !c.randOption);
    }

    // Too few questions: the toast, the dialog stays with its values; another try with
    // another difficulty closes the dialog and enters the paper at its first question.
    void smartPaperStart()
    {
        QList<SmartPaperOptions> asked;
        // Starts as true, so the final check can only pass if the run was entered and found the
        // dialog already closed.
        bool dialogOpenWhenEntered = true;
        auto papers = std::make_shared<fakes::SmartPapers>();
        auto context = std::make_shared<AppContext>(*m_context);
        context->smartPapers = papers;
        papers->onBuild = [&](SmartPaperOptions c) -> QCoro::Task<std::unique_ptr<StartableRun>> {
            asked << c;
            // Difficulty 3 plays the case of too few questions: no run comes back, and nothing may
            // be entered or closed.
            if (c.level == 3)
                co_return std::unique_ptr<StartableRun>();
            co_return std::make_unique<FakeRun>(QList<std::optional<qint64>>{11, 12}, [&](int i) {
                m_enteredAt = i;
                dialogOpenWhenEntered = OverlayManager::instance()->isOpen(SmartPaperDialog::tag());
            });
        };
        std::optional<bool> answer;
        auto open = [&]() -> QCoro::Task<void> { answer = co_await SmartPaperDialog::show(AppState::instance(), *OverlayManager::instance()); };
        open();
        QVERIFY(OverlayManager::instance()->isOpen(SmartPaperDialog::tag()));
        SmartPaperState s(context);
        s.setDialogId(openDialogId());
        s.setLevel(3);
        s.setChapterShare(20);
        s.setRandOption(true);

        // Changed after the dialog was opened for 1011. The options asked for below carry 1012, so
        // the category is taken when the start is pressed.
        AppState::instance().setCurrCategoryId(1012);
        s.start();
        QCOMPARE(OverlayManager::instance()->toastText(), QStringLiteral("该难度下没有足够的试题，请选择其他难度"));
        QVERIFY(OverlayManager::instance()->isOpen(SmartPaperDialog::tag()));
        QVERIFY(!LoadingManager::pending());
        QCOMPARE(s.chapterPercent(), 20);
        QVERIFY(s.randOption());
        // The failed start has entered nothing, and the share and option chosen before are still
        // set for the next try.
        QCOMPARE(m_enteredAt, -1);

        s.setLevel(1);
        s.start();
        QCOMPARE(asked.size(), 2);
        QCOMPARE(asked[1].categoryId, qint64(1012));
        QCOMPARE(asked[1].level, 1);
        // The chapter share of 20 set before the failed try is still in force: 100 - 20 = 80 for
        // past papers.
        QCOMPARE(asked[1].pastPaperShare, 80);
        QVERIFY(asked[1].randOption);
        QCOMPARE(m_enteredAt, 0);
        QVERIFY(!dialogOpenWhenEntered);
        // The dialog answers false even though the paper was started, so a caller cannot take this
        // answer to mean that nothing happened.
        QTRY_COMPARE(answer, std::optional<bool>(false));
    }
};

QTEST_MAIN(TstHomeState)
#include "tst_home_state.moc"
