// The run's answer call without a window: which answers it takes, what it decides about
// moving on, the records it queues and the error-book removal counters of error re-practice.
#include "../question/run_fixture.h"
#include "await_task.h"

#include "practice/run/answer_card.h"
#include "practice/run/practice_type.h"
#include "practice/run/run_environment.h"

#include <QPointer>
#include <QtTest>

namespace {

QuestionGroupData group(int type, QList<QuestionListData> list) { return QuestionGroupData(type, std::move(list)); }

using Next = QuestionHandler::AnswerOutcome::Next;

QString nextName(Next n)
{
    switch (n) {
    case Next::Question: return QStringLiteral("question");
    case Next::Child: return QStringLiteral("child");
    case Next::Stay: break;
    }
    return QStringLiteral("stay");
}

} // namespace

class TstRunAnswering : public QObject
{
    Q_OBJECT
    std::unique_ptr<QuestionTestHome> home;

private slots:
    void init() { home = std::make_unique<QuestionTestHome>(); }
    void cleanup() { home.reset(); }

    // When the run moves on after an answer: exam-style runs always, other runs as the two
    // settings say; a case question's child moves to the next child, the last child stays.
    void advance_data()
    {
        QTest::addColumn<int>("practiceType");
        QTest::addColumn<bool>("exam");
        QTest::addColumn<bool>("successNext");
        QTest::addColumn<bool>("errorNext");
        QTest::addColumn<int>("child"); // -1: the single choice question
        QTest::addColumn<QString>("letter");
        QTest::addColumn<QString>("next");
        QTest::newRow("practice, right, no setting") << 2 << false << false << false << -1 << "A" << "stay";
        QTest::newRow("practice, right, 答对自动下一道题") << 2 << false << true << false << -1 << "A" << "question";
        QTest::newRow("practice, wrong, only 答对") << 2 << false << true << false << -1 << "B" << "stay";
        QTest::newRow("practice, wrong, 答错自动下一道题") << 2 << false << false << true << -1 << "B" << "question";
        QTest::newRow("past-paper exam, no setting") << 4 << true << false << false << -1 << "B" << "question";
        QTest::newRow("smart paper with analysis follows the settings") << 5 << true << false << false << -1 << "A"
                                                                        << "stay";
        QTest::newRow("first child, right") << 2 << false << true << false << 0 << "B" << "child";
        QTest::newRow("last child stays") << 2 << false << true << true << 1 << "B" << "stay";
    }
    void advance()
    {
        QFETCH(int, practiceType);
        QFETCH(bool, exam);
        QFETCH(int, child);
        QFETCH(QString, letter);
        QFETCH(bool, successNext);
        QFETCH(bool, errorNext);
        home->settings.app.successNext = successNext;
        home->settings.app.errorNext = errorNext;
        QuestionDetailData d = header(practiceType, exam);
        d.showAnalysis = practiceType == PracticeType::SmartPaper;
        auto run = home->makeRun(d, {group(QuestionType::Single, {question(1, "A")}),
                               group(QuestionType::Case, {caseQuestion(6, 2)})});
        const int index = child < 0 ? 0 : 1;
        const std::optional<int> sub = child < 0 ? std::nullopt : std::optional<int>(child);
        const auto outcome = run->answer(index, sub, {QStringList{letter}, std::nullopt});
        QVERIFY(outcome.taken);
        QTEST(nextName(outcome.next), "next");
    }

    // Which answers the run refuses; a refused answer changes and records nothing.
    void refusals()
    {
        auto run = home->makeRun(header(2), {group(QuestionType::Single, {question(1, "A")}),
                                       group(QuestionType::Case, {caseQuestion(6, 2)})});
        const QuestionHandler::Answer a{QStringList{"A"}, std::nullopt};
        QVERIFY(!run->answer(0, std::nullopt, {}).taken);        // neither letters nor judgement
        QVERIFY(!run->answer(5, std::nullopt, a).taken);         // no such question
        QVERIFY(!run->answer(1, std::nullopt, a).taken);         // the case question itself
        QVERIFY(!run->answer(1, 2, a).taken);                    // no such child
        QVERIFY(run->answer(0, std::nullopt, a).taken);
        QVERIFY(!run->answer(0, std::nullopt, {QStringList{"B"}, std::nullopt}).taken); // judged, not an exam
        QCOMPARE(*run->resultList().at(0).checked, QStringList{"A"});
        run->setIsRecite(true);
        QVERIFY(!run->answer(1, 0, {QStringList{"B"}, std::nullopt}).taken); // letters in recite mode
        QVERIFY(run->answer(1, 0, {std::nullopt, true}).taken);               // a self-judgement is taken
        run->handleback();
        QVERIFY(!run->answer(1, 1, {std::nullopt, true}).taken);              // the run has ended
        QCOMPARE(home->sink.records.size(), 2); // 1, then child 60 (the case, child 61 open, has none)

        QuestionDetailData viewOnly = header(7);
        viewOnly.isTemp = true;
        auto analysis = home->makeRun(viewOnly, {group(QuestionType::FillIn, {question(2, "")})});
        QVERIFY(!analysis->answer(0, std::nullopt, {std::nullopt, true}).taken); // a view-only run takes none
        QCOMPARE(analysis->resultList().at(0).result, std::nullopt);
    }

    // An exam takes a changed choice again, each time with its own record; the case question
    // follows its children, and its own record is queued once its last child is answered and
    // again each time a changed child turns its judgement.
    void examChangesAndCaseRecords()
    {
        auto run = home->makeRun(header(4, true), {group(QuestionType::Single, {question(1, "A")}),
                                             group(QuestionType::Case, {caseQuestion(6, 2)})});
        QVERIFY(run->answer(0, std::nullopt, {QStringList{"B"}, std::nullopt}).taken);
        const auto changed = run->answer(0, std::nullopt, {QStringList{"A"}, std::nullopt});
        QVERIFY(changed.taken && changed.right);
        QCOMPARE(run->resultList().at(0).result, std::optional<bool>(true));

        auto first = run->answer(1, 0, {QStringList{"B"}, std::nullopt});
        QCOMPARE(first.questionResult, std::nullopt); // child 61 is still open
        QVERIFY(!first.questionChanged);
        QCOMPARE(first.recordsQueued, 1);
        auto second = run->answer(1, 1, {QStringList{"C"}, std::nullopt});
        QCOMPARE(second.questionResult, std::optional<bool>(false));
        QVERIFY(second.questionChanged);
        QCOMPARE(second.recordsQueued, 2);
        auto again = run->answer(1, 1, {QStringList{"D"}, std::nullopt});
        QCOMPARE(again.recordsQueued, 1); // still wrong: the case's record stands
        auto mended = run->answer(1, 1, {QStringList{"B"}, std::nullopt});
        QCOMPARE(mended.questionResult, std::optional<bool>(true));
        QCOMPARE(mended.recordsQueued, 2);
        QCOMPARE(run->judgementAt(1), std::optional<bool>(true));
        // topic:parent:data:result:error
        QStringList seen;
        for (const auto &[kind, props] : home->sink.records)
            seen << QStringLiteral("%1:%2:%3:%4:%5").arg(props["topic_id"].get<qint64>()).arg(props["parent_id"].get<qint64>())
                        .arg(props["data_id"].get<qint64>()).arg(props["result"].get<int>()).arg(props["is_error"].get<int>());
        QCOMPARE(seen, QStringList({"1:0:1001:0:1", "1:0:1001:1:0", "60:6:600:1:0", "61:6:601:0:1", "6:0:1006:0:1",
                                    "61:6:601:0:1", "61:6:601:1:0", "6:0:1006:1:0"}));
    }

    // A case question is judged only once every child is answered: with one child answered
    // right it is neither right on the counter nor green on the card and has no record of its
    // own; handed in so, it is an unanswered question (the dialog counts it, it scores nothing
    // and is neither right nor wrong).
    void caseWithAnOpenChildIsNotAnswered()
    {
        // Handed in, the run is freed once no page holds it: held by a guarded pointer.
        QPointer<QuestionHandler> run = home->makeRun(header(PracticeType::Special),
                                                      {group(QuestionType::Single, {question(1, "A")}),
                                                       group(QuestionType::Case, {caseQuestion(6, 2)})})
                                            .release();
        QObject page;
        QVERIFY(run->enterQuestionPage());
        run->ownedBy(&page);
        QVERIFY(run->answer(0, std::nullopt, {QStringList{"A"}, std::nullopt}).taken);
        const auto half = run->answer(1, 0, {QStringList{"B"}, std::nullopt});
        QVERIFY(half.taken && half.right);
        QCOMPARE(half.questionResult, std::nullopt);
        QCOMPARE(run->counts().right, 1);
        QCOMPARE(run->counts().wrong, 0);
        QCOMPARE(run->counts().unanswered, 1);
        QCOMPARE(AnswerCard::state(false, run->resultList().at(1)), AnswerCard::State::Open);
        QStringList topics;
        for (const auto &[kind, props] : home->sink.records)
            topics << QString::number(props["topic_id"].get<qint64>());
        QCOMPARE(topics, QStringList({"1", "60"}));

        testsupport::awaitTask(run->handleSubmit(std::nullopt));
        QVERIFY(home->port.handInOpen());
        QCOMPARE(home->port.handInTexts->firstLine, QStringLiteral("您还有1道题未作答"));
        home->port.answerHandIn(true);
        QTRY_VERIFY(run && run->isScored());
        QCOMPARE(run->outcome().success, 1);
        QCOMPARE(run->outcome().error, 0);
        QCOMPARE(run->outcome().score, 2.0); // question 1 alone: the right child earns nothing yet
        QCOMPARE(home->sink.records.size(), 2);
    }

    // A case question left with one answered child and taken up again: the child comes back,
    // the case is still not answered (also where an earlier build stored it as right), and the
    // last child judges it; its record goes to the run a stored record belongs to, so the case
    // keeps one record and it reads as the run does.
    void restoredCaseRecordFollowsLaterChildren_data()
    {
        QTest::addColumn<bool>("storedCase"); // the case's own record stored as right
        QTest::addColumn<QString>("letter");
        QTest::addColumn<QStringList>("records"); // uuid:topic:parent:result:error
        QTest::newRow("stored right, wrong child turns it") << true << "C" << QStringList{"run-uuid:61:6:0:1", "earlier-run:6:0:0:1"};
        QTest::newRow("stored right, right child") << true << "B" << QStringList{"run-uuid:61:6:1:0", "earlier-run:6:0:1:0"};
        QTest::newRow("not stored, wrong child") << false << "C" << QStringList{"run-uuid:61:6:0:1", "run-uuid:6:0:0:1"};
        QTest::newRow("not stored, right child") << false << "B" << QStringList{"run-uuid:61:6:1:0", "run-uuid:6:0:1:0"};
    }
    void restoredCaseRecordFollowsLaterChildren()
    {
        QFETCH(bool, storedCase);
        QFETCH(QString, letter);
        EarlierAnswers earlier;
        if (storedCase) {
            QuestionResultData stored(6, QuestionType::Case);
            stored.result = true;
            stored.isHistory = true;
            stored.historyUuid = QStringLiteral("earlier-run");
            earlier.insert(6, stored);
        }
        QuestionResultData child(60, QuestionType::Single);
        child.checked = QStringList{"B"};
        child.result = true;
        child.isHistory = true;
        earlier.insert(600, child);
        auto run = home->makeRun(header(2), {group(QuestionType::Case, {caseQuestion(6, 2)})}, earlier);
        QCOMPARE(run->childResultAt(0, 0)->result, std::optional<bool>(true));
        QCOMPARE(run->judgementAt(0), std::nullopt);
        QCOMPARE(run->counts().unanswered, 1);
        QCOMPARE(AnswerCard::state(false, run->resultList().at(0)), AnswerCard::State::Open);
        QVERIFY(run->answer(0, 1, {QStringList{letter}, std::nullopt}).taken);
        QCOMPARE(run->judgementAt(0), std::optional<bool>(letter == QLatin1String("B")));
        QStringList seen;
        for (const auto &[kind, props] : home->sink.records)
            seen << QStringLiteral("%1:%2:%3:%4:%5").arg(json::q(props["uuid"].get<std::string>()))
                        .arg(props["topic_id"].get<qint64>()).arg(props["parent_id"].get<qint64>())
                        .arg(props["result"].get<int>()).arg(props["is_error"].get<int>());
        QTEST(seen, "records");
    }

    // A run made of fakes only, from the question page to its result: answering, the hand-in
    // dialog's "continue", the hand-in, and every call the run made of its port, in order. The
    // page that shows the run keeps it; once that page is gone the run goes too.
    void answerHandInAndResultThroughThePort()
    {
        auto *page = new QObject;
        QPointer<QuestionHandler> run =
            home->makeRun(header(2), {group(QuestionType::Single, {question(1, "A"), question(2, "B")})}).release();
        QCOMPARE(home->port.runInProgress(), run.data());
        QVERIFY(run->enterQuestionPage(1));
        run->ownedBy(page);
        QVERIFY(run->answer(1, std::nullopt, {QStringList{"B"}, std::nullopt}).taken);

        testsupport::awaitTask(run->handleSubmit(std::nullopt));
        QVERIFY(home->port.handInOpen());
        QCOMPARE(home->port.handInTexts->firstLine, QStringLiteral("您还有1道题未作答"));
        home->port.answerHandIn(false); // "继续练习"
        QTRY_COMPARE(run->currentIndex(), 0);
        QVERIFY(run->answer(0, std::nullopt, {QStringList{"C"}, std::nullopt}).taken);

        testsupport::awaitTask(run->handleSubmit(std::nullopt));
        QTRY_VERIFY(!home->port.runInProgress());
        QVERIFY(run->isScored());
        QCOMPARE(run->outcome().success, 1);
        QCOMPARE(run->outcome().error, 1);
        QCOMPARE(home->port.calls, QStringList({"question 1", "toast 已自动为您跳转到第2题", "hand-in 提交练习",
                                                "toast 已自动跳转至第一道未做题", "result"}));
        QCOMPARE(home->port.currentRoute(), QStringLiteral("/question_result_page"));
        QCOMPARE(home->port.shownRun.data(), run.data());
        QCOMPARE(home->sink.types(), QStringList({"add_result", "add_result"}));

        QCoreApplication::processEvents();
        QVERIFY(run); // the page still shows it
        delete page;
        QTRY_VERIFY(!run);
    }

    // A page handed another run lets go of the one it showed (releasedBy): once no page holds
    // the run and it is no longer in progress, it is freed, though the pages live on.
    void aReleasedRunIsFreed()
    {
        QObject resultPage, indexPage;
        QPointer<QuestionHandler> run =
            home->makeRun(header(2), {group(QuestionType::Single, {question(1, "A")})}).release();
        QVERIFY(run->enterQuestionPage(0));
        run->ownedBy(&resultPage);
        run->ownedBy(&indexPage);
        QVERIFY(run->answer(0, std::nullopt, {QStringList{"A"}, std::nullopt}).taken);
        testsupport::awaitTask(run->handleSubmit(std::nullopt));
        QTRY_VERIFY(!home->port.runInProgress());
        QCOMPARE(home->port.calls.last(), QStringLiteral("result"));

        run->releasedBy(&resultPage);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY2(run, "a run still held by a page was freed");
        run->releasedBy(&indexPage);
        QTRY_VERIFY2(!run, "a run released by the last page that held it was kept alive");
    }

    // A record the sink refuses is not counted as queued (the child's and the case question's
    // own); the answer itself stands, and the last child brings the case's record.
    void refusedRecordsAreNotCountedAsQueued()
    {
        home->sink.refuse = true;
        auto run = home->makeRun(header(2), {group(QuestionType::Case, {caseQuestion(6, 2)})});
        const auto outcome = run->answer(0, 0, {QStringList{"B"}, std::nullopt});
        QVERIFY(outcome.taken && outcome.right);
        QCOMPARE(outcome.recordsQueued, 0);
        QVERIFY(home->sink.records.isEmpty());
        home->sink.refuse = false;
        QCOMPARE(run->answer(0, 1, {QStringList{"B"}, std::nullopt}).recordsQueued, 2);
    }

    // Error re-practice queues no answer record; right answers count towards the removal from
    // the error book, over runs, and the last one queues "del_error".
    void errorReviewRemovalCounter()
    {
        home->settings.app.successRemoveNum = 2;
        QuestionDetailData d = header(PracticeType::ErrorReview);
        d.successRemove = true;
        const QString key = QStringLiteral("error_remove_num_1");
        auto answerOnce = [&](const QString &letter) {
            auto run = home->makeRun(d, {group(QuestionType::Single, {question(1, "A")})});
            run->answer(0, std::nullopt, {QStringList{letter}, std::nullopt});
            return home->prefs.getInt(key);
        };
        QCOMPARE(answerOnce("A"), std::optional<qint64>(1));
        QCOMPARE(answerOnce("B"), std::optional<qint64>(1));
        QVERIFY(home->sink.records.isEmpty());
        QCOMPARE(answerOnce("A"), std::nullopt);
        QCOMPARE(home->sink.types(), QStringList{"del_error"});

        d.successRemove = false;
        QCOMPARE(answerOnce("A"), std::nullopt);
        QCOMPARE(home->sink.records.size(), 1);
    }

    // A case question in the error book leaves it by its own counter, which a run advances once
    // every child is answered right; its children keep counters of their own.
    void errorReviewCaseRemoval()
    {
        home->settings.app.successRemoveNum = 2;
        QuestionDetailData d = header(PracticeType::ErrorReview);
        d.successRemove = true;
        auto practise = [&](const QStringList &letters) {
            auto run = home->makeRun(d, {group(QuestionType::Case, {caseQuestion(6, 2)})});
            for (int k = 0; k < letters.size(); ++k)
                run->answer(0, k, {QStringList{letters[k]}, std::nullopt});
            return home->prefs.getInt(QStringLiteral("error_remove_num_6"));
        };
        QCOMPARE(practise({"B"}), std::nullopt);      // a child left unanswered
        QCOMPARE(practise({"B", "C"}), std::nullopt); // one child wrong
        QCOMPARE(practise({"B", "B"}), std::optional<qint64>(1));
        QCOMPARE(practise({"B", "B"}), std::nullopt);
        QStringList removed;
        for (const auto &[kind, props] : home->sink.records)
            removed << kind + ":" + QString::number(props["topic_id"].get<qint64>());
        QCOMPARE(removed, QStringList({"del_error:60", "del_error:60", "del_error:61", "del_error:6"}));
    }
};

QTEST_GUILESS_MAIN(TstRunAnswering)
#include "tst_run_answering.moc"
