// The chapter practice page's state: row texts, two levels of rows, expansion kept per place
// across a rebuild, the "继续上次" card, starting/continuing/restarting a chapter, and the
// setting dialog's edits and save.
#include "../catalogue/catalogue_fakes.h"
#include "app/catalogue/view_state_store.h"
#include "app/chapter/chapter_rows_model.h"
#include "app/chapter/chapter_setting_editor.h"
#include "app/chapter/chapter_widget_state.h"
#include "catalogue/route_observer.h"
#include "core/models/app_state.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "core/settings/setting_provider.h"
#include "core/ui/loading_manager.h"
#include "core/ui/overlay_manager.h"
#include "manual_clock.h"
#include "model_contract.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Builds one chapter with its progress numbers. Children are passed in finished, because their id
// lists are copied into the parent's here.
ChapterData chapter(qint64 id, qint64 parent, const QString &name, int count, int done, int correct,
                    QList<ChapterData> children = {})
{
    ChapterData c;
    c.id = id;
    c.parentId = parent;
    c.name = name;
    c.questionCount = count;
    c.com = done;
    c.correct = correct;
    c.chapterIds = {id};
    // Each child's whole list is appended, not just its id, so ids run depth first: chapter 100
    // gets 100, 201, 301, 202. A start later sends this list to the builder.
    for (const ChapterData &k : children)
        c.chapterIds += k.chapterIds;
    c.children = children;
    return c;
}

// Category 31's tree: 100 with two sub-chapters (201 has a sub-chapter of its own), 101 without
// sub-chapters, 102 finished.
QList<ChapterData> tree()
{
    // The numbers are question count, answered, correct. Chapter 100 is at 3 of 10, 201 at 3 of 6,
    // while 202 (4 of 4) and 102 (3 of 3) are finished; the card, restart and button tests depend
    // on these states.
    return {
        chapter(100, 0, "第一章 总论", 10, 3, 2,
                {chapter(201, 100, "第一节", 6, 3, 2, {chapter(301, 201, "一、概念", 2, 0, 0)}),
                 chapter(202, 100, "第二节", 4, 4, 1)}),
        chapter(101, 0, "第二章 <i>合同</i>", 5, 0, 0),
        chapter(102, 0, "第三章", 3, 3, 3),
    };
}

// A run record with just the fields these tests set. The chapter id may be empty, which stands for
// a run without a chapter.
Paper latestRun(std::optional<qint64> chapterId, const QDateTime &at)
{
    Paper p;
    p.uuid = "u";
    p.type = 2;
    p.chapterId = chapterId;
    p.createdAt = at;
    return p;
}

} // namespace

// The tests drive a real ChapterWidgetState over a fake source. The fake answers from the members
// below and notes its calls in them, so a test sets the members before makeState() and reads them
// afterwards. States are locals of the test functions and so go before the observer and store they
// point to.
class TestChapterPage : public QObject
{
    Q_OBJECT
    QTemporaryDir m_home;
    RouteObserver m_observer{nullptr};
    // Shared by every state a test makes, which is how a second state finds the expansion the
    // first one left. init() empties it between tests.
    ViewStateStore m_store{nullptr};
    // What the fakes saw.
    QList<qint64> m_treeLoads;
    // One inner list per call, so a test sees both how often history was cleared and which ids
    // went together.
    QList<QList<qint64>> m_cleared;
    QList<ChapterRunRequest> m_builds;
    // Handed to each FakeRun; the tests read from it the question index at which the run was
    // entered.
    std::shared_ptr<RunLog> m_log;
    std::optional<Paper> m_latest;
    QDateTime m_latestBefore; // the time the latest run was asked before
    // Passed to each FakeRun. With 2, a start ignores the stored position and opens at the first
    // question.
    int m_sortType = 1;
    bool m_buildNothing = false;

    // The page's stores and builder: a fixed tree for category 31, the latest run of m_latest,
    // and runs of three questions (none with m_buildNothing); every call noted.
    struct FakeChapterPractice : ChapterPracticeSource
    {
        // A plain back pointer: the test object must outlive every state holding this source.
        TestChapterPage *test;
        explicit FakeChapterPractice(TestChapterPage *t) : test(t) {}
        QCoro::Task<QList<ChapterData>> loadTree(qint64 id) override
        {
            test->m_treeLoads << id;
            // Any category but 31 gets a single chapter without children, so a switch shows as
            // three rows becoming one.
            co_return id == 31 ? tree() : QList<ChapterData>{chapter(900, 0, "其他科目", 1, 0, 0)};
        }
        QCoro::Task<std::optional<Paper>> latestRun(QDateTime before, qint64) override
        {
            test->m_latestBefore = before;
            co_return test->m_latest;
        }
        QCoro::Task<void> clearHistory(QList<qint64> ids) override
        {
            test->m_cleared << ids;
            co_return;
        }
        // The request is noted before the empty answer is given, so m_builds also counts starts
        // that found nothing.
        QCoro::Task<std::unique_ptr<StartableRun>> buildRun(ChapterRunRequest r) override
        {
            test->m_builds << r;
            if (test->m_buildNothing)
                co_return std::unique_ptr<StartableRun>();
            co_return std::make_unique<FakeRun>(QList<std::optional<qint64>>{7001, 7002, 7003}, test->m_log,
                                                test->m_sortType);
        }
        // Fixed at 31, even when a test sets the state itself to category 32.
        std::optional<qint64> currentCategoryId() const override { return 31; }
    };
    std::shared_ptr<ChapterPracticeSource> fakes() { return std::make_shared<FakeChapterPractice>(this); }

    // Source, observer, category and preferences are all in place before activate(). The fake
    // tasks never wait for anything, so tests can check rows and m_treeLoads right after this
    // returns. An empty context means the standard one.
    std::unique_ptr<ChapterWidgetState> makeState(qint64 categoryId = 31, std::shared_ptr<const AppContext> context = {})
    {
        auto st = std::make_unique<ChapterWidgetState>(fakes(), &m_store, context ? std::move(context) : AppContext::standard());
        st->setRouteObserver(&m_observer);
        st->setCategoryId(categoryId);
        st->starter().setPreferences(&Preferences::shared());
        st->activate();
        return st;
    }

    // Starts a chapter as a tap does and turns the coroutine's result into a plain return value,
    // running the event loop for up to two seconds until it is there.
    RunStarter::Outcome tap(ChapterWidgetState &st, const ChapterData &c)
    {
        auto out = std::make_shared<std::optional<RunStarter::Outcome>>();
        // The lambda captures nothing on purpose: the temporary closure is gone once this
        // statement ends, while parameters taken by value live in the coroutine's own frame. The
        // shared pointer keeps the result slot alive for both sides.
        [](QCoro::Task<RunStarter::Outcome> t, std::shared_ptr<std::optional<RunStarter::Outcome>> o)
            -> QCoro::Task<void> { *o = co_await std::move(t); }(st.handleChapterTap(c), out);
        // QVERIFY returns without a value and so cannot be used in a function that returns an
        // Outcome; qFatal ends the run instead.
        if (!QTest::qWaitFor([&] { return out->has_value(); }, 2000))
            qFatal("chapter start did not finish");
        return **out;
    }

private slots:
    void initTestCase()
    {
        // The root moves to the temporary directory first, so preferences and settings set up
        // after it see the new place.
        AppPaths::setRoot(m_home.path());
        Preferences::resetShared();
        SettingProvider::instance().initInstance();
    }
    // Qt Test calls this before every test function and again before every data row, so no row
    // sees keys, calls or expansion from the one before. The setting provider and m_latestBefore
    // are not reset here.
    void init()
    {
        for (const QString &k : Preferences::shared().keys())
            Preferences::shared().remove(k);
        m_treeLoads.clear();
        m_cleared.clear();
        m_builds.clear();
        m_log = std::make_shared<RunLog>();
        m_latest.reset();
        m_sortType = 1;
        m_buildNothing = false;
        m_store.clear();
        OverlayManager::instance()->reset();
    }

    // Accuracy is correct over answered, not over the question count: 2 of 3 gives 67% and 1 of 8,
    // 12.5, gives 13%. The button depends on answered against count.
    void rowTexts_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("done");
        QTest::addColumn<int>("correct");
        QTest::addColumn<QString>("countText");
        QTest::addColumn<QString>("accuracy");
        QTest::addColumn<QString>("button");
        QTest::newRow("not started") << 10 << 0 << 0 << "0/10题" << "正确率：0%" << "开始练习";
        QTest::newRow("started") << 10 << 3 << 2 << "3/10题" << "正确率：67%" << "继续练习";
        QTest::newRow("finished") << 4 << 4 << 1 << "4/4题" << "正确率：25%" << "重新练习";
        // Answered may exceed the count, for which the text is not capped; reaching or passing the
        // count means finished.
        QTest::newRow("more answered than questions") << 4 << 6 << 6 << "6/4题" << "正确率：100%" << "重新练习";
        // Nothing answered must give 0% rather than a division by zero, and 0 of 0 already meets
        // the finished condition.
        QTest::newRow("no questions counts as finished") << 0 << 0 << 0 << "0/0题" << "正确率：0%" << "重新练习";
        QTest::newRow("half rounds up") << 10 << 8 << 1 << "8/10题" << "正确率：13%" << "继续练习";
    }
    void rowTexts()
    {
        QFETCH(int, count);
        QFETCH(int, done);
        QFETCH(int, correct);
        // QTEST compares with the data column of the given name. Mind the argument order:
        // accuracyText takes correct first, then answered.
        QTEST(ChapterRowsModel::countText(true, count, done), "countText");
        QTEST(ChapterRowsModel::accuracyText(correct, done), "accuracy");
        QTEST(ChapterRowsModel::buttonText(true, count, done), "button");
        // Without progress (error book, favourites): the count alone and "练习".
        QCOMPARE(ChapterRowsModel::countText(false, count, done), QString::number(count) + "题");
        QCOMPARE(ChapterRowsModel::buttonText(false, count, done), QString("练习"));
    }

    void rowsShowTwoLevels()
    {
        auto st = makeState();
        ChapterRowsModel *rows = st->rows();
        QCOMPARE(rows->count(), 3);
        const auto role = [&](ChapterRowsModel *m, int r, int role) { return m->data(m->index(r), role); };
        QCOMPARE(role(rows, 0, ChapterRowsModel::HasChildrenRole).toBool(), true);
        QCOMPARE(role(rows, 1, ChapterRowsModel::HasChildrenRole).toBool(), false);
        QCOMPARE(role(rows, 1, ChapterRowsModel::NameRole).toString(), QString("第二章 <i>合同</i>"));
        QCOMPARE(role(rows, 0, ChapterRowsModel::BoldRole).toBool(), true);
        QCOMPARE(role(rows, 1, ChapterRowsModel::HideEmptyIconRole).toBool(), false); // grey plus
        ChapterRowsModel *kids = rows->childModel(0);
        QVERIFY(kids);
        QCOMPARE(kids->count(), 2);
        // A sub-chapter row: no mark, not bold, no rows of its own sub-chapters.
        QCOMPARE(role(kids, 0, ChapterRowsModel::HideEmptyIconRole).toBool(), true);
        QCOMPARE(role(kids, 0, ChapterRowsModel::BoldRole).toBool(), false);
        // Chapter 201 does have 301 below it, yet its row reports no children: the second level is
        // the last one shown.
        QCOMPARE(role(kids, 0, ChapterRowsModel::HasChildrenRole).toBool(), false);
        QCOMPARE(role(kids, 1, ChapterRowsModel::ButtonTextRole).toString(), QString("重新练习"));

        // Only a chapter whose parent id is 0 gives a row with sub-chapter rows.
        ChapterData noParent = tree()[0];
        // A missing parent id is not treated as 0, so the same chapter loses its sub-chapter rows.
        noParent.parentId.reset();
        QVERIFY(ChapterListGenerate::build(noParent).children.isEmpty());
        QCOMPARE(ChapterListGenerate::build(tree()[0]).children.size(), 2);
    }

    // A tap on a row with children toggles it, a tap on one without asks for practice, and the
    // button always asks for practice. Requests carry the path of row indexes from the top.
    void tapsOpenOrPractise()
    {
        auto st = makeState();
        ChapterRowsModel *rows = st->rows();
        QSignalSpy practise(rows, &ChapterRowsModel::practiseRequested);
        rows->tapRow(0); // has sub-chapters: opens
        QVERIFY(rows->isExpanded(0));
        QCOMPARE(practise.count(), 0);
        rows->tapRow(1); // none: practises
        rows->practise(0); // the button practises a row with sub-chapters too
        // A tap in the child model is reported by the top-level model's signal, with the parent's
        // index in front: {0, 1}, which chapterAt() resolves to chapter 202.
        rows->childModel(0)->tapRow(1);
        QCOMPARE(practise.count(), 3);
        QCOMPARE(practise.at(0).at(0).value<QList<int>>(), QList<int>{1});
        QCOMPARE(practise.at(1).at(0).value<QList<int>>(), QList<int>{0});
        QCOMPARE(practise.at(2).at(0).value<QList<int>>(), (QList<int>{0, 1}));
        QCOMPARE(st->chapterAt({0, 1})->id, std::optional<qint64>(202));
        // The signal spy only watches; the state itself answers each request with a start. Chapter
        // 202 is finished, so its start goes through the restart path and is still built.
        QCOMPARE(m_builds.size(), 3); // each request reached a start
    }

    // Loads, reloads, a category change and openings, under the model checker (the rows and
    // the sub-chapter rows of the first chapter).
    void rowsModelContract()
    {
        auto st = makeState();
        ChapterRowsModel *rows = st->rows();
        ModelContract contract(rows);
        QTRY_COMPARE(rows->rowCount(), 3);
        {
            QVERIFY(rows->childModel(0));
            // The child checker lives in its own block so that it is gone before the reload and
            // category change below replace the child rows.
            ModelContract kids(rows->childModel(0));
            rows->tapRow(0);
            rows->childModel(0)->tapRow(0); // 201 has a sub-chapter of its own: opens
            rows->childModel(0)->tapRow(0);
            QVERIFY(kids.readAll());
        }
        QVERIFY(contract.readAll());
        m_observer.routeShownAgain("/chapter_page");
        st->setCategoryId(32);
        QTRY_COMPARE(rows->rowCount(), 1);
        // Row 0 is now chapter 900, which has no children, so the child model of the former row 0
        // must not linger.
        QVERIFY(!rows->childModel(0));
        QVERIFY(contract.readAll());
        st->setCategoryId(31);
        QTRY_COMPARE(rows->rowCount(), 3);
        QVERIFY(contract.readAll());
    }

    void expansionKeptPerPlaceAcrossRebuild()
    {
        // Starts with an empty store, so the row's expansion comes from the tap alone.
        auto st = makeState();
        st->rows()->tapRow(0);
        QVERIFY(st->rows()->isExpanded(0));
        QCOMPARE(m_treeLoads.size(), 1);
        m_observer.routeShownAgain("/chapter_page"); // back from a run: reload, rows rebuilt
        QCOMPARE(m_treeLoads.size(), 2);
        QVERIFY(st->rows()->isExpanded(0));
        // Only the tapped place is remembered; other rows stay closed after the rebuild.
        QVERIFY(!st->rows()->isExpanded(2));
        // A state built anew on the page (e.g. scrolled away and back) reads the same place.
        auto again = makeState();
        QVERIFY(again->rows()->isExpanded(0));
        // Closing is remembered like opening: the next rebuild must not bring the row back open.
        st->rows()->tapRow(0);
        m_observer.routeShownAgain("/chapter_page");
        QVERIFY(!st->rows()->isExpanded(0));
    }

    void loadsFromRouteAndCategory()
    {
        auto st = makeState();
        QCOMPARE(m_treeLoads, QList<qint64>{31});
        // Setting the category already shown must not load again; only a real change does, as the
        // next step shows.
        st->setCategoryId(31);
        QCOMPARE(m_treeLoads, QList<qint64>{31});
        st->setCategoryId(32);
        QCOMPARE(m_treeLoads, (QList<qint64>{31, 32}));
        QCOMPARE(st->chapterList().first().id, std::optional<qint64>(900));
        // A destroyed state must no longer react to the route. If it did, the event below would
        // add a third load.
        st.reset();
        m_observer.routeShownAgain("/chapter_page");
        QCOMPARE(m_treeLoads.size(), 2);
    }

    // The card needs an unfinished chapter on one of the two shown levels. 301 has 0 of 2 answered
    // but sits on the third level, so it gives no card; 202 and 102 are found but finished.
    void continueCard_data()
    {
        QTest::addColumn<std::optional<qint64>>("runChapter");
        QTest::addColumn<QString>("name"); // empty: no card
        QTest::newRow("top-level chapter unfinished") << std::optional<qint64>(100) << "第一章 总论";
        QTest::newRow("direct sub-chapter unfinished") << std::optional<qint64>(201) << "第一节";
        QTest::newRow("finished sub-chapter") << std::optional<qint64>(202) << "";
        QTest::newRow("finished top-level chapter") << std::optional<qint64>(102) << "";
        QTest::newRow("deeper chapter is not searched") << std::optional<qint64>(301) << "";
        QTest::newRow("chapter not in the tree") << std::optional<qint64>(999) << "";
        QTest::newRow("run without chapter") << std::optional<qint64>() << "";
    }
    void continueCard()
    {
        QFETCH(std::optional<qint64>, runChapter);
        QFETCH(QString, name);
        m_latest = latestRun(runChapter, QDateTime::currentDateTime().addSecs(-10));
        auto st = makeState();
        QTRY_COMPARE(st->hasContinue(), !name.isEmpty());
        QCOMPARE(st->continueName(), name);
    }

    // The card's run is looked up by the context's clock, to the end of its second (a run
    // opened in this very second counts).
    void continueCardAsksByTheContextClock()
    {
        auto context = AppContext::standard();
        context->clock = testsupport::wallClock([] { return QDateTime(QDate(2024, 3, 7), QTime(9, 0, 0)); });
        // Cleared here because init() leaves it alone; a valid time from an earlier test would
        // otherwise satisfy the wait below at once.
        m_latestBefore = QDateTime();
        auto st = makeState(31, context);
        QTRY_VERIFY(m_latestBefore.isValid());
        QCOMPARE(m_latestBefore, QDateTime(QDate(2024, 3, 7), QTime(9, 0, 1)));
    }

    void continueCardTexts()
    {
        m_latest = latestRun(100, QDateTime::currentDateTime().addSecs(-10));
        auto st = makeState();
        QTRY_VERIFY(st->hasContinue());
        // A run ten seconds old counts as just now. The remaining numbers are the chapter's, not
        // the run's: 10 questions, 2 correct, and 3 of 10 answered for the 30 percent below.
        QCOMPARE(st->continueLine(), QString("刚刚 | 共10道题 | 做对2道题"));
        QCOMPARE(st->continuePercent(), 30);
        st->closeContinue();
        QVERIFY(!st->hasContinue());
        // A later load finds it again.
        m_observer.routeShownAgain("/chapter_page");
        QTRY_VERIFY(st->hasContinue());
        // A load whose latest run is finished takes the card away.
        m_latest = latestRun(102, QDateTime::currentDateTime());
        m_observer.routeShownAgain("/chapter_page");
        QTRY_VERIFY(!st->hasContinue());
    }

    // The fake run holds questions 7001, 7002 and 7003, so the stored id 7003 means index 2, while
    // 42 is in none of them and falls back to 0.
    void startOpensAtLastQuestion_data()
    {
        QTest::addColumn<int>("sortType");
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<int>("index");
        QTest::newRow("stored position") << 1 << qint64(7003) << 2;
        QTest::newRow("position not in the run") << 1 << qint64(42) << 0;
        QTest::newRow("unanswered first opens at the start") << 2 << qint64(7003) << 0;
    }
    void startOpensAtLastQuestion()
    {
        QFETCH(int, sortType);
        QFETCH(qint64, stored);
        QFETCH(int, index);
        m_sortType = sortType;
        // The key ends in the chapter id and holds a question id, not an index, so the position is
        // looked up again in each new run.
        Preferences::shared().setInt("chapter_100", stored);
        auto st = makeState();
        QCOMPARE(tap(*st, st->chapterList()[0]), RunStarter::Outcome::Entered);
        QCOMPARE(m_log->enteredAt, index);
        QVERIFY(m_cleared.isEmpty()); // 3 of 10: no restart
        // Starting an unfinished chapter only reads the position; it stays even where the run
        // opened at the first question.
        QCOMPARE(Preferences::shared().getInt("chapter_100"), std::optional<qint64>(stored));
        QCOMPARE(m_builds.size(), 1);
        const ChapterRunRequest r = m_builds.first();
        // Practising a chapter covers everything below it, including 301, which has no row of its
        // own.
        QCOMPARE(r.chapterIds, (QList<qint64>{100, 201, 301, 202}));
        QCOMPARE(r.categoryId, 31);
        QCOMPARE(r.chapterId, 100);
        QCOMPARE(r.chapterName, QString("第一章 总论"));
        // The count comes from the tapped chapter, not from the built run, which has just three
        // questions here.
        QCOMPARE(r.questionCount, 10);
        QVERIFY(!LoadingManager::pending());
    }

    // Chapter 102 has 3 of 3 answered, so a tap clears its history and its resume key before the
    // run opens. Kept, the stored 7002 would have opened the run at index 1 instead of 0.
    void finishedChapterRestarts()
    {
        Preferences::shared().setInt("chapter_102", 7002);
        Preferences::shared().setInt("chapter_202", 7001); // another chapter's key stays
        auto st = makeState();
        QCOMPARE(tap(*st, st->chapterList()[2]), RunStarter::Outcome::Entered);
        QCOMPARE(m_cleared, QList<QList<qint64>>{{102}});
        QVERIFY(!Preferences::shared().contains("chapter_102"));
        QVERIFY(Preferences::shared().contains("chapter_202"));
        QCOMPARE(m_log->enteredAt, 0);
    }

    // A null run from the builder must end as Empty with a message to the user, and the loading
    // state must still be closed.
    void nothingBuiltShowsToast()
    {
        m_buildNothing = true;
        auto st = makeState();
        QCOMPARE(tap(*st, st->chapterList()[1]), RunStarter::Outcome::Empty);
        QCOMPARE(OverlayManager::instance()->toastText(), QString("题目获取失败！"));
        QVERIFY(!LoadingManager::pending());
    }

    void settingEditorEdits()
    {
        ChapterSetting stored;
        stored.typeList = {6, 0}; // 6 is no longer offered by the bank
        // The editor gets a clone of the stored setting, the types the bank offers (0, 1 and 3)
        // and a function that names them.
        ChapterSettingEditor ed(31, stored.clone(), {0, 1, 3}, &ChapterSettingEditor::typeLabel, SettingProvider::instance(),
                                *OverlayManager::instance());
        QVERIFY(!ed.allTypes());
        QVariantList chips = ed.typeChips();
        // Chips come from the offered types, so the stored type 6 has none, although it stays in
        // the list.
        QCOMPARE(chips.size(), 3);
        QCOMPARE(chips[0].toMap()["label"].toString(), QString("单选题"));
        QCOMPARE(chips[0].toMap()["selected"].toBool(), true);
        QCOMPARE(chips[1].toMap()["selected"].toBool(), false);
        ed.toggleType(0);
        ed.toggleType(1);
        ed.toggleType(3);
        // Step by step the list goes from 6, 0 to 6, then 6, 1, then 6, 1, 3: deselecting removes
        // a type in place and selecting appends it.
        QCOMPARE(ed.setting().typeList, (QList<int>{6, 1, 3})); // unknown type keeps its place
        QVERIFY(!ed.allTypes()); // every offered type chosen: "全部题型" stays off
        ed.selectAllTypes();
        QVERIFY(ed.allTypes());
        ed.toggleType(1);
        ed.toggleType(1); // deselecting the last chip is "every type" again
        QVERIFY(ed.allTypes());
        ed.setTopicSort(true);
        ed.setGetType(2);
        // A value that is no choice is ignored, so the 2 set just before remains.
        ed.setGetType(5); // not a choice
        QCOMPARE(ed.getType(), 2);
        QCOMPARE(stored.typeList, (QList<int>{6, 0})); // the copy only
    }

    // Edits stay in the editor's copy until confirm() writes them; cancel() drops them. Category
    // 32 is saved first, to show that saving 31 leaves other entries alone.
    void settingSavedOnlyOnConfirm()
    {
        ChapterSetting other;
        other.getType = 2;
        SettingProvider::instance().saveChapterSetting(32, other);
        {
            ChapterSettingEditor ed(31, SettingProvider::instance().getChapterSetting(31).clone(), {0}, {},
                                    SettingProvider::instance(), *OverlayManager::instance());
            ed.setTopicSort(true);
            ed.cancel();
        }
        // The find call is used because getChapterSetting() returns a setting even when none was
        // saved, and so could not show that cancelling wrote nothing.
        QVERIFY(!SettingProvider::instance().findChapterSetting(31));
        ChapterSettingEditor ed(31, SettingProvider::instance().getChapterSetting(31).clone(), {0}, {},
                                SettingProvider::instance(), *OverlayManager::instance());
        ed.setTopicSort(true);
        ed.toggleType(0);
        ed.confirm();
        const ChapterSetting saved = SettingProvider::instance().getChapterSetting(31);
        QVERIFY(saved.topicSort);
        QCOMPARE(saved.typeList, QList<int>{0});
        QCOMPARE(SettingProvider::instance().getChapterSetting(32).getType, 2); // its own
        // Both categories share one preferences key, as entries named by category id, so saving
        // one has to carry the other along.
        const QString text = Preferences::shared().getString("chapter_setting").value_or(QString());
        QVERIFY2(text.contains("\"31\"") && text.contains("\"32\""), qPrintable(text));
    }
};

QTEST_GUILESS_MAIN(TestChapterPage)
#include "tst_chapter_page.moc"
