// The special-practice view's state on the sample bank: the feature cards and their figures,
// the answer-state and question-type counts against counts taken with plain SQL, the test
// points (mastery, order, the cap of 100) and the runs each entry starts.
#include "special_world.h"
#include "progress_wiring.h"

#include "app/kit/contrast.h"
#include "app/special/test_topic_widget_state.h"
#include "catalogue/route_observer.h"
#include "core/preferences.h"
#include "practice/assembly/question_database.h"
#include "practice/builders/quality_sets.h"
#include "practice/run/practice_type.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QSvgRenderer>
#include <QtTest>

using namespace testsupport;

namespace {
QuestionTopicData filing(qint64 row, qint64 topic, const QString &name = {})
{
    QuestionTopicData f;
    f.questionId = row;
    f.topicId = topic;
    f.topicName = name.isEmpty() ? QStringLiteral("考点%1").arg(topic) : name;
    return f;
}

// A test point of count questions, done of them answered and correct of those right.
QList<TopicData> oneTopic(int count, int done, int correct)
{
    QList<QuestionTopicData> filings;
    QMap<qint64, int> results;
    for (int i = 0; i < count; ++i) {
        filings << filing(100 + i, 7);
        if (i < done)
            results.insert(100 + i, i < correct ? 1 : 0);
    }
    return SpecialPractice::foldTopics(filings, results);
}
} // namespace

class TestSpecial : public QObject
{
    Q_OBJECT
    std::unique_ptr<SpecialWorld> world;
    std::unique_ptr<RouteObserver> observer;

    std::unique_ptr<TestTopicWidgetState> loadedState()
    {
        auto s = std::make_unique<TestTopicWidgetState>(world->context());
        s->setRouteObserver(observer.get());
        s->setCategoryId(1011);
        QSignalSpy loaded(s.get(), &CatalogueContentState::loaded);
        s->activate();
        if (loaded.isEmpty() && !loaded.wait(10000))
            qWarning() << "the view did not load";
        return s;
    }

private slots:
    void init()
    {
        world = std::make_unique<SpecialWorld>();
        observer = std::make_unique<RouteObserver>(nullptr);
        Navigator::instance()->removeAllAndShow(QStringLiteral("/test_topic_page"));
    }
    void cleanup()
    {
        world.reset();
        observer.reset();
    }

    void masteryAndRowFigures_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("done");
        QTest::addColumn<int>("correct");
        QTest::addColumn<int>("filter");
        QTest::addColumn<qint64>("accuracy");
        QTest::newRow("7 of 10, 5 right: mastered") << 10 << 7 << 5 << int(SpecialPractice::Mastered) << qint64(71);
        QTest::newRow("7 of 10, 4 right") << 10 << 7 << 4 << int(SpecialPractice::NotMastered) << qint64(57);
        QTest::newRow("6 of 10, all right") << 10 << 6 << 6 << int(SpecialPractice::NotMastered) << qint64(100);
        QTest::newRow("10 of 10, 6 right: exactly 0.6") << 10 << 10 << 6 << int(SpecialPractice::Mastered) << qint64(60);
        QTest::newRow("none answered") << 10 << 0 << 0 << int(SpecialPractice::Unpractised) << qint64(0);
    }
    void masteryAndRowFigures()
    {
        QFETCH(int, count);
        QFETCH(int, done);
        QFETCH(int, correct);
        QFETCH(int, filter);
        QFETCH(qint64, accuracy);
        const QList<TopicData> topics = oneTopic(count, done, correct);
        QCOMPARE(topics.size(), 1);
        QCOMPARE(topics[0].count, count);
        QCOMPARE(topics[0].done, done);
        QCOMPARE(topics[0].correct, correct);
        QCOMPARE(SpecialPractice::accuracy(topics[0]), accuracy);
        // Exactly one of the first three filters holds it; "全部" always does.
        for (int f = 0; f < 3; ++f)
            QCOMPARE(SpecialPractice::filtered(topics, f).size(), f == filter ? 1 : 0);
        QCOMPARE(SpecialPractice::filtered(topics, SpecialPractice::AllTopics).size(), 1);
    }

    void topicsKeepFirstOrderCapAndSortByCountThenId()
    {
        QList<QuestionTopicData> filings;
        // 150 test points of one question each, then ids 31 and 44 with 12 each.
        for (int t = 1; t <= 150; ++t)
            filings << filing(1000 + t, 1000 + t);
        QList<TopicData> capped = SpecialPractice::foldTopics(filings, {});
        QCOMPARE(capped.size(), 100);
        QCOMPARE(capped.first().topicId, 1001);
        QCOMPARE(capped.last().topicId, 1100);

        filings.clear();
        for (int i = 0; i < 12; ++i)
            filings << filing(i, 31, "甲") << filing(100 + i, 44, "乙");
        filings << filing(500, 9, "丙");
        // A filing that names a test point met before adds to it, whatever its position.
        filings << filing(501, 9, "丙");
        const QList<TopicData> sorted = SpecialPractice::filtered(SpecialPractice::foldTopics(filings, {}),
                                                                  SpecialPractice::AllTopics);
        QCOMPARE(sorted.size(), 3);
        QCOMPARE(sorted[0].topicId, 44);
        QCOMPARE(sorted[1].topicId, 31);
        QCOMPARE(sorted[2].count, 2);
    }

    void featureCardsFollowTheFlags_data()
    {
        QTest::addColumn<bool>("quality");
        QTest::addColumn<bool>("secret");
        QTest::addColumn<bool>("topError");
        QTest::addColumn<QList<int>>("ids");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("all three") << true << true << true << QList<int>{16, 17, 11}
                                   << QStringList{"考点必刷", "考前密卷", "高频错题"};
        QTest::newRow("two") << false << true << true << QList<int>{17, 11} << QStringList{"考前密卷", "高频错题"};
        QTest::newRow("only one: none") << true << false << false << QList<int>{} << QStringList{};
        QTest::newRow("none") << false << false << false << QList<int>{} << QStringList{};
    }
    void featureCardsFollowTheFlags()
    {
        QFETCH(bool, quality);
        QFETCH(bool, secret);
        QFETCH(bool, topError);
        QFETCH(QList<int>, ids);
        QFETCH(QStringList, titles);
        world->setFlags(quality, secret, topError);
        QList<int> got;
        for (const ExpandCardData &c : SpecialPractice::enabledCards(1011))
            got << c.id;
        QCOMPARE(got, ids);
        QVERIFY(SpecialPractice::enabledCards(424242).isEmpty()); // not a category of the exam

        // The titles the cards show, as the view's state hands them over.
        auto s = loadedState();
        QTRY_COMPARE(s->cardList().size(), ids.size());
        QStringList shown;
        for (const QVariant &c : s->cards())
            shown << c.toMap().value("title").toString();
        QCOMPARE(shown, titles);
    }

    void cardFiguresReadTheirOwnRecords()
    {
        // High-frequency runs: 2 right, 1 wrong -> 67 (rounded up).
        world->addRun(PracticeType::Quality, {{"success", 2}, {"error", 1}});
        // Mock-paper runs carry their own type; a past-paper exam with a higher score is not one.
        world->addRun(PracticeType::MockPaper, {{"last_score", 72.5}});
        world->addRun(PracticeType::MockPaper, {{"last_score", 88.0}});
        world->addRun(PracticeType::PastPaperExam, {{"last_score", 99.0}});
        auto s = loadedState();
        QTRY_COMPARE(s->cardList().size(), 3);
        const auto figures = [&](int i) { return QPair<qint64, qint64>(s->cardList()[i].values[0].value, s->cardList()[i].values[1].value); };
        // "考点题数": the questions the stored sets hold.
        qint64 held = 0;
        for (const QualitySet &set : QualitySets::storedSets(Preferences::shared(), 1011))
            held += set.ids.size();
        QVERIFY(held > 0);
        QCOMPARE(figures(0), (QPair<qint64, qint64>(held, 67)));
        QCOMPARE(figures(1), (QPair<qint64, qint64>(3, 88)));
        // No stored top-error run: the service's set size, accuracy 0; the set's "题型介绍"
        // heading (9101001) is no question of it.
        QCOMPARE(figures(2), (QPair<qint64, qint64>(3, 0)));

        // The title, the figures and their captions stand out at least 3:1 on every pixel of
        // the picture under them (drawn as the card draws it, 130 high): the brown and green
        // cards in their own colour, the translucent blue of the mock papers made darker.
        const QVariantList cards = s->cards();
        QCOMPARE(cards.size(), 3);
        const QRect titleArea(24, 16, 80, 24), figureArea(24, 58, 200, 56);
        for (int i = 0; i < 3; ++i) {
            const QVariantMap c = cards[i].toMap();
            const QColor own(c.value("color").toString()), shown(c.value("textColor").toString());
            QSvgRenderer svg(QStringLiteral(":/Quorvel/") + c.value("image").toString());
            QVERIFY(svg.isValid());
            QImage picture(360, 130, QImage::Format_RGB32);
            picture.fill(Qt::white);
            QPainter painter(&picture);
            svg.render(&painter, QRectF(0, 0, 360, 130));
            painter.end();
            double worstShown = 21, worstOwn = 21;
            for (const QRect &area : {titleArea, figureArea})
                for (int y = area.top(); y <= area.bottom(); ++y)
                    for (int x = area.left(); x <= area.right(); ++x) {
                        worstShown = std::min(worstShown, Contrast::ratio(shown, picture.pixelColor(x, y)));
                        worstOwn = std::min(worstOwn, Contrast::ratio(own, picture.pixelColor(x, y)));
                    }
            QVERIFY2(worstShown >= 3.0, qPrintable(QStringLiteral("%1: %2").arg(c.value("textColor").toString()).arg(worstShown)));
            if (worstOwn >= 3.0)
                QCOMPARE(shown.rgb(), own.rgb());
            else // darker only as far as needed
                QVERIFY2(worstShown < 3.6, qPrintable(QString::number(worstShown)));
            if (i == 1) {
                QCOMPARE(c.value("color").toString(), QStringLiteral("#CC4780FF"));
                QVERIFY(worstOwn < 3.0);
            }
        }
    }

    void cardFiguresWithStoredTopErrorRunAndFailingService()
    {
        world->secretReply.reset();
        world->addRun(PracticeType::MockPaper, {{"last_score", 88.0}});
        world->addRun(PracticeType::TopError, {{"total", 50}, {"success", 9}, {"error", 3}});
        auto s = loadedState();
        QTRY_COMPARE(s->cardList().size(), 3);
        // A failing mock-paper reply keeps both figures at 0 even with local runs.
        QCOMPARE(s->cardList()[1].values[0].value, 0);
        QCOMPARE(s->cardList()[1].values[1].value, 0);
        QCOMPARE(s->cardList()[2].values[0].value, 50);
        QCOMPARE(s->cardList()[2].values[1].value, 75);
    }

    void countsAndTypesMatchTheBank()
    {
        const QList<qint64> q = world->questionIds(6);
        const QString run = world->addRun(PracticeType::Chapter);
        world->answerQuestion(q[0], 1, run, PracticeType::Chapter);
        world->answerQuestion(q[1], 0, run, PracticeType::Chapter, true);
        world->answerQuestion(q[2], 0, run, PracticeType::Chapter, true);
        // An answer of a deleted-less run that the counts ignore: no run record.
        world->answerQuestion(q[3], 1, QStringLiteral("no-such-run"), PracticeType::Chapter);
        world->collect(q[4]);

        auto s = loadedState();
        // The category's questions: its "题型介绍" headings are none, and there is no tile of them.
        const qint64 total = world->count(QStringLiteral(
            "select count(distinct questionId) from app_question where categoryId = 1011 and parentId = 0 and status = 1"
            " and type <> -1"));
        QCOMPARE(s->counts().total.value_or(-1), total);
        QCOMPARE(s->counts().com.value_or(-1), 3);
        QCOMPARE(s->countText("done"), QString("3题"));
        QCOMPARE(s->countText("undone"), QStringLiteral("%1题").arg(total - 3));
        QCOMPARE(s->countText("error"), QString("2题"));
        QCOMPARE(s->countText("collect"), QString("1题"));

        QMap<int, qint64> byType;
        auto st = world->bank->prepare(QStringLiteral(
            "select type, count(*) from app_question where categoryId = 1011 and parentId = 0 and status = 1"
            " and type <> -1 group by type"));
        while (st.step())
            byType.insert(int(st.int64(0)), st.int64(1));
        QMap<int, qint64> got;
        for (const TypeData &t : s->typeList())
            got.insert(t.type.value_or(0), t.total);
        QCOMPARE(got, byType);
        // Labels come from the type table; a type it lacks shows an empty label.
        for (const QVariant &v : s->types()) {
            const QVariantMap m = v.toMap();
            QCOMPARE(m.value("label").toString(), QuestionDatabase::typeLabel(m.value("type").toInt()));
        }
        QVERIFY(QuestionDatabase::typeLabel(42).isEmpty());
        // Every tile has a picture of its own that the resources hold; a type without one gets
        // the neutral picture.
        QStringList icons;
        for (const QVariant &v : s->stateTiles() + s->types()) {
            const QString icon = v.toMap().value("icon").toString();
            QVERIFY2(QFile::exists(icon.mid(3)), qPrintable(icon));
            icons << icon;
        }
        QCOMPARE(QSet<QString>(icons.cbegin(), icons.cend()).size(), icons.size());
        QVERIFY(TestTopicWidgetState::typeIcon(42).endsWith(QLatin1String("type_icon_t_0.svg")));
    }

    void topicsCountAnswersOfAnyRun()
    {
        // The first test point's questions (bank row ids); answer two in chapter practice, the
        // second wrong at its newest answer.
        const QList<qint64> rows = world->column(QStringLiteral(
            "select atq.questionId from app_topic_question atq join app_question aq on aq.id = atq.questionId"
            " where aq.categoryId = 1011 and atq.topicId = 1011005 and aq.parentId = 0 order by atq.questionId"));
        QVERIFY(rows.size() >= 3);
        const qint64 q0 = world->count(QStringLiteral("select questionId from app_question where id = %1").arg(rows[0]));
        const qint64 q1 = world->count(QStringLiteral("select questionId from app_question where id = %1").arg(rows[1]));
        const QString run = world->addRun(PracticeType::Chapter);
        world->answerQuestion(q0, 1, run, PracticeType::Chapter);
        world->answerQuestion(q1, 0, run, PracticeType::Chapter);

        auto s = loadedState();
        QVERIFY(!s->topicLoading());
        const auto it = std::find_if(s->topicList().cbegin(), s->topicList().cend(),
                                     [](const TopicData &t) { return t.topicId == 1011005; });
        QVERIFY(it != s->topicList().cend());
        QCOMPARE(it->name, QString("常用水泥的技术要求"));
        QCOMPARE(it->done, 2);
        QCOMPARE(it->correct, 1);
        QCOMPARE(it->count, qint64(rows.size()));

        // The chosen filter survives a reload and a category change.
        s->setTopicFilter(SpecialPractice::NotMastered);
        QCOMPARE(SpecialPractice::filtered(s->topicList(), 1).size(), s->topics().size());
        QSignalSpy loaded(s.get(), &CatalogueContentState::loaded);
        s->setCategoryId(1012);
        QTRY_VERIFY(!loaded.isEmpty());
        QCOMPARE(s->topicFilter(), int(SpecialPractice::NotMastered));
    }

    // Reads by bank row id keep to a category: the one a figure or a run is for, not whichever
    // category happens to be current when it is read (a content state loads for its own).
    void rowIdReadsKeepToTheCategoryAskedFor()
    {
        const QList<qint64> rows = world->column(QStringLiteral(
            "select atq.questionId from app_topic_question atq join app_question aq on aq.id = atq.questionId"
            " where aq.categoryId = 1011 and atq.topicId = 1011005 and aq.parentId = 0 order by atq.questionId"));
        QVERIFY(rows.size() >= 3);
        const QString run = world->addRun(PracticeType::Special);
        for (int i = 0; i < 2; ++i)
            world->answerQuestion(world->count(QStringLiteral("select questionId from app_question where id = %1").arg(rows[i])),
                                  i == 0 ? 1 : 0, run, PracticeType::Special);
        world->category = 1012; // the stores' current category

        const QList<TopicData> topics = awaitTask(SpecialPractice::topics(1011));
        const auto it = std::find_if(topics.cbegin(), topics.cend(), [](const TopicData &t) { return t.topicId == 1011005; });
        QVERIFY(it != topics.cend());
        QVERIFY2(it->done == 2 && it->correct == 1,
                 qPrintable(QStringLiteral("test point of 1011 read while 1012 is current: %1 answered, %2 right; "
                                           "expected 2 and 1, the asked category's answers").arg(it->done).arg(it->correct)));

        QuestionByIdsOptions o;
        o.ids = rows;
        o.categoryId = 1011;
        o.practiceType = PracticeType::Special;
        o.useDataId = true;
        QuestionHandler *h = awaitTask(QuestionDatabase::getQuestionByIds(o, *AppContext::standard()->runs));
        QVERIFY(h);
        int restoredAnswers = 0;
        for (const QuestionListData &q : h->questionList())
            restoredAnswers += q.hasResult ? 1 : 0;
        h->discard();
        QVERIFY2(restoredAnswers == 2, qPrintable(QStringLiteral("a test-point run of 1011 built while 1012 is current restores %1 "
                                                                 "answers; expected 2, its own category's").arg(restoredAnswers)));
    }

    void answerStateTilesRefuseOrStartFreshRuns()
    {
        // Two favourites that are questions; the first answered right in an earlier run.
        const QList<qint64> q = world->answerableQuestionIds(2);
        QCOMPARE(q.size(), 2);
        auto s = loadedState();
        // Empty error book: the toast, no overlay, no run.
        const int before = LoadingManager::depth();
        QCOMPARE(awaitTask(s->practiseStateTask("error")), RunStarter::Outcome::Empty);
        QCOMPARE(OverlayManager::instance()->toastText(), QString("当前暂无错题"));
        QCOMPARE(LoadingManager::depth(), before);
        QVERIFY(!SpecialWorld::shownRun());

        // Favourites: a double click opens one run, every question unanswered, type 8.
        const QString run = world->addRun(PracticeType::Special);
        world->answerQuestion(q[0], 1, run, PracticeType::Special);
        world->collect(q[0]);
        world->collect(q[1]);
        QSignalSpy loaded(s.get(), &CatalogueContentState::loaded);
        s->reload();
        QTRY_VERIFY(!loaded.isEmpty());
        Gate gate;
        world->gated.gate = &gate;
        auto first = s->practiseStateTask("collect");
        auto second = s->practiseStateTask("collect");
        gate.open();
        QCOMPARE(awaitTask(std::move(second)), RunStarter::Outcome::Busy);
        QCOMPARE(awaitTask(std::move(first)), RunStarter::Outcome::Entered);
        world->gated.gate = nullptr;
        QuestionHandler *h = SpecialWorld::shownRun();
        QVERIFY(h);
        QCOMPARE(Navigator::instance()->depth(), 2);
        QCOMPARE(h->practiceType(), int(PracticeType::Special));
        QCOMPARE(h->name(), QStringLiteral("收藏题-") + fixedNow().date().toString("yyyy-MM-dd"));
        QCOMPARE(h->questionCount(), 2);
        QCOMPARE(h->unansweredCount(), 2);
        QCOMPARE(h->currentIndex(), 0);
    }

    void typeTileResumesAtTheSharedTypePosition()
    {
        auto s = loadedState();
        const auto single = std::find_if(s->typeList().cbegin(), s->typeList().cend(),
                                         [](const TypeData &t) { return t.type == 0; });
        QVERIFY(single != s->typeList().cend());
        // The data id of the third single-choice question of the run, as a test-point run
        // showing it would have stored.
        auto probe = awaitTask(QuestionDatabase::getQuestionByType({1011, "probe", int(single->total), 0}, *AppContext::standard()->runs));
        QVERIFY(probe && probe->questionCount() > 3);
        const qint64 third = probe->questionList().at(2).dataId.value_or(0);
        const qint64 fifth = probe->questionList().at(4).dataId.value_or(0);
        probe->discard();
        Preferences::shared().setInt("type_1011_0", third);
        // Another exam's position: its row ids name other questions here.
        Preferences::shared().setInt("type_2021_0", fifth);

        QCOMPARE(awaitTask(s->practiseTypeTask(*single)), RunStarter::Outcome::Entered);
        QuestionHandler *h = SpecialWorld::shownRun();
        QVERIFY(h);
        QCOMPARE(h->name(), QStringLiteral("单选题-") + fixedNow().date().toString("yyyy-MM-dd"));
        QCOMPARE(h->currentIndex(), 2);
        QCOMPARE(h->questionCount(), int(single->total));
    }

    void topicRunTakesRowIdsAndOpensAtTheFirstQuestion()
    {
        auto s = loadedState();
        const auto it = std::find_if(s->topicList().cbegin(), s->topicList().cend(),
                                     [](const TopicData &t) { return t.topicId == 1011013; });
        QVERIFY(it != s->topicList().cend());
        Preferences::shared().setInt("type_topic_1011013", 1); // nothing reads a test-point position
        QCOMPARE(awaitTask(s->practiseTopicTask(*it)), RunStarter::Outcome::Entered);
        QuestionHandler *h = SpecialWorld::shownRun();
        QVERIFY(h);
        QCOMPARE(h->name(), QStringLiteral("双代号网络计划-") + fixedNow().date().toString("yyyy-MM-dd"));
        QCOMPARE(h->questionCount(), int(it->count));
        QCOMPARE(h->currentIndex(), 0);

        // A test point without questions: nothing happens, no toast.
        Navigator::instance()->removeAllAndShow(QStringLiteral("/test_topic_page"));
        OverlayManager::instance()->reset();
        TopicData none;
        none.topicId = 999999;
        none.name = "空";
        QCOMPARE(awaitTask(s->practiseTopicTask(none)), RunStarter::Outcome::Empty);
        QVERIFY(!SpecialWorld::shownRun());
        QVERIFY(!OverlayManager::instance()->toastVisible());
        QCOMPARE(LoadingManager::depth(), 0);
    }

    // A lookup that throws (here the bank cannot be read) gives the failure toast, takes the
    // overlay away and leaves the page ready for the next tap.
    void failedLookupLeavesThePageUsable()
    {
        auto s = loadedState();
        const auto it = std::find_if(s->topicList().cbegin(), s->topicList().cend(),
                                     [](const TopicData &t) { return t.topicId == 1011013; });
        QVERIFY(it != s->topicList().cend());
        SqliteDatabase *bank = world->bank.get();
        testsupport::changeProgressContext([&](ProgressContext &c) { c.bank = testsupport::bankFrom([]() -> QCoro::Task<BankHandle> {
            throw std::runtime_error("the bank cannot be read");
            co_return BankHandle();
        }); });
        OverlayManager::instance()->reset();
        QSignalSpy finished(s.get(), &TestTopicWidgetState::startFinished);
        QCOMPARE(awaitTask(s->practiseTopicTask(*it)), RunStarter::Outcome::Failed);
        QCOMPARE(finished.size(), 1);
        QVERIFY(OverlayManager::instance()->toastVisible());
        QCOMPARE(LoadingManager::depth(), 0);
        QVERIFY(!SpecialWorld::shownRun());

        testsupport::changeProgressContext([&](ProgressContext &c) { c.bank = testsupport::bankFrom([bank]() -> QCoro::Task<BankHandle> { co_return BankHandle::borrowing(*bank); }); });
        QCOMPARE(awaitTask(s->practiseTopicTask(*it)), RunStarter::Outcome::Entered);
    }

    void serviceIdsAreIntegersOnly()
    {
        const Json data = Json::parse(R"([9101001, "9101002", 9101003.0, 1.5, "x12", null, {"id": 4}, -3])");
        const auto ids = SpecialPractice::integerIds(data);
        QVERIFY(ids);
        QCOMPARE(*ids, (QList<qint64>{9101001, 9101003, -3}));
        QVERIFY(!SpecialPractice::integerIds(Json::object()));
    }
};

QTEST_MAIN(TestSpecial)
#include "tst_special.moc"
