// A bank statement that fails is shown as a failure, never as an empty result: the pages
// show "加载失败" with a retry button (and the special-practice page still asks the service for
// its mock papers), and the smart paper dialog says "加载失败" rather than that there are too
// few questions. The failing banks are the hand-written bank without one of its tables (a
// statement on it answers "no such table"); retrying on the whole bank loads the page.
#include "../bank_queries/hand_bank.h"
#include "progress_wiring.h"
#include "../practice_builders/run_fixture.h"
#include "await_task.h"

#include "app/chapter/chapter_widget_state.h"
#include "app/catalogue/view_state_store.h"
#include "app/controllers/app_controller.h"
#include "app/errorbook/collect_index_state.h"
#include "app/errorbook/error_index_state.h"
#include "app/zti/zti_widget_state.h"
#include "app/home/smart_paper_dialog.h"
#include "app/quality/quality_widget_state.h"
#include "app/special/test_topic_widget_state.h"
#include "app/startup/app_context.h"
#include "catalogue/chapter_practice.h"
#include "catalogue/special/special_practice.h"
#include "core/paths.h"
#include "core/ui/loading_manager.h"
#include "core/ui/overlay_manager.h"

#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>
#include <type_traits>

using namespace testsupport;

namespace {

constexpr qint64 kCat = HandBank::kCategory;

QString toast() { return OverlayManager::instance()->toastVisible() ? OverlayManager::instance()->toastText() : QString(); }

void useBank(SqliteDatabase *db)
{
    testsupport::changeProgressContext([&](ProgressContext &c) { c.bank = testsupport::bankFrom([db]() -> QCoro::Task<BankHandle> { co_return BankHandle::borrowing(*db); }); });
}

// The category with the feature cards of the high-frequency sets and the mock papers, and a
// smart-paper layout of one single-choice question.
void setUpCategory(BuilderWorld &w)
{
    w.editCategory(kCat, [](CategoryListData &c) {
        c.enableQuality = true;
        c.enableSecret = true;
        PaperGroupData g;
        g.qType = 0;
        g.total = 1;
        g.score = 1;
        g.name = QStringLiteral("单选题");
        c.questionType.score = 1;
        c.questionType.total = 1;
        c.questionType.groupList = {g};
    });
}

using MakePage = std::function<std::unique_ptr<CatalogueContentState>()>;

// A page with the application's own context where it takes one.
template <typename State>
MakePage page()
{
    return []() -> std::unique_ptr<CatalogueContentState> {
        if constexpr (std::is_constructible_v<State, std::shared_ptr<const AppContext>>)
            return std::make_unique<State>(AppContext::standard());
        else
            return std::make_unique<State>();
    };
}

} // namespace

Q_DECLARE_METATYPE(MakePage)

class TestBankFailures : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QTemporaryDir home; // the data folder: nothing a run before this one left is read
    QString goodFile;
    QString brokenFile;

    // The hand-written bank without one table, made once per table.
    QString bankWithout(const QString &table)
    {
        const QString file = dir.filePath(QStringLiteral("without_%1.db").arg(table));
        if (!QFile::exists(file)) {
            HandBank::write(file);
            SqliteDatabase(file).exec(QStringLiteral("DROP TABLE %1").arg(table));
        }
        return file;
    }

    std::unique_ptr<AppRunWorld> world(const QString &bankFile = {})
    {
        auto w = std::make_unique<AppRunWorld>(bankFile.isEmpty() ? brokenFile : bankFile, 70, kCat);
        setUpCategory(*w);
        return w;
    }

private slots:
    void initTestCase()
    {
        useShanghaiTime();
        fixClock(fixedNow());
        QVERIFY(home.isValid());
        AppPaths::setRoot(home.path());
        // The controller wires the stores when it is made: first, so that each test's own
        // snapshot and bank take over.
        AppController::install(AccountWiring::standard());
        QVERIFY(dir.isValid());
        goodFile = dir.filePath(QStringLiteral("questions_70.db"));
        HandBank::write(goodFile);
        brokenFile = dir.filePath(QStringLiteral("broken.db"));
        HandBank::write(brokenFile);
        SqliteDatabase(brokenFile).exec(QStringLiteral("DROP TABLE app_topic_question"));
    }

    void qualityPageShowsTheFailureAndRetries()
    {
        auto w = world();
        QualityWidgetState s(AppContext::standard());
        s.setCategoryId(int(kCat));
        s.componentComplete();
        QTRY_VERIFY(s.loadFailed());
        QVERIFY(!s.isLoaded());
        QCOMPARE(s.loadFailureText(), QStringLiteral("加载失败"));
        QCOMPARE(s.retryText(), QStringLiteral("重新加载"));

        SqliteDatabase good(goodFile, SqliteDatabase::Mode::ReadOnly);
        useBank(&good);
        s.retry();
        QVERIFY(!s.loadFailed());
        QTRY_VERIFY(s.isLoaded());
        QVERIFY(!s.loadFailed());
        QCOMPARE(s.sets()->rowCount(), 0); // too few questions for a set
    }

    // Each page whose content comes from the bank: a failed read is the page's failure (not an
    // empty page), a retry on the whole bank clears it and loads.
    void pageShowsTheFailureAndRetries_data()
    {
        QTest::addColumn<MakePage>("make");
        QTest::addColumn<QString>("dropped");
        QTest::newRow("past papers") << page<ZtiWidgetState>() << "app_paper";
        QTest::newRow("chapters") << MakePage([]() -> std::unique_ptr<CatalogueContentState> {
            auto context = AppContext::standard();
            return std::make_unique<ChapterWidgetState>(
                std::make_shared<BuilderChapterPractice>([runs = context->runs] { return *runs; }),
                ViewStateStore::instance(), context);
        }) << "app_chapter";
        QTest::newRow("error book") << page<ErrorIndexState>() << "app_chapter";
        QTest::newRow("favourites") << page<CollectIndexState>() << "app_chapter";
    }
    void pageShowsTheFailureAndRetries()
    {
        QFETCH(MakePage, make);
        QFETCH(QString, dropped);
        auto w = world(bankWithout(dropped));
        std::unique_ptr<CatalogueContentState> s = make();
        s->setCategoryId(int(kCat));
        s->componentComplete();
        QTRY_VERIFY(s->loadFailed());
        QTRY_VERIFY(!s->loading());

        SqliteDatabase good(goodFile, SqliteDatabase::Mode::ReadOnly);
        useBank(&good);
        QSignalSpy loaded(s.get(), &CatalogueContentState::loaded);
        s->retry();
        QVERIFY(!s->loadFailed());
        QTRY_COMPARE(loaded.count(), 1);
        QVERIFY(!s->loadFailed());
    }

    // The other mode's list of the error book is a read of its own: a failure there shows too,
    // and a switch that reads shows the list again.
    void reviewModeSwitchShowsTheFailure()
    {
        auto w = world(bankWithout(QStringLiteral("app_paper")));
        ErrorIndexState s(AppContext::standard());
        s.setCategoryId(int(kCat));
        s.componentComplete();
        QTRY_VERIFY(!s.loading());
        QVERIFY(!s.loadFailed());
        testsupport::awaitTask(s.showByPaperTask(true));
        QVERIFY(s.loadFailed());
        testsupport::awaitTask(s.showByPaperTask(false));
        QVERIFY(!s.loadFailed());
    }

    void specialPageShowsTheFailureAndStillAsksForMockPapers()
    {
        auto w = world();
        // The service: no top-error set, three mock papers.
        struct Service : SpecialSource
        {
            int secretAsked = 0;
            QCoro::Task<std::optional<QList<qint64>>> topErrorIds(qint64) override { co_return std::nullopt; }
            QCoro::Task<std::optional<int>> secretPaperCount(qint64) override
            {
                ++secretAsked;
                co_return 3;
            }
        };
        auto service = std::make_shared<Service>();
        auto context = AppContext::standard();
        context->special = service;
        const int &secretAsked = service->secretAsked;
        TestTopicWidgetState s(context);
        s.setCategoryId(int(kCat));
        s.componentComplete();
        QTRY_VERIFY(s.loadFailed());
        QTRY_VERIFY(!s.loading());
        QCOMPARE(secretAsked, 1);
        QCOMPARE(s.cardList().size(), 2);
        QCOMPARE(s.cardList().at(1).id, 17);
        QCOMPARE(s.cardList().at(1).values.at(0).value, 3);
        // The counts that do not need the filings still show.
        QCOMPARE(s.counts().total, std::optional<qint64>(14)); // the type introduction is no question
        QCOMPARE(s.typeList().size(), 6);                      // and has no tile

        SqliteDatabase good(goodFile, SqliteDatabase::Mode::ReadOnly);
        useBank(&good);
        s.retry();
        QTRY_VERIFY(!s.loading());
        QVERIFY(!s.loadFailed());
        QVERIFY(!s.topicLoading());
        QCOMPARE(s.topicList().size(), 7);
    }

    void smartPaperSaysTheReadFailed()
    {
        auto w = world();
        AppState::instance().setCurrCategoryId(kCat);
        SmartPaperState s(AppContext::standard());
        QCOMPARE(testsupport::awaitTask(s.startPaper()), RunStarter::Outcome::Failed);
        QCOMPARE(toast(), QStringLiteral("加载失败"));
        QVERIFY(!LoadingManager::pending());

        // On the whole bank the same choices make a paper.
        SqliteDatabase good(goodFile, SqliteDatabase::Mode::ReadOnly);
        useBank(&good);
        QuestionHandler *run = w->take(PaperBuilders::getUTiData(s.options(kCat), w->context()));
        QVERIFY(run);
        QCOMPARE(run->questionList().size(), 1);
    }
};

QTEST_MAIN(TestBankFailures)
#include "tst_bank_failures.moc"
