// The run: building the parallel lists (restores, case children, option shuffles, the
// unanswered-first order), the paper record at the start, entering, the ticker, the hand-in
// paths with their dialog, the single end, and the records written at the end.
#include "await_task.h"
#include "manual_clock.h"
#include "practice/run/run_environment.h"
#include "progress_wiring.h"
#include "run_fixture.h"

#include "core/models/daily_task_data.h"
#include "practice/run/practice_type.h"
#include "practice/builders/chapter_builders.h"

using namespace testsupport;

// Waits for the records the sink got to read `expected` ("add_paper,edit_paper"), and fails as
// soon as they can no longer become it (a record that does not belong there, or one too many)
// instead of at the wait's end.
#define QTRY_RECORDS(sink, expected)                                                                   \
    do {                                                                                               \
        const QString want_ = (expected);                                                              \
        QTRY_VERIFY_WITH_TIMEOUT((sink).types() == want_                                               \
                                     || !((sink).types().isEmpty() || want_.startsWith((sink).types() + ',')), \
                                 5000);                                                                \
        QCOMPARE((sink).types(), want_);                                                               \
    } while (false)

Q_DECLARE_METATYPE(QuestionDetailData)

namespace {
// Awaiting inside the try matters: an exception thrown in the run's coroutine comes out at the
// co_await, so this is where it can be caught. Just std::runtime_error counts as the expected
// failure; another exception type passes on to the caller and fails the test there. The run is
// passed as a plain pointer and has to outlive the task.
QCoro::Task<bool> initFails(QuestionHandler *h, QuestionDetailData d)
{
    try {
        co_await h->initQuestionList(std::move(d));
    } catch (const std::runtime_error &) {
        co_return true;
    }
    co_return false;
}
// A saved two-question run with every field of its paper record set.
QuestionDetailData savedRun(int type, bool isZti)
{
    // Two questions at the default 1.0 each, so the score and total of 2 set below agree with the
    // list. With one right answer the run is worth 1.0 of 2.0, the figures the record tests
    // expect. The id "run-uuid" comes from header().
    QuestionDetailData d = header(type, {question(1, 0, "A"), question(2, 0, "B")}, isZti);
    d.isSave = true;
    d.chapterId = 10;
    d.chapterName = QStringLiteral("第一章");
    d.paperId = 30;
    d.paperName = QStringLiteral("真题卷");
    d.score = 2;
    d.total = 2;
    d.level = 2;
    return d;
}
} // namespace

// Qt Test runs the private slots in order, and a slot ending in _data supplies the rows for the
// slot of the same name. Tests that need a run build their own RunWorld, so records, routes and
// preferences do not carry over. The run comes back as a bare pointer and is kept in a QPointer,
// which turns null when the run is deleted; that is how the tests see a run end itself, and why
// many check the pointer before a last delete.
class TestQuestionHandler : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once, ahead of the first test. The dates expected in the paper records
    // ("2024-03-08") depend on both the time zone and the fixed clock, so neither may be left to
    // the machine.
    void initTestCase()
    {
        useShanghaiTime();
        fixClock(fixedNow());
    }

    // ---------------------------------------------------------------- lists

    void restoredAnswersAndCaseChildren()
    {
        // Covers how earlier answers find their questions. Top-level questions are looked up by
        // question id and case children by data id, so the two kinds of key must not be mixed up.
        RunWorld w;
        QuestionListData caseQ = question(30, QuestionType::Case, "", {}, 0);
        QuestionListData c1 = question(31, 0, "B"), c2 = question(32, 0, "A");
        // Data ids that differ from the usual id + 1000, so a child lookup by data id cannot
        // succeed by chance through another key.
        c1.dataId = 2031;
        c2.dataId = 2032;
        caseQ.subList = {c1, c2};
        const QuestionListData essay = question(40, QuestionType::QuestionAnswer, "", {}, 5);

        EarlierAnswers earlier;
        QuestionResultData r10 = answered(10, 0, {"C"}, false);
        // A map of each letter to itself: the restored choice "C" still means the same option, and
        // the test can see that the map is carried over into the run.
        r10.randMap = QMap<QString, QString>{{"A", "A"}, {"B", "B"}, {"C", "C"}, {"D", "D"}};
        earlier.insert(10, r10);
        earlier.insert(2031, answered(31, 0, {"B"}, true));  // child: by data id
        // A decoy. Child 32 has data id 2032, so an entry under 32 must not be taken; the second
        // child is expected to stay unanswered.
        earlier.insert(32, answered(32, 0, {"D"}, false));   // the child's question id: not its key
        QPointer<QuestionHandler> h = w.run(header(2, {question(10, 0, "A", {"A", "B", "C", "D"}, 2.5), question(11, 0, "B"), caseQ, essay}),
                                            earlier);

        // The header groups by type, so the order here is 10, 11, the case question, then the
        // essay. The case counts as one entry in both lists, with its children kept in subList.
        QCOMPARE(h->questionList().size(), 4);
        QCOMPARE(h->resultList().size(), 4);
        const QuestionResultData &r0 = h->resultList()[0];
        QVERIFY(h->questionList()[0].hasResult);
        QCOMPARE(r0.checked, QStringList{"C"});
        QCOMPARE(r0.result, std::optional<bool>(false));
        QVERIFY(r0.isHistory);
        // answered() sets neither data id nor score. Both are filled in from the question while
        // restoring: 10 + 1000 = 1010, and the 2.5 given above.
        QCOMPARE(r0.dataId, std::optional<qint64>(1010));
        QCOMPARE(r0.score, std::optional<double>(2.5));
        QVERIFY(r0.randMap.has_value());

        const QuestionResultData &r1 = h->resultList()[1];
        // Question 11 has no earlier answer, yet it still gets a result entry, so both lists can
        // be read with the same index. Its result is unset rather than false, which is what tells
        // unanswered from wrong.
        QVERIFY(!h->questionList()[1].hasResult);
        QCOMPARE(r1.id, 11);
        QCOMPARE(r1.dataId, std::optional<qint64>(1011));
        QCOMPARE(r1.chapterId, std::optional<qint64>(10));
        QCOMPARE(r1.checked, QStringList{});
        QVERIFY(!r1.result.has_value());
        QCOMPARE(r1.rightList, QStringList{"B"});

        const QuestionResultData &r2 = h->resultList()[2];
        QCOMPARE(r2.subList.size(), 2);
        // Child 31 was found under 2031. Child 32 has no result because its entry sat under the
        // wrong key.
        QCOMPARE(r2.subList[0].result, std::optional<bool>(true));
        QVERIFY(!r2.subList[1].result.has_value());
        QCOMPARE(r2.subList[1].dataId, std::optional<qint64>(2032));
        // The child question does carry chapter 10, but its result entry is expected without a
        // chapter, unlike the top-level entry checked above.
        QVERIFY(!r2.subList[1].chapterId.has_value());
        QCOMPARE(h->questionList()[2].subList[1].index, std::optional<int>(1));
        // The essay is worth 5, but its result entry carries no score. Its empty answer gives a
        // right list with one empty string, not an empty list, so code testing for "no right
        // letters" cannot rely on isEmpty().
        QCOMPARE(h->resultList()[3].score, std::optional<double>());
        QCOMPARE(h->resultList()[3].rightList, QStringList{""});
        for (int i = 0; i < 4; ++i)
            QCOMPARE(h->questionList()[i].index, std::optional<int>(i));
        // A prepared run is registered with the port even before its page is entered, and deleting
        // the run has to take that registration back.
        QCOMPARE(w.port.runInProgress(), h.data());
        delete h;
        QVERIFY(!w.port.runInProgress());
    }

    void optionShuffle_data()
    {
        // The map goes from the bank's letter to the letter shown. Its keys are made from A
        // upwards, so a row lists just the values in order.
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("letters");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("mapValues"); // restored map over A, B, C, ... (empty: none)
        QTest::addColumn<bool>("randOption");
        QTest::addColumn<QStringList>("shown");     // letter=original letter, in shown order
        QTest::addColumn<QStringList>("rightList");

        // Here A becomes C, B becomes A, C becomes D and D becomes B. Read in shown order, A holds
        // the old B, B the old D, C the old A and D the old C, and the answer A,C turns into C,D.
        QTest::newRow("the example: A,B,C,D shown as C,A,D,B")
            << 1 << QStringList{"A", "B", "C", "D"} << "A,C" << QStringList{"C", "A", "D", "B"} << false
            << QStringList{"A=B", "B=D", "C=A", "D=C"} << QStringList{"C", "D"};
        // randOption is false and the question is true/false, but a map saved earlier still has to
        // be applied; otherwise the restored choice would point at the other option.
        QTest::newRow("restored map re-letters a true/false question")
            << 3 << QStringList{"A", "B"} << "A" << QStringList{"B", "A"} << false << QStringList{"A=B", "B=A"}
            << QStringList{"B"};
        // The opposite case: randOption is on and there is no saved map. A true/false question
        // keeps its order, so the answer stays A.
        QTest::newRow("true/false is never given a new map")
            << 3 << QStringList{"A", "B"} << "A" << QStringList{} << true << QStringList{"A=A", "B=B"} << QStringList{"A"};
        QTest::newRow("no shuffle, no map") << 0 << QStringList{"A", "B", "C"} << "B" << QStringList{} << false
                                           << QStringList{"A=A", "B=B", "C=C"} << QStringList{"B"};
        // The map covers A and B only. C has no entry, so it keeps its letter both in the option
        // list and in the answer.
        QTest::newRow("map shorter than the options: the rest keep their letters")
            << 0 << QStringList{"A", "B", "C"} << "C" << QStringList{"B", "A"} << false
            << QStringList{"A=B", "B=A", "C=C"} << QStringList{"C"};
        // The entry from C to D has no option to act on, and must not add an option or disturb the
        // swap of A and B.
        QTest::newRow("map longer than the options: extra entries unused")
            << 0 << QStringList{"A", "B"} << "A" << QStringList{"B", "A", "D"} << false << QStringList{"A=B", "B=A"}
            << QStringList{"B"};
        // With no options there is nothing to shuffle even though randOption is on, and the empty
        // answer comes back as one empty string.
        QTest::newRow("no answer letters") << 4 << QStringList{} << "" << QStringList{} << true << QStringList{}
                                           << QStringList{""};
    }
    void optionShuffle()
    {
        QFETCH(int, type);
        QFETCH(QStringList, letters);
        QFETCH(QString, answer);
        QFETCH(QStringList, mapValues);
        QFETCH(bool, randOption);
        QuestionListData q = question(1, type, answer, letters);
        QuestionResultData r(1, type);
        // An empty row leaves randMap unset, which is "no map yet" and different from a map with
        // no entries.
        if (!mapValues.isEmpty()) {
            QMap<QString, QString> m;
            for (int k = 0; k < mapValues.size(); ++k)
                m.insert(QString(QChar('A' + k)), mapValues[k]);
            r.randMap = m;
        }
        RunFakes fakes; // seed 42
        // apply() works on the question in place, giving the options new letters and putting them
        // in letter order, and returns the right answer in the new letters. The two results belong
        // together: showing the one with the old form of the other would mark the wrong option.
        const QStringList right = OptionShuffle::apply(q, r, randOption, *fakes.environment);
        QTEST(optionLetters(q), "shown");
        QTEST(right, "rightList");
    }

    void newShuffleKeepsTheCorrectOptions()
    {
        // The drawn order itself is not checked, just the rules any order has to keep, so the test
        // does not depend on what the seed yields. The questions are of types 0 to 3, one each,
        // and so stay in this order after grouping.
        RunWorld w;
        QuestionDetailData d = header(2, {question(1, 0, "B"), question(2, 1, "A,D"), question(3, 2, "C"), question(4, 3, "A")});
        d.randOption = true;
        QPointer<QuestionHandler> h = w.run(d);
        for (int i = 0; i < 4; ++i) {
            const QuestionListData &q = h->questionList()[i];
            const QuestionResultData &r = h->resultList()[i];
            // A new map is kept on the result for types 0, 1 and 2, so that the same order can be
            // restored later; type 3 gets none.
            QCOMPARE(r.randMap.has_value(), q.typeOr(0) != 3);
            // The options shown under the right letters are the ones the bank marked correct.
            QStringList shownContents;
            // Option contents read "option X" with X the bank's letter, and mid(7) cuts off the
            // seven characters before it. So this collects the bank letters of the options that
            // now stand under the right letters.
            for (const QString &l : r.rightList)
                for (const auto &o : q.optionList)
                    if (o.seq == l)
                        shownContents << o.content->mid(7);
            QStringList bankLetters = q.answerOption->split(',');
            // Re-lettering can turn the order round: for the answer A,D the old D may now stand
            // before the old A. Sorting makes the comparison one of sets; the bank's letters above
            // are already in order.
            std::sort(shownContents.begin(), shownContents.end());
            QCOMPARE(shownContents, bankLetters);
            // The right list has to be in letter order whatever the shuffle did, so that a plain
            // comparison with an ordered choice works.
            QVERIFY(std::is_sorted(r.rightList.begin(), r.rightList.end()));
            QStringList seqs;
            for (const auto &o : q.optionList)
                seqs << *o.seq;
            // The letters on screen still read A to D from top to bottom; only the contents move
            // between them.
            QCOMPARE(seqs, (QStringList{"A", "B", "C", "D"}));
        }
        delete h;
    }

    void unansweredFirst()
    {
        // Questions 1 and 3 have earlier answers, one in each type group, so the sort has to work
        // across groups and not inside each one.
        RunWorld w;
        QuestionDetailData d = header(2, {question(1, 0, "A"), question(2, 0, "A"), question(3, 1, "A"), question(4, 1, "A")});
        d.sortType = 2;
        EarlierAnswers e;
        e.insert(1, answered(1, 0, {"A"}, true));
        e.insert(3, answered(3, 1, {"B"}, false));
        QPointer<QuestionHandler> h = w.run(d, e);
        QList<qint64> order, recordOrder;
        for (int i = 0; i < 4; ++i) {
            order << *h->questionList()[i].id;
            recordOrder << h->resultList()[i].id;
            QCOMPARE(h->questionList()[i].index, std::optional<int>(i));
        }
        // Unanswered 2 and 4 come first, then answered 1 and 3, with the former order kept inside
        // both halves. The indexes checked above are numbered anew after the sort.
        QCOMPARE(order, (QList<qint64>{2, 4, 1, 3}));
        // The result entries have to move with their questions. If one list were sorted alone, the
        // answer to question 3 would be shown and scored at another question's place.
        QCOMPARE(recordOrder, order);
        QCOMPARE(h->resultList()[3].checked, QStringList{"B"});
        delete h;
    }

    // ---------------------------------------------------------------- paper record at the start

    void paperRecordAtStart_data()
    {
        // A paper record is expected at the start just for a saved practice run whose uuid is not
        // stored yet. The other rows each take away one of those conditions.
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("isZti");
        QTest::addColumn<bool>("isSave");
        QTest::addColumn<bool>("isTemp");
        QTest::addColumn<bool>("preexisting");
        QTest::addColumn<QString>("records");
        QTest::newRow("saved chapter practice") << 2 << false << true << false << false << "add_paper";
        // Reopening a saved run must not write a second record under the same uuid.
        QTest::newRow("reopened run: uuid already stored") << 2 << false << true << false << true << "";
        // Exam runs write nothing when they start; their whole record follows at the hand-in.
        QTest::newRow("past-paper exam") << 4 << true << true << false << false << "";
        QTest::newRow("mock paper") << 17 << true << true << false << false << "";
        QTest::newRow("view-only") << 7 << false << true << true << false << "";
        QTest::newRow("error re-practice, not saved") << 9 << false << false << false << false << "";
    }
    void paperRecordAtStart()
    {
        QFETCH(int, type);
        QFETCH(bool, isZti);
        QFETCH(bool, isSave);
        QFETCH(bool, isTemp);
        QFETCH(bool, preexisting);
        RunWorld w;
        if (preexisting) {
            // Uses the uuid that header() gives the run. The insert itself sends a record to the
            // sink, which is cleared afterwards so that the comparison sees the run's own records.
            awaitTask(PaperDatabase::insert(Json{{"uuid", "run-uuid"}, {"type", 2}, {"category_id", 5}, {"success", 0}, {"error", 0}}));
            w.sink.records.clear();
        }
        // Type -1 marks an introduction, an entry with nothing to answer, which is why the total
        // below is 2 for a list of three.
        QuestionDetailData d = header(type, {question(7, -1, ""), question(1, 0, "A"), question(2, 0, "B")}, isZti);
        d.isSave = isSave;
        d.isTemp = isTemp;
        d.chapterId = 10;
        d.chapterName = QStringLiteral("第一章");
        d.total = 2;
        QPointer<QuestionHandler> h = w.run(d);
        QTEST(w.sink.types(), "records");
        QCOMPARE(h->isExam(), isZti);
        QCOMPARE(h->isRecite(), isTemp);
        if (!w.sink.records.isEmpty()) {
            const Json &p = w.sink.records[0].second;
            QCOMPARE(p.at("question_ids"), Json("[1,2]")); // the introduction is left out
            QCOMPARE(p.at("complete_at"), Json("2024-03-08"));
            QCOMPARE(p.at("chapter_name"), Json("第一章"));
            // An absent key is meant here, not an empty value.
            QVERIFY(!p.contains("last_index") && !p.contains("category_name"));
            QCOMPARE(h->questionList().size(), 3); // but the run keeps it
        }
        delete h;
    }

    void paperStoreFailureUnregisters()
    {
        // addRecord accepts the record and the failure comes at flush, as when the record is taken
        // but cannot be delivered.
        struct FailingSink : RecordSink
        {
            bool addRecord(Json, const QString &) override { return true; }
            QCoro::Task<void> flush() override
            {
                // The co_return after the throw is never reached, but it makes the function a
                // coroutine. The exception is then held in the task and comes out where the task
                // is awaited, not at the call itself.
                throw std::runtime_error("the outbox is gone");
                co_return;
            }
        } failing;
        RunWorld w;
        testsupport::changeProgressContext([&](ProgressContext &c) { c.records = &failing; });
        QPointer<QuestionHandler> h = new QuestionHandler(w.context());
        QVERIFY(awaitTask(initFails(h, header(2, {question(1, 0, "A")}))));
        // A run that failed to start must not stay registered, or it would go on counting as the
        // run in progress.
        QVERIFY(!w.port.runInProgress());
        // The context holds a bare pointer to a local object, so the world's own sink is put back
        // before that object goes.
        testsupport::changeProgressContext([&](ProgressContext &c) { c.records = &w.sink; });
        delete h;
    }

    // ---------------------------------------------------------------- entering and the ticker

    void enter_data()
    {
        QTest::addColumn<int>("questions");
        QTest::addColumn<int>("initIndex");
        QTest::addColumn<bool>("entered");
        QTest::addColumn<QString>("toast");
        QTest::newRow("first question, no toast") << 5 << 0 << true << "";
        // Indexes count from zero and the toast from one: index 4 is announced as question 5.
        // Index 0 gives no toast because nothing was skipped.
        QTest::newRow("fifth question") << 5 << 4 << true << "已自动为您跳转到第5题";
        // Five questions have the indexes 0 to 4, so 5 is the first one out of range.
        QTest::newRow("index past the end refused") << 5 << 5 << false << "";
        QTest::newRow("negative index refused") << 5 << -1 << false << "";
        QTest::newRow("run without questions refused") << 0 << 0 << false << "";
    }
    void enter()
    {
        QFETCH(int, questions);
        QFETCH(int, initIndex);
        QFETCH(bool, entered);
        RunWorld w;
        QList<QuestionListData> qs;
        for (int i = 0; i < questions; ++i)
            qs << question(i + 1, 0, "A");
        QPointer<QuestionHandler> h = w.run(header(2, qs));
        QCOMPARE(h->enterQuestionPage(initIndex), entered);
        // A refused entry leaves the route where the port started, on the chapter page.
        QCOMPARE(w.port.currentRoute(), entered ? QStringLiteral("/question_page") : QStringLiteral("/chapter_page"));
        QTEST(w.port.toasts.isEmpty() ? QString() : w.port.toasts.last(), "toast");
        if (entered) {
            QCOMPARE(h->currentIndex(), initIndex);
            QCOMPARE(w.port.shownRun.data(), h.data());
            QCOMPARE(w.port.shownIndex, initIndex);
            QVERIFY(h->timer() && h->timer()->isActive());
            // A second entry is refused, even with a valid index, so one run cannot get two pages
            // or two tickers.
            QVERIFY(!h->enterQuestionPage(0)); // once per run
            h->handleback();
            QTRY_VERIFY(!h); // nobody holds the run any more
        } else {
            // A run whose page was never entered has no page to leave, so it is let go with
            // discard(). The registration is gone at once, while the object may need a turn of the
            // event loop to be deleted, hence the wait.
            h->discard();
            QVERIFY(!w.port.runInProgress());
            QTRY_VERIFY(!h);
        }
    }

    void tickerKeepsTheFractionAcrossAPause()
    {
        // The clock reads this variable by reference, so assigning to it moves the ticker's time
        // without real waiting. The period is 1000 ms: 400 ms run leave 600, the pause up to 5000
        // costs nothing, and 300 more after the restart leave 300. If the fraction were dropped at
        // a pause, repeated pausing would slow down the count of used time.
        qint64 now = 0;
        RunTicker t;
        t.setClock(testsupport::monotonicClock([&] { return now; }));
        t.start();
        QCOMPARE(t.remainingMs(), 1000);
        now = 400;
        t.pause();
        QCOMPARE(t.remainingMs(), 600);
        now = 5000; // time passes while paused
        QCOMPARE(t.remainingMs(), 600);
        t.start();
        QCOMPARE(t.remainingMs(), 600);
        now = 5300;
        t.pause();
        QCOMPARE(t.remainingMs(), 300);
        // cancel() is final, unlike pause(): a later start() must not bring the ticker back to
        // life for an ended run.
        t.cancel();
        t.start();
        QVERIFY(!t.isActive());
    }

    void tickerCountsUsedSeconds()
    {
        RunWorld w;
        // With a period of 10 ms one counted second passes in 10 ms of real time, so three of them
        // take no noticeable wait. It is set before the run is made and its ticker started.
        w.fakes.environment->setTickerPeriodMs(10);
        QPointer<QuestionHandler> h = w.run(header(2, {question(1, 0, "A")}));
        QVERIFY(h->enterQuestionPage());
        QTRY_VERIFY(h->usedSec() >= 3);
        h->pauseTimer();
        const int paused = h->usedSec();
        QVERIFY(!h->timer()->isActive());
        h->resumeTimer();
        // Counting goes on from the paused value; a restart from zero would have to catch up
        // first.
        QTRY_VERIFY(h->usedSec() > paused);
        h->handleback();
        // Leaving may already have deleted the run or its timer, so both are checked before asking
        // whether the timer still runs.
        QVERIFY(!h || !h->timer() || !h->timer()->isActive());
    }

    // ---------------------------------------------------------------- hand-in

    void dialogTexts_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("isZti");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("practice") << 2 << false
                                  << QStringList{"提交练习", "您还有3道题未作答", "是否提交练习", "提交练习", "继续练习"};
        QTest::newRow("level test") << 26 << false
                                    << QStringList{"提交测验", "您还有3道题未作答", "是否提交测验", "提交测验", "继续测验"};
        QTest::newRow("exam") << 4 << true
                              << QStringList{"确认交卷", "您还有3道题未作答", "是否确认交卷", "立即交卷", "继续答题"};
    }
    void dialogTexts()
    {
        QFETCH(int, type);
        QFETCH(bool, isZti);
        // The texts depend on the header and the number of open questions alone, so no run is
        // needed. The 3 passed here is the number that must show up in the first line.
        const auto t = QuestionHandler::submitDialogTexts(QuestionDetailData(5, isZti, {}, type), 3);
        QTEST((QStringList{t.title, t.firstLine, t.secondLine, t.submitText, t.continueText}), "texts");
    }

    void submitWithoutDialog_data()
    {
        // In these rows the hand-in goes through without asking, either because no question is
        // open or because the run is view-only. What differs is whether the run is scored and
        // where the user ends up.
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("restored"); // of three questions
        QTest::addColumn<int>("answeredNow");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("scored");
        QTest::addColumn<bool>("viewOnly");
        QTest::newRow("all answered now: result page") << 2 << 0 << 3 << "" << "/question_result_page" << true << false;
        // Each question has an answer, but none was given in this run, so there is nothing to
        // score and the user simply goes back.
        QTest::newRow("all restored: plain back") << 2 << 3 << 0 << "" << "/chapter_page" << false << false;
        QTest::newRow("all restored, home entry: replaced by home") << 2 << 3 << 0 << "/" << "/" << false << false;
        // Type 26 is the exception to the row above: it is scored and shows its result page even
        // when all answers were restored.
        QTest::newRow("all restored, level test: result page") << 26 << 3 << 0 << "" << "/question_result_page" << true << false;
        QTest::newRow("answer analysis: back even when answered") << 7 << 0 << 3 << "" << "/chapter_page" << false << true;
        // Two of the three questions are open here, which would bring up the dialog in a practice
        // run. View-only runs skip it.
        QTest::newRow("answer analysis with questions open: back, no dialog") << 7 << 0 << 1 << "" << "/chapter_page" << false << true;
        // A finished set's report is the stored run shown again: leaving it scores nothing and
        // shows no result page of its own (its figures would be the report's, not the run's).
        QTest::newRow("high-frequency report: back") << 16 << 0 << 3 << "" << "/chapter_page" << false << true;
        QTest::newRow("high-frequency report, home entry: home") << 16 << 0 << 3 << "/" << "/" << false << true;
        QTest::newRow("high-frequency report with questions open: back, no dialog") << 16 << 0 << 1 << "" << "/chapter_page" << false << true;
    }
    void submitWithoutDialog()
    {
        QFETCH(int, type);
        QFETCH(bool, viewOnly);
        QFETCH(int, restored);
        QFETCH(int, answeredNow);
        QFETCH(QString, route);
        RunWorld w;
        EarlierAnswers e;
        for (int i = 0; i < restored; ++i)
            e.insert(i + 1, answered(i + 1, 0, {"A"}, true));
        QuestionDetailData d = header(type, {question(1, 0, "A"), question(2, 0, "A"), question(3, 0, "A")});
        d.isTemp = viewOnly;
        QPointer<QuestionHandler> h = w.run(d, e);
        QVERIFY(h->enterQuestionPage());
        // Restored answers take the first places, so the new ones start behind them. The result is
        // written straight into the entry and then announced, which is why no answer record is
        // expected.
        for (int i = restored; i < restored + answeredNow; ++i) {
            h->resultAt(i)->checked = QStringList{"A"};
            h->resultAt(i)->result = true;
            h->notifyAnswerChanged(i);
        }
        awaitTask(h->handleSubmit(route.isEmpty() ? std::nullopt : std::optional<QString>(route)));
        QVERIFY(!w.port.handInOpen());
        QTEST(w.port.currentRoute(), "shown");
        QVERIFY(!w.port.runInProgress());
        QFETCH(bool, scored);
        // A scored run is no longer in progress but is still alive, because the result page shows
        // it.
        if (scored) {
            QVERIFY(h && h->isScored());
            QCOMPARE(w.port.shownRun.data(), h.data());
        } else {
            // A run left unscored is either deleted already or marked as left, depending on
            // whether the event loop has got to it. In both cases the paper record keeps the state
            // it had.
            QTRY_VERIFY(!h || h->endState() == QuestionHandler::EndState::Left);
            QVERIFY(!w.sink.types().contains("edit_paper"));
        }
    }

    void dialogContinueGoesToFirstUnanswered()
    {
        RunWorld w;
        QPointer<QuestionHandler> h = w.run(header(2, {question(1, 0, "A"), question(2, 0, "A"), question(3, 0, "A")}));
        QVERIFY(h->enterQuestionPage(2));
        // Index 2 is answered wrongly on purpose: false is still an answer. That leaves index 1 as
        // the one open question, which gives the count in the dialog and the place to jump to.
        h->resultAt(0)->result = true;
        h->resultAt(2)->result = false;
        int refreshed = 0;
        // The callback belongs to this first call. The second call further down must neither open
        // another dialog nor replace it, which the single refresh at the end confirms.
        awaitTask(h->handleSubmit(std::nullopt, [&] { ++refreshed; }));
        QVERIFY(w.port.handInOpen());
        awaitTask(h->handleSubmit(std::nullopt)); // one dialog at a time
        QCOMPARE(w.port.dialogCount(), 1);
        QCOMPARE(w.port.handInTexts->firstLine, QStringLiteral("您还有1道题未作答"));
        // false stands for the continue button. The jump follows when the waiting coroutine goes
        // on, so the index is polled.
        w.port.answerHandIn(false);
        QTRY_COMPARE(h->currentIndex(), 1);
        QCOMPARE(w.port.toasts.last(), QStringLiteral("已自动跳转至第一道未做题"));
        QCOMPARE(refreshed, 1);
        QVERIFY(!h->isEnded());
        QCOMPARE(w.port.runInProgress(), h.data());
        h->handleback();
    }

    void dialogSubmit_data()
    {
        // Both questions are never answered at once, so the dialog opens in all rows and is
        // answered with submit. The rows then differ in what happens to the paper record written
        // at the start.
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("answerOne");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("records");
        QTest::newRow("one answered: result page") << 2 << true << "" << "/question_result_page" << "add_paper,edit_paper";
        // With no answer at all, a saved practice run would leave an empty entry behind, so its
        // record is deleted and no result page is shown.
        QTest::newRow("nothing answered: record deleted, back") << 2 << false << "" << "/chapter_page" << "add_paper,del_paper";
        QTest::newRow("nothing answered, home entry") << 2 << false << "/feed_back_page" << "/feed_back_page" << "add_paper,del_paper";
        // Types 1, 11 and 16 also go back without a result page, but their record is updated
        // instead of deleted.
        QTest::newRow("nothing answered, daily set keeps its record") << 1 << false << "" << "/chapter_page" << "add_paper,edit_paper";
        QTest::newRow("nothing answered, top errors keep theirs") << 11 << false << "" << "/chapter_page" << "add_paper,edit_paper";
        QTest::newRow("nothing answered, high-frequency set keeps its record") << 16 << false << "" << "/chapter_page" << "add_paper,edit_paper";
    }
    void dialogSubmit()
    {
        QFETCH(int, type);
        QFETCH(bool, answerOne);
        QFETCH(QString, route);
        RunWorld w;
        QPointer<QuestionHandler> h = w.run(header(type, {question(1, 0, "A"), question(2, 0, "A")}));
        QVERIFY(h->enterQuestionPage());
        if (answerOne)
            h->resultAt(1)->result = true;
        awaitTask(h->handleSubmit(route.isEmpty() ? std::nullopt : std::optional<QString>(route)));
        w.port.answerHandIn(true);
        // The end of the run and the last record need not come at the same moment, so the records
        // get a wait of their own below.
        QTRY_VERIFY(!w.port.runInProgress());
        QTEST(w.port.currentRoute(), "shown");
        QFETCH(QString, records);
        QTRY_RECORDS(w.sink, records);
    }

    // Every key of the paper records a run leaves, in order: the saved practice run's record at
    // its start and its changes at the hand-in, and the exam run's whole record at the hand-in.
    void paperRecordKeysInOrder_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("isZti");
        QTest::addColumn<QString>("records");
        QTest::addColumn<QStringList>("startKeys");
        QTest::addColumn<QStringList>("endKeys");
        // The full set of 17 keys. A practice run writes it at the start and sends just eight of
        // them at the hand-in, those that can change plus the uuid to find the record by; an exam
        // run writes the full set once, at the end.
        const QStringList whole{"uuid", "name", "type", "question_ids", "level", "last_score", "score", "total",
                                "success", "error", "used_sec", "paper_name", "paper_id", "chapter_name",
                                "chapter_id", "category_id", "complete_at"};
        QTest::newRow("saved chapter practice") << 2 << false << "add_paper,edit_paper" << whole
                                                << QStringList{"uuid", "last_score", "score", "total", "used_sec",
                                                               "question_ids", "success", "error"};
        QTest::newRow("past-paper exam") << 4 << true << "add_paper" << QStringList{} << whole;
    }
    void paperRecordKeysInOrder()
    {
        QFETCH(int, type);
        QFETCH(bool, isZti);
        QFETCH(QString, records);
        QFETCH(QStringList, startKeys);
        QFETCH(QStringList, endKeys);
        RunWorld w;
        QPointer<QuestionHandler> h = w.run(savedRun(type, isZti));
        QVERIFY(h->enterQuestionPage());
        h->resultAt(0)->result = true;
        // Walks the record in its stored order. Comparing the lists therefore checks the order of
        // the keys as well as their presence.
        const auto keysOf = [](const Json &m) {
            QStringList out;
            for (auto it = m.begin(); it != m.end(); ++it)
                out << QString::fromStdString(it.key());
            return out;
        };
        // An empty list of start keys stands for no record at the start, as in the exam row.
        QCOMPARE(w.sink.records.size(), startKeys.isEmpty() ? 0 : 1);
        if (!startKeys.isEmpty())
            QCOMPARE(keysOf(w.sink.records[0].second), startKeys);
        // Ends the run directly, so the open second question does not bring up the dialog.
        awaitTask(h->endExam());
        QTRY_RECORDS(w.sink, records);
        QCOMPARE(keysOf(w.sink.records.last().second), endKeys);
        if (h)
            delete h.data();
    }

    // The paper records as the sink receives them, text for text: the saved practice run's
    // record at its start and its changes at the hand-in, and the exam run's whole record.
    void paperRecordsAsWritten_data()
    {
        // One right answer of two at 1.0 each gives last_score 1.0, success 1 and error 0; the
        // open question counts as neither. The comparison is by text, so the form of a number
        // matters too: the start record has last_score 0, the later ones 1.0.
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("isZti");
        QTest::addColumn<QStringList>("records");
        QTest::newRow("saved chapter practice")
            << 2 << false
            << QStringList{
                   R"(add_paper {"uuid":"run-uuid","name":"run name","type":2,"question_ids":"[1,2]","level":2,"last_score":0,)"
                   R"("score":2.0,"total":2,"success":0,"error":0,"used_sec":0,"paper_name":"真题卷","paper_id":30,)"
                   R"("chapter_name":"第一章","chapter_id":10,"category_id":5,"complete_at":"2024-03-08"})",
                   R"(edit_paper {"uuid":"run-uuid","last_score":1.0,"score":2.0,"total":2,"used_sec":0,"question_ids":"[1,2]",)"
                   R"("success":1,"error":0})"};
        QTest::newRow("past-paper exam")
            << 4 << true
            << QStringList{
                   R"(add_paper {"uuid":"run-uuid","name":"run name","type":4,"question_ids":"[1,2]","level":2,"last_score":1.0,)"
                   R"("score":2.0,"total":2,"success":1,"error":0,"used_sec":0,"paper_name":"真题卷","paper_id":30,)"
                   R"("chapter_name":"第一章","chapter_id":10,"category_id":5,"complete_at":"2024-03-08"})"};
    }
    void paperRecordsAsWritten()
    {
        QFETCH(int, type);
        QFETCH(bool, isZti);
        QFETCH(QStringList, records);
        RunWorld w;
        // The category and project get names here although the expected texts contain neither. The
        // test would notice if one of them slipped into a record.
        CategoryListData category;
        category.id = 5;
        category.name = QStringLiteral("建筑实务");
        w.fakes.catalogue->categories = {category};
        QuestionDetailData d = savedRun(type, isZti);
        d.projectId = 8;
        d.projectName = QStringLiteral("一级建造师");
        QPointer<QuestionHandler> h = w.run(d);
        QVERIFY(h->enterQuestionPage());
        h->resultAt(0)->result = true;
        awaitTask(h->endExam());
        QTRY_COMPARE(w.sink.records.size(), records.size());
        QStringList written;
        for (const auto &r : w.sink.records)
            written << r.first + " " + QString::fromStdString(r.second.dump());
        QCOMPARE(written, records);
        if (h)
            delete h.data();
    }

    // A run given a sink of its own writes every record there, its paper record included, and
    // nothing through the stores' sink.
    void everyRecordGoesThroughTheRunsSink_data()
    {
        // The practice row has the paper record first, since it is written at the start. In the
        // exam row the answer comes first, because the paper follows at the hand-in.
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("isZti");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QStringList>("records");
        QTest::newRow("saved chapter practice") << 2 << false << true << QStringList{"add_paper", "add_result", "edit_paper"};
        QTest::newRow("nothing answered") << 2 << false << false << QStringList{"add_paper", "del_paper"};
        QTest::newRow("past-paper exam") << 4 << true << true << QStringList{"add_result", "add_paper"};
    }
    void everyRecordGoesThroughTheRunsSink()
    {
        QFETCH(int, type);
        QFETCH(bool, isZti);
        QFETCH(bool, answer);
        QFETCH(QStringList, records);
        RunWorld w;
        // Takes the place of the sink that leads to the stores, while the world's sink stays
        // connected to them. A record sent past the run's own sink would show up there.
        auto own = std::make_shared<KeptRecords>();
        RunContext context = w.context();
        context.records = own;
        QPointer<QuestionHandler> h = new QuestionHandler(context);
        awaitTask(h->initQuestionList(savedRun(type, isZti)));
        QVERIFY(h->enterQuestionPage());
        // Goes through answer() and not straight into the result entry, because this is the way
        // that also writes the add_result record.
        if (answer)
            QVERIFY(h->answer(0, std::nullopt, {QStringList{"A"}, std::nullopt}).taken);
        awaitTask(h->endExam());
        // Waits while the records are on their way to those expected, no longer.
        QTRY_VERIFY_WITH_TIMEOUT(own->types() == records || !w.sink.records.isEmpty()
                                     || records.mid(0, own->types().size()) != own->types(),
                                 5000);
        // Both sides are checked: the run's sink got the full list in order, and the stores' sink
        // got nothing. The message names what arrived at each, since a bare failed comparison
        // would not tell where a record went.
        QVERIFY2(own->types() == records && w.sink.records.isEmpty(),
                 qPrintable("every record of a run goes through the run's own sink; it got " +
                            own->types().join(',') + ", the stores' sink " + w.sink.types()));
        if (h)
            delete h.data();
    }

    void endsExactlyOnce()
    {
        // An exam can reach its end in several ways: hand-in, time running out, a direct end, or
        // going back. Whichever comes first has to win, or the run would be scored and recorded
        // twice.
        RunWorld w;
        QPointer<QuestionHandler> h = w.run(header(4, {question(1, 0, "A"), question(2, 0, "A")}, true));
        QVERIFY(h->enterQuestionPage());
        h->resultAt(0)->result = true;
        // The hand-in dialog is open when the time runs out.
        awaitTask(h->handleSubmit(std::nullopt));
        QVERIFY(w.port.handInOpen());
        // Running out of time closes the open hand-in dialog and puts the time-up notice in its
        // place. The second call finds the run ended and changes nothing.
        h->autoSubmit();
        h->autoSubmit();
        QVERIFY(!w.port.handInOpen());
        QVERIFY(w.port.timeUpOpen);
        QCOMPARE(w.port.dialogCount(), 1);
        // The run is scored as soon as the time is up, without waiting for the notice to be
        // confirmed, and the ticker stops with it.
        QVERIFY(h->isScored());
        QVERIFY(!h->timer()->isActive());
        // Everything else that reaches the end now does nothing.
        awaitTask(h->handleSubmit(std::nullopt));
        awaitTask(h->endExam());
        h->handleback();
        // Not even going back leaves the page now. The route changes when the notice is confirmed,
        // and then leads to the result page.
        QCOMPARE(w.port.currentRoute(), QStringLiteral("/question_page"));
        QCOMPARE(w.port.dialogCount(), 1);
        w.port.confirmTimeUp();
        QCOMPARE(w.port.currentRoute(), QStringLiteral("/question_result_page"));
        QTRY_RECORDS(w.sink, QStringLiteral("add_paper"));
        QCOMPARE(h->outcome().success, 1);
    }

    void leftRunIsNotScored()
    {
        RunWorld w;
        QPointer<QuestionHandler> h = w.run(header(2, {question(1, 0, "A")}));
        QVERIFY(h->enterQuestionPage());
        // With an answer in place, a missing edit_paper below is due to the run being left and not
        // to its being empty.
        h->resultAt(0)->result = true;
        h->handleback(QStringLiteral("/feed_back_page"));
        QCOMPARE(w.port.currentRoute(), QStringLiteral("/feed_back_page"));
        QVERIFY(!w.port.runInProgress());
        if (h) {
            // If the run still exists after being left, a late end must not score it. The single
            // add_paper is the one from the start, neither updated nor deleted.
            awaitTask(h->endExam());
            QVERIFY(!h->isScored());
        }
        QCOMPARE(w.sink.types(), QStringLiteral("add_paper"));
    }

    // ---------------------------------------------------------------- records at the end

    void restoredAnswersDoNotCount()
    {
        // Eight questions of 1.0, the first five restored as right. Of the three answered now,
        // indexes 5 and 6 are right and 7 is wrong, so the run scores 2.0 with 2 right and 1
        // wrong. Counting the restored ones too would give 7.
        RunWorld w;
        QList<QuestionListData> qs;
        EarlierAnswers e;
        for (int i = 1; i <= 8; ++i)
            qs << question(i, 0, "A", {"A", "B"}, 1.0);
        for (int i = 1; i <= 5; ++i)
            e.insert(i, answered(i, 0, {"A"}, true));
        QuestionDetailData d = header(2, qs);
        d.score = 8;
        d.total = 8;
        QPointer<QuestionHandler> h = w.run(d, e);
        QVERIFY(h->enterQuestionPage());
        for (int i = 5; i < 8; ++i)
            h->resultAt(i)->result = i != 7;
        QCOMPARE(h->answeredInRunCount(), 3);
        // Restored and new answers together leave no question open, so no dialog comes up and the
        // run goes straight to its end.
        awaitTask(h->handleSubmit(std::nullopt));
        QTRY_RECORDS(w.sink, QStringLiteral("add_paper,edit_paper"));
        const Json &edit = w.sink.records[1].second;
        QCOMPARE(edit.at("success"), Json(2));
        QCOMPARE(edit.at("error"), Json(1));
        QCOMPARE(edit.at("last_score"), Json(2.0));
        // The ids still cover the whole run, restored questions included, though the figures do
        // not.
        QCOMPARE(edit.at("question_ids"), Json("[1,2,3,4,5,6,7,8]"));
        QCOMPARE(h->lastScore(), 2.0);
    }

    void examRunWritesItsWholeRecord_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("past-paper exam") << PracticeType::PastPaperExam;
        QTest::newRow("mock paper") << PracticeType::MockPaper;
        QTest::newRow("smart paper") << PracticeType::SmartPaper;
    }
    void examRunWritesItsWholeRecord()
    {
        QFETCH(int, type);
        RunWorld w;
        QuestionDetailData d = header(type, {question(1, 0, "A", {"A", "B"}, 2), question(2, 1, "A,B", {"A", "B", "C"}, 4)}, true);
        d.paperId = 77;
        d.paperName = QStringLiteral("2023年真题");
        d.name = QStringLiteral("2023年真题");
        d.score = 6;
        d.total = 2;
        // These two settings give part of the score for an incomplete choice. Choosing A where A,B
        // is right earns 1 of the 4 points, so the run gets 2 + 1 = 3.0, while the question still
        // counts as an error.
        d.choiceType = 1;
        d.choiceScore = 1;
        QPointer<QuestionHandler> h = w.run(d);
        // Nothing is written at the start of an exam run, which is why the record at the end has
        // to hold everything.
        QVERIFY(w.sink.records.isEmpty());
        QVERIFY(h->enterQuestionPage());
        h->resultAt(0)->result = true;
        h->resultAt(1)->checked = QStringList{"A"};
        h->resultAt(1)->result = false;
        awaitTask(h->handleSubmit(std::nullopt));
        QTRY_RECORDS(w.sink, QStringLiteral("add_paper"));
        // Reads the stored row and not the record sent to the sink, so this also shows that the
        // snapshot was brought up to date.
        const Json p = w.snapshotPaper("run-uuid");
        QCOMPARE(p.at("type"), Json(type));
        QCOMPARE(p.at("paper_id"), Json(77));
        QCOMPARE(p.at("category_id"), Json(5));
        QCOMPARE(p.at("name"), Json("2023年真题"));
        QCOMPARE(p.at("last_score"), Json(3.0));
        QCOMPARE(p.at("success"), Json(1));
        QCOMPARE(p.at("error"), Json(1));
        QCOMPARE(p.at("complete_at"), Json("2024-03-08"));
        // The paper's latest exam is found by its paper id.
        const std::optional<Paper> latest = awaitTask(PaperDatabase::getWithPaperId(77, type == PracticeType::PastPaperExam));
        QVERIFY(latest.has_value());
        QCOMPARE(latest->type, type);
        QCOMPARE(latest->lastScore, std::optional<double>(3.0));
        // Mock papers are also listed by type, and the run has to appear there exactly once.
        if (type == PracticeType::MockPaper) {
            const QList<Paper> mocks = awaitTask(PaperDatabase::getWithType(PracticeType::MockPaper));
            QCOMPARE(mocks.size(), 1);
        }
    }

    void dailyTrimming_data()
    {
        QTest::addColumn<int>("right");   // of 5, all answered
        QTest::addColumn<int>("answered");
        QTest::addColumn<QStringList>("tasksLeft"); // chapter ids
        QTest::addColumn<bool>("resumeKept");
        // 4 of 5 is exactly 0.8, and the limit has to be exceeded, so chapter 10 keeps its task.
        // The set is complete all the same, so its resume entry goes.
        QTest::newRow("exactly 0.8 keeps the task") << 4 << 5 << QStringList{"10", "11"} << false;
        // 5 of 5 is above the limit, which removes the task of chapter 10; chapter 11 is not
        // touched.
        QTest::newRow("all right removes the chapter's task") << 5 << 5 << QStringList{"11"} << false;
        // All four answers are right, but one question is open. An incomplete set changes neither
        // the tasks nor the resume entry, so the user can go on with it.
        QTest::newRow("not complete: nothing changes") << 4 << 4 << QStringList{"10", "11"} << true;
    }
    void dailyTrimming()
    {
        QFETCH(int, right);
        QFETCH(int, answered);
        RunWorld w;
        Preferences &prefs = w.prefs;
        // The tasks are kept as a list of JSON strings under a key that ends in the category id, 5
        // here as in the header. One task belongs to the run's chapter and one does not.
        prefs.setStringList("daily_task_list_5", {R"({"chapterId":10,"subIds":[1,2],"sort":1,"parentSort":1})",
                                                  R"({"chapterId":11,"subIds":[],"sort":2,"parentSort":1})"});
        // Of this entry the test checks only whether it is still there afterwards.
        prefs.setInt("daily_5", 1003);
        QList<QuestionListData> qs;
        for (int i = 1; i <= 5; ++i)
            qs << question(i, 0, "A");
        QuestionDetailData d = header(PracticeType::Daily, qs);
        d.chapterId = 10;
        QPointer<QuestionHandler> h = w.run(d);
        // The step is called with the score and with whether all questions are answered, and it
        // does the trimming. It has to be set before the run ends, and the preferences it refers
        // to must outlive the run.
        h->setScoredStep([&prefs](const RunScore &score, bool complete) {
            ChapterBuilders::finishDailySet(prefs, 5, 10, score, complete);
        });
        QVERIFY(h->enterQuestionPage());
        for (int i = 0; i < answered; ++i)
            h->resultAt(i)->result = i < right;
        // Ends without the dialog, so the row with an open question takes the same way as the
        // complete ones. The preferences are read right after the await, so the step has to be
        // done by then.
        awaitTask(h->endExam());
        QStringList left;
        for (const QString &t : prefs.getStringList("daily_task_list_5").value_or(QStringList()))
            left << QString::number(DailyTaskData::fromJson(*json::parse(t)).chapterId);
        QTEST(left, "tasksLeft");
        QTEST(prefs.contains("daily_5"), "resumeKept");
        h->handleback();
    }
};

// A main without a GUI application is enough, since routes, toasts and dialogs are played by the
// fake port. The moc file is included below because the Q_OBJECT class is defined in this source
// and not in a header.
QTEST_GUILESS_MAIN(TestQuestionHandler)
#include "tst_question_handler.moc"
