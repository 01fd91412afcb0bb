// Scoring of handed-in runs as one table: every question type, partial credit of the three
// choice scorings with and without shuffled letters, case questions judged from their
// children, restored answers, and paper totals; plus the answer-card and star helpers.
#include "practice/run/answer_card.h"
#include "practice/run/practice_type.h"
#include "practice/run/run_scoring.h"
#include "core/ui/basic_theme.h"

#include <QtTest>

namespace {

// Builds one judged record. An empty result stands for an unanswered question. The defaults, score
// 2.0 and id 1, are what most rows below calculate with, so changing them shifts their expected
// totals.
QuestionResultData rec(int type, std::optional<bool> result, QStringList checked, QStringList right,
                       std::optional<double> score = 2.0, qint64 id = 1)
{
    QuestionResultData r(id, type);
    r.result = result;
    r.checked = checked;
    r.rightList = right;
    r.score = score;
    return r;
}

// Wraps child records in a case question. The parent gets no score here, so the points a row
// expects come from its children. Its own result defaults to true, which lets the row with one
// wrong child show that the children decide.
QuestionResultData caseRec(QList<QuestionResultData> children, std::optional<bool> own = true)
{
    QuestionResultData r(50, QuestionType::Case);
    r.result = own;
    r.subList = std::move(children);
    return r;
}

QuestionDetailData header(std::optional<int> choiceType, std::optional<double> choiceScore = std::nullopt,
                          int type = PracticeType::PastPaperExam)
{
    QuestionDetailData d(5, true, QStringLiteral("卷"), type);
    d.choiceType = choiceType;
    d.choiceScore = choiceScore;
    return d;
}

} // namespace

// QTest looks column types up through Qt's meta-type system. The declarations have to stand at
// global scope and before the first addColumn or QFETCH that uses the types.
Q_DECLARE_METATYPE(QList<QuestionResultData>)
Q_DECLARE_METATYPE(QuestionDetailData)

class TestRunScoring : public QObject
{
    Q_OBJECT
private slots:
    // Each row gives the records, the header, then the expected points, right count and wrong
    // count. The closing row adds 1 + 0 + 2 + 1 + 0 + 4 = 8: the partly ticked question earns 2 x
    // 0.5, the unanswered one nothing, the case 2 + 2. Three are right, two wrong, and the open
    // one is in neither count.
    void scoring_data()
    {
        // Values in a row are matched to the columns by position and exact type, so a score has to
        // be written as 2.0: an int would not fit the double column.
        QTest::addColumn<QList<QuestionResultData>>("records");
        QTest::addColumn<QuestionDetailData>("detail");
        QTest::addColumn<double>("score");
        QTest::addColumn<int>("success");
        QTest::addColumn<int>("error");

        const QStringList ab{"A", "B"}, abc{"A", "B", "C"};
        QTest::newRow("single right") << QList{rec(0, true, {"A"}, {"A"})} << header(1) << 2.0 << 1 << 0;
        QTest::newRow("single wrong, no credit") << QList{rec(0, false, {"B"}, {"A"})} << header(1) << 0.0 << 0 << 1;
        QTest::newRow("true/false wrong") << QList{rec(3, false, {"A"}, {"B"})} << header(3) << 0.0 << 0 << 1;
        // The set result alone earns the points here; no letter is ticked.
        QTest::newRow("fill-in right") << QList{rec(4, true, {}, {""}, 1.5)} << header(1) << 1.5 << 1 << 0;
        // A missing score adds no points, yet the question still counts as right.
        QTest::newRow("question-answer right, no score") << QList{rec(5, true, {}, {""}, std::nullopt)} << header(1) << 0.0 << 1 << 0;
        // An unanswered question is left out of both counts, so right plus wrong can be less than
        // the number of questions.
        QTest::newRow("unanswered") << QList{rec(1, std::nullopt, {}, abc)} << header(1) << 0.0 << 0 << 0;
        // Id 0 marks a record that belongs to no question; although its result is right, neither
        // its points nor its count may appear.
        QTest::newRow("record without id skipped") << QList{rec(0, true, {"A"}, {"A"}, 2.0, 0)} << header(1) << 0.0 << 0 << 0;

        // choiceType 1: ticked x choiceScore, capped at score - choiceScore.
        QTest::newRow("type1 two of three") << QList{rec(1, false, ab, abc)} << header(1, 0.5) << 1.0 << 0 << 1;
        // Five ticked x 0.5 would be 2.5, above the question's 2.0; the cap brings it to 2.0 - 0.5
        // = 1.5.
        QTest::newRow("type1 five of six over score")
            << QList{rec(1, false, {"A", "B", "C", "D", "E"}, {"A", "B", "C", "D", "E", "F"})} << header(1, 0.5) << 1.5 << 0 << 1;
        // The boundary: four ticked x 0.5 reaches the full score 2 of a wrong answer: capped too.
        QTest::newRow("type1 reaching the score is capped")
            << QList{rec(1, false, {"A", "B", "C", "D"}, {"A", "B", "C", "D", "E"})} << header(1, 0.5) << 1.5 << 0 << 1;
        QTest::newRow("type1 default choiceScore 0.5") << QList{rec(2, false, {"A"}, abc)} << header(1) << 0.5 << 0 << 1;
        // One letter outside the right list cancels all credit: A alone would have earned 0.5, A
        // with D earns nothing.
        QTest::newRow("type1 a wrong letter ticked") << QList{rec(1, false, {"A", "D"}, abc)} << header(1, 0.5) << 0.0 << 0 << 1;
        QTest::newRow("type1 nothing ticked") << QList{rec(1, false, {}, abc)} << header(1, 0.5) << 0.0 << 0 << 1;
        // choiceType 2: fixed credit for at least two letters.
        QTest::newRow("type2 one letter") << QList{rec(2, false, {"A"}, abc)} << header(2, 0.5) << 0.0 << 0 << 1;
        // The credit does not grow with the letters: the same two ticks earn 1.0 under choiceType
        // 1 but 0.5 here.
        QTest::newRow("type2 two letters") << QList{rec(2, false, ab, abc)} << header(2, 0.5) << 0.5 << 0 << 1;
        // choiceType 3: proportional.
        QTest::newRow("type3 one of three") << QList{rec(1, false, {"B"}, abc)} << header(3) << 2.0 / 3 << 0 << 1;
        // Two of three right letters on a score of 3.0 give 3.0 x 2/3 = 2.0. The question still
        // counts as wrong, as partial credit never turns it into a right one.
        QTest::newRow("type3 two of three") << QList{rec(1, false, ab, abc, 3.0)} << header(3) << 2.0 << 0 << 1;
        QTest::newRow("no choiceType, no credit") << QList{rec(1, false, ab, abc)} << header(std::nullopt) << 0.0 << 0 << 1;
        // Type 0 gets no share even though A is in the right list and choiceType 3 would otherwise
        // give half of 2.0.
        QTest::newRow("single choice never credited") << QList{rec(0, false, {"A"}, {"A", "B"})} << header(3) << 0.0 << 0 << 1;

        // Shuffled: the bank said A,C; shown as C,D. Ticking the shown C is credited, ticking A is not.
        QTest::newRow("shuffled, shown letter credited") << QList{rec(1, false, {"C"}, {"C", "D"})} << header(1, 0.5) << 0.5 << 0 << 1;
        QTest::newRow("shuffled, bank letter not credited") << QList{rec(1, false, {"A"}, {"C", "D"})} << header(1, 0.5) << 0.0 << 0 << 1;

        // Case questions from their children, whatever the case's own record says; a case with
        // an open child is handed in as an unanswered question: nothing, neither right nor wrong.
        QTest::newRow("case all children right")
            << QList{caseRec({rec(0, true, {"A"}, {"A"}, 1.0), rec(0, true, {"B"}, {"B"}, 1.0)})} << header(1) << 2.0 << 1 << 0;
        // The right child's 1.0 is kept, while the case as a whole counts as one wrong question,
        // not as one right and one wrong.
        QTest::newRow("case one child wrong")
            << QList{caseRec({rec(0, true, {"A"}, {"A"}, 1.0), rec(0, false, {"A"}, {"B"}, 1.0)})} << header(1) << 1.0 << 0 << 1;
        // The open child also cancels the point that the right child would have brought.
        QTest::newRow("case one child right, one unanswered")
            << QList{caseRec({rec(0, true, {"A"}, {"A"}, 1.0), rec(0, std::nullopt, {}, {"B"}, 1.0)})} << header(1) << 0.0 << 0 << 0;
        QTest::newRow("case first child wrong, one unanswered, own record set")
            << QList{caseRec({rec(0, false, {"A"}, {"B"}, 1.0), rec(0, std::nullopt, {}, {"B"}, 1.0)}, true)} << header(1) << 0.0 << 0 << 0;
        // Starts as a right answer worth 2.0, so only the changed type can bring the expected
        // result down to zero.
        QuestionResultData intro = rec(0, true, {"A"}, {"A"});
        intro.type = QuestionType::Introduction;
        QTest::newRow("type introduction is no question") << QList{intro} << header(1) << 0.0 << 0 << 0;
        QTest::newRow("case no child answered, own record set")
            << QList{caseRec({rec(0, std::nullopt, {}, {"A"}, 1.0), rec(0, std::nullopt, {}, {"B"}, 1.0)}, true)} << header(1) << 0.0 << 0 << 0;
        // The first child earns 1 x 0.5, below its cap of 1.5, and the second its full 1.0. Credit
        // inside a case therefore follows the same header rule as outside it.
        QTest::newRow("case child with partial credit")
            << QList{caseRec({rec(1, false, {"A"}, ab, 2.0), rec(0, true, {"A"}, {"A"}, 1.0)})} << header(1, 0.5) << 1.5 << 0 << 1;

        // Restored answers: skipped in chapter and special practice only.
        QuestionResultData restored = rec(0, true, {"A"}, {"A"});
        // This record is right and worth 2.0, so each row below shows by its total whether it was
        // counted.
        restored.isHistory = true;
        QTest::newRow("chapter skips restored")
            << QList{restored, rec(0, true, {"A"}, {"A"}), rec(0, false, {"A"}, {"B"})} << header(1, 0.5, PracticeType::Chapter) << 2.0 << 1 << 1;
        QTest::newRow("special skips restored") << QList{restored} << header(1, 0.5, PracticeType::Special) << 0.0 << 0 << 0;
        // The same record and header values as in the row above; the run type alone brings the 2.0
        // back.
        QTest::newRow("daily counts restored") << QList{restored} << header(1, 0.5, PracticeType::Daily) << 2.0 << 1 << 0;

        // A paper: totals over mixed records.
        QTest::newRow("paper totals")
            << QList{rec(0, true, {"A"}, {"A"}, 1.0), rec(0, false, {"B"}, {"A"}, 1.0), rec(1, true, abc, abc, 2.0),
                     rec(1, false, ab, abc, 2.0), rec(3, std::nullopt, {}, {"A"}, 1.0),
                     caseRec({rec(0, true, {"A"}, {"A"}, 2.0), rec(0, true, {"C"}, {"C"}, 2.0)})}
            << header(1, 0.5) << 8.0 << 3 << 2;
    }
    void scoring()
    {
        QFETCH(QList<QuestionResultData>, records);
        QFETCH(QuestionDetailData, detail);
        // The first argument is empty for every row, so the expected numbers rest on the records
        // and the header alone.
        const RunScore s = RunScoring::score({}, records, detail);
        QFETCH(double, score);
        // The tolerance is needed because shares such as 2.0 / 3 have no exact binary form. On
        // failure the message shows the score that was calculated.
        QVERIFY2(qAbs(s.score - score) < 1e-9, qPrintable(QString::number(s.score)));
        QTEST(s.success, "success");
        QTEST(s.error, "error");
    }

    // Type -1 is dropped while types 0 and 6 stay. The ids keep their list order, and the count
    // has to agree with the text: "3,9" goes with 2.
    void questionIdTextLeavesOutIntroductions()
    {
        QList<QuestionListData> qs(3);
        qs[0].id = 7;
        qs[0].type = -1;
        qs[1].id = 3;
        qs[1].type = 0;
        qs[2].id = 9;
        qs[2].type = 6;
        QCOMPARE(RunScoring::questionIdText(qs), QStringLiteral("3,9"));
        QCOMPARE(RunScoring::questionIdCount(qs), 2);
    }

    // Shown analysis takes exam style away from types 5 and 19 but not from type 4. Without the
    // exam flag the answer is no in any case.
    void examStyle_data()
    {
        QTest::addColumn<bool>("isExam");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("showAnalysis");
        QTest::addColumn<bool>("examStyle");
        QTest::newRow("not an exam") << false << 4 << false << false;
        QTest::newRow("past-paper exam") << true << 4 << true << true;
        QTest::newRow("mock paper") << true << 17 << false << true;
        QTest::newRow("smart paper") << true << 5 << false << true;
        QTest::newRow("smart paper with analysis") << true << 5 << true << false;
        QTest::newRow("chapter quiz with analysis") << true << 19 << true << false;
    }
    void examStyle()
    {
        QFETCH(bool, isExam);
        QFETCH(int, type);
        QFETCH(bool, showAnalysis);
        QuestionDetailData d(1, isExam, {}, type);
        d.showAnalysis = showAnalysis;
        QTEST(isExamStyleRun(isExam, d), "examStyle");
    }

    // An exam uses one pair of colours for right and wrong, so the card tells only whether a
    // question was answered. Practice has a pair for each state.
    void answerCard_data()
    {
        QTest::addColumn<bool>("isExam");
        QTest::addColumn<int>("result"); // -1 none, 0 wrong, 1 right
        QTest::addColumn<QColor>("circle");
        QTest::addColumn<QColor>("number");
        QTest::newRow("exam right") << true << 1 << BasicTheme::primaryBgColor() << BasicTheme::primaryColor();
        QTest::newRow("exam wrong looks alike") << true << 0 << BasicTheme::primaryBgColor() << BasicTheme::primaryColor();
        QTest::newRow("exam open") << true << -1 << BasicTheme::basicBgColor() << BasicTheme::basicColor();
        QTest::newRow("practice right") << false << 1 << BasicTheme::successBgColor() << BasicTheme::successColor();
        QTest::newRow("practice wrong") << false << 0 << BasicTheme::errorBgColor() << BasicTheme::errorColor();
        QTest::newRow("practice open") << false << -1 << BasicTheme::basicBgColor() << BasicTheme::basicColor();
    }
    void answerCard()
    {
        QFETCH(bool, isExam);
        QFETCH(int, result);
        QuestionResultData r(1, 0);
        // For -1 the result stays unset, which is the open state; false would mean a wrong answer.
        if (result >= 0)
            r.result = result == 1;
        QuestionListData q;
        // The index counts from zero and the label from one, hence 7 below.
        q.index = 6;
        const AnswerCardLook l = AnswerCard::look(isExam, q, r, std::nullopt, true);
        QTEST(l.circle, "circle");
        QTEST(l.number, "number");
        QVERIFY(l.border);
        QCOMPARE(l.label, 7);
        // A label passed in is shown as it is, without the added one.
        QCOMPARE(AnswerCard::look(isExam, q, r, 7).label, 7);
        QCOMPARE(AnswerCard::look(isExam, QuestionListData{}, r).label, 1);
        QVERIFY(!AnswerCard::look(isExam, q, r).border);
    }

    // Values round up to whole stars and stop at five: 2.3 lights three, 7 lights five, and
    // exactly 1 does not spill into a second.
    void stars_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("lit");
        QTest::newRow("0") << 0.0 << 0;
        QTest::newRow("0.5 lights the first") << 0.5 << 1;
        QTest::newRow("1 only the first") << 1.0 << 1;
        QTest::newRow("2.3") << 2.3 << 3;
        QTest::newRow("3") << 3.0 << 3;
        QTest::newRow("7") << 7.0 << 5;
    }
    void stars()
    {
        QFETCH(double, value);
        QTEST(DifficultyStars::litCount(value), "lit");
        // With no level set the question's value is 1.0; level 2 gives 3.0, one above the level. A
        // paper without a value falls back to 3.0.
        QuestionListData q;
        QCOMPARE(DifficultyStars::questionValue(q), 1.0);
        q.level = 2;
        QCOMPARE(DifficultyStars::questionValue(q), 3.0);
        QCOMPARE(DifficultyStars::paperValue(std::nullopt), 3.0);
    }
};

// A core application is enough, as colours are compared as plain values and no window is opened.
QTEST_GUILESS_MAIN(TestRunScoring)
#include "tst_run_scoring.moc"
