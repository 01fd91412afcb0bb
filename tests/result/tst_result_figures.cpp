// The result page's figures worked out from finished runs held in memory: the summary, the
// answer card, the chapter breakdown and what the analysis runs are given.
#include "run_fixture.h"

#include "practice/result/analysis_run.h"
#include "practice/result/result_answer_card.h"
#include "practice/result/result_breakdown.h"
#include "practice/result/result_summary.h"

#include <QtTest>

using namespace RunFixture;

namespace {

// A chapter as the chapter map gives it.
ChapterData chapter(qint64 id, qint64 parentId, QList<qint64> parentIds, qint64 sort, int questions, int com,
                    QList<qint64> chapterIds, const QString &name = {}, int correct = 0)
{
    ChapterData c(name.isEmpty() ? QStringLiteral("第%1章").arg(id) : name, id, sort);
    c.parentId = parentId;
    c.parentIds = parentIds;
    c.questionCount = questions;
    c.com = com;
    c.correct = correct;
    c.chapterIds = chapterIds;
    return c;
}

// "A 3/16 75% 12" for a row, children in brackets.
QString describe(const ChapterData &c)
{
    const ResultChapterFigures f = ResultChapterFigures::of(c);
    QString s = QStringLiteral("%1 %2/%3 %4% %5").arg(c.name.value_or(QString())).arg(f.correct).arg(f.count)
                    .arg(f.accuracy).arg(f.unanswered);
    if (!c.children.isEmpty()) {
        QStringList kids;
        for (const ChapterData &k : c.children)
            kids << describe(k);
        s += QStringLiteral(" [") + kids.join(QStringLiteral("; ")) + QLatin1Char(']');
    }
    return s;
}

QString describe(const QList<ChapterData> &rows)
{
    QStringList out;
    for (const ChapterData &c : rows)
        out << describe(c);
    return out.join(QStringLiteral(" | "));
}

// Chapter A (id 1) with sub-chapters B (id 2, 10 questions) and C (id 3, 6 questions) and a
// sub-sub-chapter D (id 4, 2 of B's questions) under B; E (id 9) is another top chapter.
// History: answered (com) and right (correct) in B.
ResultBreakdown::ChapterMap chapterMap(int comB = 4, int correctB = 0)
{
    ResultBreakdown::ChapterMap map;
    map.insert(1, chapter(1, 0, {}, 1, 16, comB, {1, 2, 3, 4}, QStringLiteral("A"), correctB));
    map.insert(2, chapter(2, 1, {1}, 2, 10, comB, {2, 4}, QStringLiteral("B"), correctB));
    map.insert(3, chapter(3, 1, {1}, 1, 6, 0, {3}, QStringLiteral("C")));
    map.insert(4, chapter(4, 2, {1, 2}, 1, 2, 0, {4}, QStringLiteral("D")));
    map.insert(9, chapter(9, 0, {}, 500, 30, 0, {9}, QStringLiteral("E")));
    return map;
}

} // namespace

class TstResultFigures : public QObject
{
    Q_OBJECT

private slots:
    void summary_data();
    void summary();
    void usedTime_data();
    void usedTime();

    void answerCardGroupsAndNumbers();
    void answerCardSelection_data();
    void answerCardSelection();
    void answerCardPositionsFollowAnswerOrder();

    void chapterPracticeBreakdown();
    void chapterPracticeAnsweredCountHoldsTheRunsAnswers();
    void chapterPracticeWithoutItsChapter_data();
    void chapterPracticeWithoutItsChapter();
    void answerBreakdown_data();
    void answerBreakdown();
    void rowFigures_data();
    void rowFigures();

    void analysisIdsAndAnswers();
    void analysisOpeningIndex();
};

void TstResultFigures::summary_data()
{
    QTest::addColumn<bool>("isExam");
    QTest::addColumn<int>("practiceType");
    QTest::addColumn<QString>("answers");
    QTest::addColumn<double>("fullScore"); // < 0: none
    QTest::addColumn<double>("score");
    QTest::addColumn<int>("gauge");        // hundredths
    QTest::addColumn<QString>("centre");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QList<int>>("counts"); // answered, right, unanswered, wrong

    QTest::newRow("exam 85 of 100") << true << 4 << "rrw-" << 100.0 << 85.0 << 8500 << "85.0" << "得分"
                                    << QList<int>{3, 2, 1, 1};
    QTest::newRow("exam 75 of 150") << true << 4 << "rw" << 150.0 << 75.0 << 5000 << "75.0" << "得分"
                                    << QList<int>{2, 1, 0, 1};
    QTest::newRow("exam 60, no full score") << true << 17 << "r" << -1.0 << 60.0 << 5000 << "60.0" << "得分"
                                            << QList<int>{1, 1, 0, 0};
    QTest::newRow("exam full score 0 counts as none") << true << 5 << "r" << 0.0 << 30.0 << 2500 << "30.0"
                                                      << "得分" << QList<int>{1, 1, 0, 0};
    QTest::newRow("exam half points") << true << 4 << "rw" << 100.0 << 72.5 << 7250 << "72.5" << "得分"
                                      << QList<int>{2, 1, 0, 1};
    QTest::newRow("exam score above full stops at 100") << true << 4 << "r" << 50.0 << 60.0 << 10000 << "60.0"
                                                        << "得分" << QList<int>{1, 1, 0, 0};
    QTest::newRow("practice 2 of 3 right") << false << 1 << "rwr--" << -1.0 << 0.0 << 6667 << "67%"
                                           << "正确率" << QList<int>{3, 2, 2, 1};
    QTest::newRow("practice nothing answered") << false << 1 << "---" << -1.0 << 0.0 << 0 << "0%" << "正确率"
                                               << QList<int>{0, 0, 3, 0};
    // Restored answers are neither answered in this run nor unanswered.
    QTest::newRow("chapter run, 10 restored and 5 new") << false << 2 << "RRRRRRRRRWrrrww--" << -1.0 << 0.0
                                                        << 6000 << "60%" << "正确率" << QList<int>{5, 3, 2, 2};
    QTest::newRow("practice 55 of 100 is 55%") << false << 1 << QString(55, u'r') + QString(45, u'w') << -1.0
                                               << 0.0 << 5500 << "55%" << "正确率" << QList<int>{100, 55, 0, 45};
    // A case question counts once, judged from its children once all are answered: wrong when
    // one is wrong, right when every one is right, unanswered while any is open.
    QTest::newRow("case questions") << false << 1 << "[rr][rw][r-][--][-w]" << -1.0 << 0.0 << 5000 << "50%"
                                    << "正确率" << QList<int>{2, 1, 3, 1};
}

void TstResultFigures::summary()
{
    QFETCH(bool, isExam);
    QFETCH(int, practiceType);
    QFETCH(QString, answers);
    QFETCH(double, fullScore);
    QFETCH(double, score);

    FinishedRun r = run(answers, practiceType);
    r.isExam = isExam;
    if (fullScore >= 0)
        r.detail.score = fullScore;
    if (isExam)
        r.detail.lastScore = score;
    const ResultSummary s = ResultSummary::of(r);

    QTEST(s.gaugeHundredths, "gauge");
    QTEST(s.centreText, "centre");
    QTEST(s.caption, "caption");
    QTEST((QList<int>{s.answered, s.right, s.unanswered, s.wrong}), "counts");
}

void TstResultFigures::usedTime_data()
{
    QTest::addColumn<int>("usedSec");
    QTest::addColumn<QString>("text");
    QTest::newRow("59 s") << 59 << "总用时:0分59秒";
    QTest::newRow("an hour") << 3600 << "总用时:60分0秒";
    QTest::newRow("125 s") << 125 << "总用时:2分5秒";
    QTest::newRow("nothing") << 0 << "总用时:0分0秒";
}

void TstResultFigures::usedTime()
{
    QFETCH(int, usedSec);
    FinishedRun r = run(QStringLiteral("r"));
    r.usedSec = usedSec;
    QTEST(ResultSummary::of(r).usedText, "text");
}

void TstResultFigures::answerCardGroupsAndNumbers()
{
    // 3 single choice and 2 multiple choice questions, and a true/false one with no data id.
    FinishedRun r = run(QStringLiteral("rw-rwr"), 1, {0, 0, 0, 1, 1, 3});
    r.questionList[5].dataId.reset();
    for (QuestionGroupData &g : r.detail.groups)
        for (QuestionListData &q : g.questionList)
            if (q.id == 105)
                q.dataId.reset();

    const ResultAnswerCard card = ResultAnswerCard::of(r);
    QCOMPARE(card.ids, (QList<qint64>{100, 101, 102, 103, 104, 105}));
    QCOMPARE(card.groups.size(), 3);
    QCOMPARE(card.groups[0].heading, QStringLiteral("单选题（3道）"));
    QCOMPARE(card.groups[1].heading, QStringLiteral("多选题（2道）"));
    QCOMPARE(card.groups[2].heading, QStringLiteral("判断题（1道）"));
    QList<int> numbers;
    QList<int> states;
    for (const ResultCardGroup &g : card.groups)
        for (const ResultCardItem &item : g.items) {
            numbers << item.number;
            states << item.state;
        }
    QCOMPARE(numbers, (QList<int>{1, 2, 3, 4, 5}));
    QCOMPARE(states, (QList<int>{ResultCardItem::Right, ResultCardItem::Wrong, ResultCardItem::Unanswered,
                                 ResultCardItem::Right, ResultCardItem::Wrong}));
    QVERIFY(card.groups[2].items.isEmpty()); // no data id: no item
}

void TstResultFigures::answerCardSelection_data()
{
    QTest::addColumn<int>("practiceType");
    QTest::addColumn<QString>("answers");
    QTest::addColumn<QList<qint64>>("ids");
    QTest::addColumn<QList<int>>("states");

    const int R = ResultCardItem::Right, W = ResultCardItem::Wrong, U = ResultCardItem::Unanswered;
    // Chapter and special practice show only what was answered in this run.
    QTest::newRow("chapter practice") << 2 << "RWr-w" << QList<qint64>{102, 104} << QList<int>{R, W};
    QTest::newRow("special practice") << 8 << "RrW" << QList<qint64>{101} << QList<int>{R};
    QTest::newRow("chapter practice, nothing new") << 2 << "RW--" << QList<qint64>{} << QList<int>{};
    // Every other run shows all its answers, restored ones by their stored result.
    QTest::newRow("daily practice") << 1 << "RWr-" << QList<qint64>{100, 101, 102, 103} << QList<int>{R, W, R, U};
    QTest::newRow("past paper exam") << 4 << "w-" << QList<qint64>{100, 101} << QList<int>{W, U};
}

void TstResultFigures::answerCardSelection()
{
    QFETCH(int, practiceType);
    QFETCH(QString, answers);
    const ResultAnswerCard card = ResultAnswerCard::of(run(answers, practiceType));
    QTEST(card.ids, "ids");
    QList<int> states;
    for (const ResultCardGroup &g : card.groups)
        for (const ResultCardItem &item : g.items)
            states << item.state;
    QTEST(states, "states");
    if (card.ids.isEmpty())
        QVERIFY(card.groups.isEmpty());
}

void TstResultFigures::answerCardPositionsFollowAnswerOrder()
{
    // Unanswered first moved the multiple choice question to the front; the groups keep their
    // order. Items are numbered by group, and point at the question's place in the answers.
    FinishedRun r = run(QStringLiteral("-rw"), 1, {1, 0, 0});
    r.detail.groups = {QuestionGroupData(0, {r.questionList[1], r.questionList[2]}),
                       QuestionGroupData(1, {r.questionList[0]})};
    const ResultAnswerCard card = ResultAnswerCard::of(r);
    QCOMPARE(card.groups.size(), 2);
    const QList<ResultCardItem> items = card.groups[0].items + card.groups[1].items;
    QCOMPARE(items.size(), 3);
    QCOMPARE((QList<int>{items[0].number, items[1].number, items[2].number}), (QList<int>{1, 2, 3}));
    QCOMPARE((QList<int>{items[0].position, items[1].position, items[2].position}), (QList<int>{1, 2, 0}));
    QCOMPARE((QList<qint64>{items[0].questionId, items[1].questionId, items[2].questionId}),
             (QList<qint64>{101, 102, 100}));
}

void TstResultFigures::chapterPracticeBreakdown()
{
    // A run of sub-chapter B: three right and one wrong in this run, two restored answers (one
    // right). The stored history holds these 4 answers and the 2 restored ones, 4 of them right:
    // right and answered are both counted over those 6, as the chapter page counts them.
    FinishedRun r = run(QStringLiteral("rrrwRW"), 2, {}, 2);
    r.detail.chapterId = 2;
    const QList<ChapterData> rows = ResultBreakdown::rows(r, chapterMap(6, 4));
    QCOMPARE(describe(rows), QStringLiteral("A 4/16 67% 10 [C 0/6 0% 6; B 4/10 67% 4 [D 0/2 0% 2]]"));
}

void TstResultFigures::chapterPracticeAnsweredCountHoldsTheRunsAnswers()
{
    // History read before the run's answers reached it: the answered count still covers them,
    // so accuracy stays within 100 %.
    FinishedRun r = run(QStringLiteral("rrrw"), 2, {}, 2);
    r.detail.chapterId = 2;
    QCOMPARE(describe(ResultBreakdown::rows(r, chapterMap(0))),
             QStringLiteral("A 3/16 75% 12 [C 0/6 0% 6; B 3/10 75% 6 [D 0/2 0% 2]]"));
}

void TstResultFigures::chapterPracticeWithoutItsChapter_data()
{
    QTest::addColumn<std::optional<qint64>>("runChapter");
    QTest::addColumn<QString>("rows");
    QTest::newRow("no chapter id") << std::optional<qint64>() << "";
    QTest::newRow("chapter not in the map") << std::optional<qint64>(77) << "";
    QTest::newRow("top chapter itself") << std::optional<qint64>(9) << "E 1/30 100% 29";
    QTest::newRow("sub-sub-chapter") << std::optional<qint64>(4) << "A 1/16 100% 15 [C 0/6 0% 6; B 1/10 100% 9 [D 1/2 100% 1]]";
}

void TstResultFigures::chapterPracticeWithoutItsChapter()
{
    QFETCH(std::optional<qint64>, runChapter);
    FinishedRun r = run(QStringLiteral("r"), 2, {}, runChapter);
    r.detail.chapterId = runChapter;
    ResultBreakdown::ChapterMap map = chapterMap(0);
    map[9].com = 0;
    QTEST(describe(ResultBreakdown::rows(r, map)), "rows");
}

void TstResultFigures::answerBreakdown_data()
{
    QTest::addColumn<int>("practiceType");
    QTest::addColumn<QString>("answers");
    QTest::addColumn<QList<qint64>>("chapters"); // per answer; 0: none
    QTest::addColumn<QString>("rows");

    // 5 restored right and 3 new (2 right), filed under sub-chapters of A.
    const QString eight = QStringLiteral("RRRRRrrw");
    const QList<qint64> inA{2, 2, 3, 3, 4, 2, 3, 4};
    QTest::newRow("daily practice") << 1 << eight << inA << "A 7/8 88% 0";
    QTest::newRow("special practice") << 8 << eight << inA << "A 2/3 67% 0";
    QTest::newRow("smart paper, past-paper questions last") << 5 << "rwrr-" << QList<qint64>{0, 9, 0, 2, 2}
                                                            << "A 1/1 100% 0 | E 0/1 0% 0 | 真题试卷 2/2 100% 0";
    QTest::newRow("chapter the map lacks") << 1 << "rr" << QList<qint64>{55, 2} << "A 1/1 100% 0";
    QTest::newRow("nothing with a result") << 1 << "--" << QList<qint64>{2, 2} << "";
    for (int type : {3, 4, 17, 27})
        QTest::addRow("type %d shows none", type) << type << "rw" << QList<qint64>{2, 0} << "";
}

void TstResultFigures::answerBreakdown()
{
    QFETCH(int, practiceType);
    QFETCH(QString, answers);
    QFETCH(QList<qint64>, chapters);
    FinishedRun r = run(answers, practiceType);
    for (int i = 0; i < r.resultList.size(); ++i)
        if (chapters[i] != 0)
            r.resultList[i].chapterId = chapters[i];
    QTEST(describe(ResultBreakdown::rows(r, chapterMap())), "rows");
}

void TstResultFigures::rowFigures_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("correct");
    QTest::addColumn<int>("done");
    QTest::addColumn<int>("accuracy");
    QTest::addColumn<int>("unanswered");
    QTest::newRow("7 of 8") << 8 << 7 << 8 << 88 << 0;
    QTest::newRow("12.5 rounds up") << 16 << 1 << 8 << 13 << 8;
    QTest::newRow("nothing answered") << 6 << 0 << 0 << 0 << 6;
    QTest::newRow("more right than answered") << 6 << 5 << 4 << 100 << 2;
    QTest::newRow("more answered than questions") << 3 << 1 << 5 << 20 << 0;
}

void TstResultFigures::rowFigures()
{
    QFETCH(int, count);
    QFETCH(int, correct);
    QFETCH(int, done);
    ChapterData c;
    c.questionCount = count;
    c.correct = correct;
    c.com = done;
    const ResultChapterFigures f = ResultChapterFigures::of(c);
    QTEST(f.accuracy, "accuracy");
    QTEST(f.unanswered, "unanswered");
}

void TstResultFigures::analysisIdsAndAnswers()
{
    FinishedRun r = run(QStringLiteral("Rw-[rw]rW"));
    r.resultList[1].checked = QStringList{QStringLiteral("B")};
    r.resultList[1].randMap = QMap<QString, QString>{{"A", "C"}, {"B", "A"}, {"C", "B"}};
    r.resultList[1].rightList = {QStringLiteral("C")};

    QCOMPARE(AnalysisIds::wrongInRun(r), (QList<qint64>{101, 103}));
    QCOMPARE(AnalysisIds::answeredInRun(r), (QList<qint64>{101, 103, 104}));

    const auto answers = AnalysisRun::answersFor(r, {101, 103, 105});
    // Top-level answers by question id, case children by their data id.
    QCOMPARE(answers.keys(), (QList<qint64>{101, 103, 105, 930, 931}));
    const QuestionResultData &wrong = answers.value(101);
    QCOMPARE(wrong.result, std::optional<bool>(false));
    QCOMPARE(wrong.checked, std::optional<QStringList>(QStringList{QStringLiteral("B")}));
    QCOMPARE(wrong.randMap->value(QStringLiteral("A")), QStringLiteral("C"));
    QVERIFY(wrong.rightList.isEmpty()); // the new run works its letters out again
    QCOMPARE(answers.value(930).result, std::optional<bool>(true));
    QCOMPARE(answers.value(931).result, std::optional<bool>(false));
    QVERIFY(answers.value(103).subList.isEmpty());
    QVERIFY(answers.value(105).isHistory);
}

void TstResultFigures::analysisOpeningIndex()
{
    // The new run is ordered by type, so the tapped question is found by its id.
    QList<QuestionListData> ordered;
    for (qint64 id : {3, 9, 7, 5}) {
        QuestionListData q;
        q.id = id;
        ordered.append(q);
    }
    QCOMPARE(AnalysisRun::openingIndex(ordered, 7), 2);
    QCOMPARE(AnalysisRun::openingIndex(ordered, 5), 3);
    QCOMPARE(AnalysisRun::openingIndex(ordered, 42), 0);
    QCOMPARE(AnalysisRun::openingIndex(ordered, std::nullopt), 0);
}

QTEST_GUILESS_MAIN(TstResultFigures)
#include "tst_result_figures.moc"
