// The top-error set on the sample bank with a fixed service list: the first fetch, a stored
// run continued at its last question, a finished set restarted (and not restarted when the
// store says otherwise), the update with and without changes, and service lists naming ids
// that are no questions of the bank.
#include "manual_clock.h"
#include "../special/special_world.h"
#include "await_task.h"

#include "app/toperror/top_error_widget_state.h"
#include "catalogue/special/top_error_set.h"
#include "core/preferences.h"
#include "practice/run/practice_type.h"
#include "progress/stores/paper_database.h"

#include <QtTest>

using namespace testsupport;

class TestTopError : public QObject
{
    Q_OBJECT
    std::unique_ptr<SpecialWorld> world;
    const QDateTime setTime = QDateTime(QDate(2024, 3, 8), QTime(9, 30, 15));

    std::unique_ptr<TopErrorWidgetState> loadedState()
    {
        auto s = std::make_unique<TopErrorWidgetState>(world->context());
        s->setClock(testsupport::wallClock([this] { return setTime; }));
        s->setCategoryId(1011);
        QSignalSpy loaded(s.get(), &CatalogueContentState::loaded);
        s->activate();
        if (loaded.isEmpty() && !loaded.wait(10000))
            qWarning() << "the view did not load";
        return s;
    }
    QString storedRun(const QList<qint64> &ids)
    {
        QStringList texts;
        for (qint64 id : ids)
            texts << QString::number(id);
        return world->addRun(PracticeType::TopError, {{"total", ids.size()},
                                                      {"question_ids", ("[" + texts.join(',') + "]").toStdString()},
                                                      {"created_at", "2024-03-01 08:00:00"}});
    }
    int dataIdIndex(QuestionHandler *h, qint64 dataId)
    {
        for (int i = 0; i < h->questionList().size(); ++i)
            if (h->questionList().at(i).dataId == dataId)
                return i;
        return -1;
    }

private slots:
    void init()
    {
        world = std::make_unique<SpecialWorld>();
        Navigator::instance()->removeAllAndShow(QStringLiteral("/top_error_page"));
    }
    void cleanup() { world.reset(); }

    // "我的错误率": wrong answers of all answers, as a percentage rounded down.
    void errorRateIsRoundedDown_data()
    {
        QTest::addColumn<int>("wrong");
        QTest::addColumn<int>("answers");
        QTest::addColumn<int>("rate");
        QTest::newRow("none answered") << 0 << 0 << 0;
        QTest::newRow("2 of 3: 66.7 gives 66") << 2 << 3 << 66;
        QTest::newRow("1 of 200: 0.5 gives 0") << 1 << 200 << 0;
        QTest::newRow("199 of 200: 99.5 gives 99") << 199 << 200 << 99;
        QTest::newRow("29 of 100 exactly") << 29 << 100 << 29;
        QTest::newRow("all wrong") << 4 << 4 << 100;
    }
    void errorRateIsRoundedDown()
    {
        QFETCH(int, wrong);
        QFETCH(int, answers);
        QFETCH(int, rate);
        QList<History> list;
        for (int i = 0; i < answers; ++i) {
            History h;
            h.topicId = 100 + i;
            h.result = i < wrong ? 0 : 1;
            list << h;
        }
        const int got = TopErrorSet::errorRate(list);
        QVERIFY2(got == rate, qPrintable(QStringLiteral("error rate %1, expected %2: wrong / answers x 100, rounded down")
                                             .arg(got).arg(rate)));
    }

    void firstVisitFetchesAndStartsANewRun()
    {
        // The sample's "题型介绍" heading (9101001, the first question id) and an id the bank
        // lacks are no questions of the set.
        world->topErrorReply = world->questionIds(5) << 9109998;
        auto s = loadedState();
        QCOMPARE(s->questionCount(), 4);
        QCOMPARE(s->createdAtText(), QString("2024-03-08 09:30:15"));
        QCOMPARE(s->answeredCount(), 0);
        QCOMPARE(s->errorRate(), 0);
        QCOMPARE(s->buttonText(), QString("开始练习"));
        QVERIFY(s->uuid().isEmpty());
        QCOMPARE(testsupport::awaitTask(s->handleTap()), RunStarter::Outcome::Entered);
        QuestionHandler *h = SpecialWorld::shownRun();
        QVERIFY(h);
        QCOMPARE(h->practiceType(), int(PracticeType::TopError));
        QCOMPARE(h->questionCount(), 4);
        QCOMPARE(h->questionDetail().total, std::optional<int>(4));
        QCOMPARE(h->name(), QStringLiteral("%1 科目1011 高频错题").arg(fixedNow().date().toString("yyyy-MM-dd")));
    }

    // The service's list is counted, practised and compared as far as it names questions of the
    // bank: a heading or an id the bank lacks changes nothing, and "更新 >" with the very same
    // list has nothing to update, before and after the set was practised.
    void serviceListCountsOnlyQuestionsOfTheBank_data()
    {
        QTest::addColumn<bool>("heading");
        QTest::addColumn<bool>("missing");
        QTest::addColumn<int>("questions");
        QTest::newRow("a heading in the set") << true << false << 4;
        QTest::newRow("an id missing from the bank") << false << true << 4;
        QTest::newRow("both") << true << true << 4;
        QTest::newRow("neither") << false << false << 4;
        QTest::newRow("no id of the bank at all") << false << true << 0;
    }
    void serviceListCountsOnlyQuestionsOfTheBank()
    {
        QFETCH(bool, heading);
        QFETCH(bool, missing);
        QFETCH(int, questions);
        const qint64 headingId = world->questionIds(1).first();
        QCOMPARE(world->count(QStringLiteral("select type from app_question where questionId = %1").arg(headingId)), qint64(-1));
        QList<qint64> reply = world->answerableQuestionIds(questions);
        if (heading)
            reply.insert(reply.size() / 2, headingId);
        if (missing)
            reply << 9109998 << 9109999;
        world->topErrorReply = reply;

        auto s = loadedState();
        QCOMPARE(s->questionCount(), questions);
        QCOMPARE(s->buttonText(), questions ? QString("开始练习") : QString("重新练习"));
        const auto sameListSaysNoUpdate = [&] {
            OverlayManager::instance()->reset();
            world->topErrorReply = reply; // the world hands its reply over once
            testsupport::awaitTask(s->fetchNew(true));
            QVERIFY(!OverlayManager::instance()->isOpen("custom_confirm_dialog"));
            QCOMPARE(OverlayManager::instance()->toastText(), QString("暂无更新"));
            QCOMPARE(s->questionCount(), questions);
        };
        sameListSaysNoUpdate();
        if (!questions || QTest::currentTestFailed())
            return;

        QCOMPARE(testsupport::awaitTask(s->handleTap()), RunStarter::Outcome::Entered);
        QuestionHandler *h = SpecialWorld::shownRun();
        QVERIFY(h);
        QCOMPARE(h->questionCount(), questions);
        Navigator::instance()->removeAllAndShow(QStringLiteral("/top_error_page"));
        // The set as the run stored it, against the same list again.
        s = loadedState();
        QVERIFY(!s->uuid().isEmpty());
        QCOMPARE(s->questionCount(), questions);
        sameListSaysNoUpdate();
    }

    void failedFetchLeavesAnEmptySet()
    {
        world->topErrorReply.reset();
        auto s = loadedState();
        QCOMPARE(s->questionCount(), 0);
        QCOMPARE(s->createdAtText(), QString("-"));
        QCOMPARE(s->buttonText(), QString("重新练习")); // an empty set counts as complete
        QCOMPARE(testsupport::awaitTask(s->handleTap()), RunStarter::Outcome::Empty);
        QCOMPARE(OverlayManager::instance()->toastText(), QString("试题加载失败，请联系客服"));
        QCOMPARE(LoadingManager::depth(), 0);
    }

    void storedRunContinuesAtTheLastQuestion()
    {
        const QList<qint64> ids = world->questionIds(20);
        const QString uuid = storedRun(ids);
        for (int i = 0; i < 6; ++i)
            world->answerQuestion(ids[i], i < 2 ? 0 : 1, uuid, PracticeType::TopError);
        auto s = loadedState();
        QCOMPARE(s->questionCount(), 20);
        QCOMPARE(s->answeredCount(), 6);
        QCOMPARE(s->errorRate(), 33);
        QCOMPARE(s->buttonText(), QString("继续练习"));
        QCOMPARE(s->createdAtText(), QString("2024-03-01 08:00:00"));

        const qint64 fifth = world->count(QStringLiteral("select id from app_question where questionId = %1 and parentId = 0").arg(ids[4]));
        Preferences::shared().setInt(TopErrorSet::resumeKey(1011), fifth);
        QCOMPARE(testsupport::awaitTask(s->handleTap()), RunStarter::Outcome::Entered);
        QuestionHandler *h = SpecialWorld::shownRun();
        QVERIFY(h);
        QCOMPARE(h->uuid(), uuid);
        QCOMPARE(h->currentIndex(), dataIdIndex(h, fifth));
        QVERIFY(h->currentIndex() > 0);
    }

    void finishedSetRestartsUnlessTheStoreDisagrees()
    {
        const QList<qint64> ids = world->questionIds(3);
        const QString uuid = storedRun(ids);
        for (qint64 id : ids)
            world->answerQuestion(id, 1, uuid, PracticeType::TopError);
        const QString key = TopErrorSet::resumeKey(1011);

        // The page shows a finished set, but its history was cleared meanwhile (a restart from
        // another view of the page): no second clearing, the stored run goes on.
        {
            auto s = loadedState();
            QCOMPARE(s->buttonText(), QString("重新练习"));
            testsupport::awaitTask(HistoryDatabase::deleteWithIds(ids));
            world->answerQuestion(ids[0], 0, QStringLiteral("after-clear"), PracticeType::TopError);
            QCOMPARE(testsupport::awaitTask(s->handleTap()), RunStarter::Outcome::Entered);
            QuestionHandler *h = SpecialWorld::shownRun();
            QVERIFY(h);
            QCOMPARE(h->uuid(), uuid);
            QCOMPARE(s->buttonText(), QString("继续练习"));
            QCOMPARE(testsupport::awaitTask(HistoryDatabase::getWithIds(ids, false, PracticeType::TopError)).size(), 1);
            Navigator::instance()->removeAllAndShow(QStringLiteral("/top_error_page"));
        }

        // Finished in the store too: history and resume position cleared, a new run at index 0.
        for (qint64 id : ids.mid(1))
            world->answerQuestion(id, 1, QStringLiteral("after-clear"), PracticeType::TopError);
        Preferences::shared().setInt(key, 1);
        auto s = loadedState();
        QCOMPARE(s->buttonText(), QString("重新练习"));
        QCOMPARE(testsupport::awaitTask(s->handleTap()), RunStarter::Outcome::Entered);
        QuestionHandler *h = SpecialWorld::shownRun();
        QVERIFY(h);
        QVERIFY(h->uuid() != uuid);
        QCOMPARE(h->currentIndex(), 0);
        QVERIFY(!Preferences::shared().getInt(key));
        QVERIFY(testsupport::awaitTask(HistoryDatabase::getWithIds(ids, false, PracticeType::TopError)).isEmpty());
    }

    void updateWithoutChangesStampsTheStoredRun()
    {
        // A stored run lists the questions it held: no heading.
        const QList<qint64> ids = world->answerableQuestionIds(4);
        const QString uuid = storedRun(ids);
        auto s = loadedState();
        QList<qint64> shuffled{ids[3], ids[1], ids[0], ids[2]};
        world->topErrorReply = shuffled;
        testsupport::awaitTask(s->fetchNew(true));
        QCOMPARE(OverlayManager::instance()->toastText(), QString("暂无更新"));
        QVERIFY(!OverlayManager::instance()->isOpen("custom_confirm_dialog"));
        QCOMPARE(s->createdAtText(), QString("2024-03-08 09:30:15"));
        QCOMPARE(s->uuid(), uuid);
        const auto stored = testsupport::awaitTask(PaperDatabase::getWithUuid(uuid));
        QVERIFY(stored && stored->createdAt);
        QCOMPARE(*stored->createdAt, setTime);
    }

    void updateWithChangesAsksFirst()
    {
        const QList<qint64> all = world->questionIds(12);
        const QList<qint64> ids = all.mid(0, 6);
        const QString uuid = storedRun(ids);
        world->answerQuestion(ids[5], 0, uuid, PracticeType::TopError);
        auto s = loadedState();
        // Three dropped, five added.
        const QList<qint64> fresh = ids.mid(3) + all.mid(6, 5);
        world->topErrorReply = fresh;
        testsupport::awaitTask(s->fetchNew(true));
        QVERIFY(OverlayManager::instance()->isOpen("custom_confirm_dialog"));
        const QModelIndex top = OverlayManager::instance()->dialogs()->index(OverlayManager::instance()->dialogCount() - 1, 0);
        const QVariantMap props = top.data(OverlayDialogModel::PropertiesRole).toMap();
        const QString html = props.value("contentProperties").toMap().value("html").toString();
        QCOMPARE(html, QString("<p>本次更新将<span class='error'>移除3道</span>,<span class='success'>新增5道</span><br/>更新后合计8道</p>"));
        QCOMPARE(LoadingManager::depth(), 0); // the dialog stays, the overlay is gone

        // "取消更新" changes nothing ("立即更新" is driven through the page in the view test).
        OverlayManager::instance()->closeDialog("custom_confirm_dialog", false);
        QCOMPARE(s->questionCount(), 6);
        QCOMPARE(s->answeredCount(), 1);
        QCOMPARE(s->uuid(), uuid);
    }

    // The set the user took with "立即更新" is what the page shows after a visit to the feedback
    // page and back (the page loads again), with its set time, and what "开始练习" starts; once a
    // run of it is stored, the page shows that run. Another category lets it go.
    void anAcceptedUpdateOutlivesReloads()
    {
        const QList<qint64> all = world->answerableQuestionIds(12);
        const QString oldRun = storedRun(all.mid(0, 6));
        auto s = loadedState();
        QCOMPARE(s->questionCount(), 6);
        const QList<qint64> fresh = all.mid(2, 8);
        world->topErrorReply = fresh;
        testsupport::awaitTask(s->fetchNew(true));
        QVERIFY(OverlayManager::instance()->isOpen("custom_confirm_dialog"));
        OverlayManager::instance()->closeDialog("custom_confirm_dialog", true); // "立即更新"
        QTRY_COMPARE(s->questionCount(), 8);

        const int loadsBefore = s->loadGeneration();
        QVERIFY(Navigator::instance()->push(QStringLiteral("/feed_back_page"), {{"id", 11}}));
        QVERIFY(Navigator::instance()->back());
        QTRY_VERIFY(s->loadGeneration() > loadsBefore && !s->loading());
        QCOMPARE(s->questionIds(), fresh);
        QCOMPARE(s->createdAtText(), QString("2024-03-08 09:30:15"));
        QVERIFY(s->uuid().isEmpty());
        QCOMPARE(s->buttonText(), QString("开始练习"));

        QCOMPARE(testsupport::awaitTask(s->handleTap()), RunStarter::Outcome::Entered);
        QuestionHandler *h = SpecialWorld::shownRun();
        QVERIFY(h);
        QVERIFY(h->uuid() != oldRun);
        QCOMPARE(h->questionCount(), 8);
        world->answerQuestion(fresh[0], 1, h->uuid(), PracticeType::TopError);
        Navigator::instance()->removeAllAndShow(QStringLiteral("/top_error_page"));
        testsupport::awaitTask(s->reloadAndWait());
        const QList<Paper> runs = testsupport::awaitTask(PaperDatabase::getWithType(PracticeType::TopError, 1011));
        QVERIFY(!runs.isEmpty());
        QCOMPARE(runs.first().questionIds.value_or(QList<qint64>()).size(), 8);
        QCOMPARE(s->uuid(), runs.first().uuid);
        QCOMPARE(s->questionCount(), 8);
        QCOMPARE(s->answeredCount(), 1);
    }

    // A set fetched while no run is stored is not fetched again by the next load.
    void aFetchedSetOutlivesReloadsUntilTheCategoryChanges()
    {
        world->topErrorReply = world->answerableQuestionIds(5);
        auto s = loadedState();
        QCOMPARE(s->questionCount(), 5);
        world->topErrorReply = world->answerableQuestionIds(3);
        testsupport::awaitTask(s->reloadAndWait());
        QCOMPARE(s->questionCount(), 5);
        // Another category and back: that category's own load, then a fresh fetch here.
        const auto showCategory = [&](qint64 id) {
            const int loads = s->loadGeneration();
            s->setCategoryId(id);
            QTRY_VERIFY(s->loadGeneration() > loads && !s->loading());
        };
        showCategory(1012);
        world->topErrorReply = world->answerableQuestionIds(3); // the world hands its reply over once
        showCategory(1011);
        QCOMPARE(s->questionCount(), 3);
    }
};

QTEST_MAIN(TestTopError)
#include "tst_toperror.moc"
