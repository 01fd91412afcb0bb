// The run's answer call without a window: which answers it takes, what it decides about
// moving on, the records it queues and the error-book removal counters of error re-practice.
#include "../question/run_fixture.h"

#include "practice/run/practice_type.h"
#include "practice/run/run_environment.h"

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
        SettingProvider::instance().appSetting().successNext = successNext;
        SettingProvider::instance().appSetting().errorNext = errorNext;
        QuestionDetailData d = header(practiceType, exam);
        d.showAnalysis = practiceType == PracticeType::SmartPaper;
        auto run = makeRun(d, {group(QuestionType::Single, {question(1, "A")}),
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
        auto run = makeRun(header(2), {group(QuestionType::Single, {question(1, "A")}),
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
        QCOMPARE(home->sink.records.size(), 3);                               // 1, then child 60 and case 6
    }

    // An exam takes a changed choice again, each time with its own record; the case question's
    // own record follows its first answered child only, and the case follows its children.
    void examChangesAndCaseRecords()
    {
        auto run = makeRun(header(4, true), {group(QuestionType::Single, {question(1, "A")}),
                                             group(QuestionType::Case, {caseQuestion(6, 2)})});
        QVERIFY(run->answer(0, std::nullopt, {QStringList{"B"}, std::nullopt}).taken);
        const auto changed = run->answer(0, std::nullopt, {QStringList{"A"}, std::nullopt});
        QVERIFY(changed.taken && changed.right);
        QCOMPARE(run->resultList().at(0).result, std::optional<bool>(true));

        auto first = run->answer(1, 0, {QStringList{"B"}, std::nullopt});
        QCOMPARE(first.questionResult, std::optional<bool>(true));
        QVERIFY(first.questionChanged);
        QCOMPARE(first.recordsQueued, 2);
        auto second = run->answer(1, 1, {QStringList{"C"}, std::nullopt});
        QCOMPARE(second.questionResult, std::optional<bool>(false));
        QVERIFY(second.questionChanged);
        QCOMPARE(second.recordsQueued, 1);
        auto mended = run->answer(1, 1, {QStringList{"B"}, std::nullopt});
        QCOMPARE(mended.questionResult, std::optional<bool>(true));
        QCOMPARE(run->judgementAt(1), std::optional<bool>(true));
        QStringList seen;
        for (const auto &[kind, props] : home->sink.records)
            seen << QStringLiteral("%1:%2:%3").arg(props["topic_id"].get<qint64>()).arg(props["parent_id"].get<qint64>())
                        .arg(props["result"].get<int>());
        QCOMPARE(seen, QStringList({"1:0:0", "1:0:1", "60:6:1", "6:0:1", "61:6:0", "61:6:1"}));
    }

    // Error re-practice queues no answer record; right answers count towards the removal from
    // the error book, over runs, and the last one queues "del_error".
    void errorReviewRemovalCounter()
    {
        SettingProvider::instance().appSetting().successRemoveNum = 2;
        QuestionDetailData d = header(PracticeType::ErrorReview);
        d.successRemove = true;
        const QString key = QStringLiteral("error_remove_num_1");
        auto answerOnce = [&](const QString &letter) {
            auto run = makeRun(d, {group(QuestionType::Single, {question(1, "A")})});
            run->answer(0, std::nullopt, {QStringList{letter}, std::nullopt});
            return Preferences::shared().getInt(key);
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
};

QTEST_GUILESS_MAIN(TstRunAnswering)
#include "tst_run_answering.moc"
