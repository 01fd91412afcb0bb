// One table of answer situations, each answered through the question view on a real run, and
// every view's figures of the same answers: the question page's counters and answer card, the
// hand-in, the stored outcome, the result page's counts, answer card and breakdown, the
// analysis run's page, and the records queued in their order. Every run opens with a type
// introduction ("题型介绍"), which no view may count.
#include "fake_seams.h"
#include "manual_clock.h"
#include "../question/page_home.h"

#include "app/question/question_index_state.h"
#include "app/question/question_item_state.h"
#include "core/nav/navigator.h"
#include "core/ui/basic_theme.h"
#include "practice/result/analysis_run.h"
#include "practice/result/result_answer_card.h"
#include "practice/result/result_breakdown.h"
#include "practice/result/result_summary.h"
#include "practice/run/run_environment.h"

#include <QtTest>

namespace {

QuestionGroupData group(int type, QList<QuestionListData> list) { return QuestionGroupData(type, std::move(list)); }

// The type introduction that opens every run (index 0).
QuestionListData introduction()
{
    QuestionListData q = question(9, QString(), 0);
    q.type = QuestionType::Introduction;
    q.content = QStringLiteral("<p>题型介绍</p>");
    return q;
}

// The question of the situation (index 1), with id 1 (a case question: id 6, children 60..62
// with the answer B).
QuestionListData situationQuestion(int type)
{
    switch (type) {
    case QuestionType::Case:
        return caseQuestion(6, 3);
    case QuestionType::FillIn:
        return typed(1);
    case QuestionType::TrueFalse: {
        QuestionListData q = question(1, QStringLiteral("A"), 2);
        q.type = QuestionType::TrueFalse;
        return q;
    }
    case QuestionType::Multiple:
    case QuestionType::Indefinite:
        return question(1, QStringLiteral("A,C"));
    default:
        return question(1, QStringLiteral("A"));
    }
}

// "r" right, "w" wrong, "-" unanswered: a page card item by its circle colour.
QString cardLetter(const QColor &circle)
{
    if (circle == BasicTheme::successBgColor())
        return QStringLiteral("r");
    if (circle == BasicTheme::errorBgColor())
        return QStringLiteral("w");
    return QStringLiteral("-");
}

QString pageCard(const QuestionIndexState &page)
{
    QString out;
    for (const AnswerCardModel::Item &item : const_cast<QuestionIndexState &>(page).answerCard()->items())
        out += cardLetter(item.colors.background);
    return out;
}

QString pageCounts(const QuestionIndexState &page)
{
    return QStringLiteral("%1/%2/%3/%4")
        .arg(page.answeredCount())
        .arg(page.unansweredCount())
        .arg(page.rightCount())
        .arg(page.wrongCount());
}

// A restored answer written as "r"/"w" (top-level) or "[rw-]" (a case question's children).
EarlierAnswers restoredAnswers(const QString &spec)
{
    EarlierAnswers earlier;
    if (spec.isEmpty())
        return earlier;
    auto result = [](QChar c) -> std::optional<bool> {
        if (c == u'r')
            return true;
        if (c == u'w')
            return false;
        return std::nullopt;
    };
    if (spec.startsWith(u'[')) {
        // The case question's own record as an earlier build stored it: right with its first
        // child, the others open.
        QuestionResultData parent(6, QuestionType::Case);
        parent.result = true;
        parent.isHistory = true;
        earlier.insert(6, parent);
        for (int k = 1; k < spec.size() - 1; ++k) {
            QuestionResultData child(60 + k - 1, QuestionType::Single);
            child.result = result(spec[k]);
            child.checked = QStringList{spec[k] == u'r' ? QStringLiteral("B") : QStringLiteral("A")};
            child.isHistory = true;
            if (child.result)
                earlier.insert(600 + k - 1, child);
        }
        return earlier;
    }
    QuestionResultData r(1, QuestionType::Single);
    r.result = result(spec[0]);
    r.checked = QStringList{spec[0] == u'r' ? QStringLiteral("A") : QStringLiteral("B")};
    r.isHistory = true;
    earlier.insert(1, r);
    return earlier;
}

// Letter taps by the letter shown.
int rowOfLetter(QuestionItemState &s, const QString &letter)
{
    const auto &rows = s.options()->rows();
    for (int i = 0; i < rows.size(); ++i)
        if (rows.at(i).letter == letter)
            return i;
    return -1;
}

} // namespace

class TstAnswerViews : public QObject
{
    Q_OBJECT
    std::unique_ptr<PageTestHome> home;
    // The pages' context: favourites that hold nothing.
    std::shared_ptr<AppContext> context;

private slots:
    void initTestCase()
    {
        auto store = std::make_shared<fakes::Favourites>();
        store->onIds = [](qint64) -> QCoro::Task<QList<qint64>> { co_return QList<qint64>{}; };
        store->onAdd = [](Json) -> QCoro::Task<void> { co_return; };
        store->onRemove = [](qint64) -> QCoro::Task<void> { co_return; };
        context = AppContext::standard();
        context->favourites = store;
    }
    void init()
    {
        home = std::make_unique<PageTestHome>();
        home->fakes.environment->setClock(testsupport::wallClock([] { return QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9)); }));
        Navigator::instance()->clear();
        Navigator::instance()->push(QStringLiteral("/chapter_page"));
        Navigator::instance()->push(QStringLiteral("/question_page"));
    }
    void cleanup()
    {
        home.reset();
        Navigator::instance()->clear();
    }

    void everyViewAgrees_data()
    {
        QTest::addColumn<int>("practiceType");
        QTest::addColumn<int>("type");          // of the situation's question
        QTest::addColumn<QString>("restored");  // its earlier answer
        QTest::addColumn<QStringList>("actions");
        // The question page: answered/unanswered/right/wrong, and its card (introduction first).
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("card");
        // The hand-in: "result" (straight to the result page), "dialog N" ("您还有N道题未作答").
        QTest::addColumn<QString>("handIn");
        // Stored "success"/"error" and the score.
        QTest::addColumn<QString>("stored");
        // The result page: answered/right/unanswered/wrong, its card, its breakdown rows.
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("resultCard");
        QTest::addColumn<QString>("breakdown");
        // "错题解析" ids, and the page counters of the analysis run of "全部解析".
        QTest::addColumn<QString>("wrongIds");
        QTest::addColumn<QString>("analysis");
        // The records queued: topic id:result, in order.
        QTest::addColumn<QString>("records");

        using L = QStringList;
        const int S = QuestionType::Single, M = QuestionType::Multiple, I = QuestionType::Indefinite,
                  J = QuestionType::TrueFalse,
                  F = QuestionType::FillIn, C = QuestionType::Case;
        QTest::newRow("single right")
            << 1 << S << "" << L{"tap A"} << "1/0/1/0" << "-r" << "result" << "1/0/2" << "1/1/0/0" << "r"
            << "真题试卷 1/1" << "" << "1/0/1/0" << "1:1";
        QTest::newRow("single wrong")
            << 1 << S << "" << L{"tap B"} << "1/0/0/1" << "-w" << "result" << "0/1/0" << "1/0/0/1" << "w"
            << "真题试卷 0/1" << "1" << "1/0/0/1" << "1:0";
        QTest::newRow("multiple, every letter")
            << 1 << M << "" << L{"tap A", "tap C", "submit"} << "1/0/1/0" << "-r" << "result" << "1/0/2"
            << "1/1/0/0" << "r" << "真题试卷 1/1" << "" << "1/0/1/0" << "1:1";
        QTest::newRow("indefinite, partial credit")
            << 1 << I << "" << L{"tap A", "submit"} << "1/0/0/1" << "-w" << "result" << "0/1/0.5" << "1/0/0/1"
            << "w" << "真题试卷 0/1" << "1" << "1/0/0/1" << "1:0";
        QTest::newRow("multiple, too few letters handed in")
            << 1 << M << "" << L{"tap A", "tap C", "tap C", "submit"} << "0/1/0/0" << "--" << "dialog 1" << "0/0/0"
            << "0/0/1/0" << "-" << "" << "" << "" << "";
        QTest::newRow("judgement wrong")
            << 1 << J << "" << L{"tap B"} << "1/0/0/1" << "-w" << "result" << "0/1/0" << "1/0/0/1" << "w"
            << "真题试卷 0/1" << "1" << "1/0/0/1" << "1:0";
        QTest::newRow("fill-in, 已掌握")
            << 1 << F << "" << L{"text 答案", "judge 1"} << "1/0/1/0" << "-r" << "result" << "1/0/2" << "1/1/0/0"
            << "r" << "真题试卷 1/1" << "" << "1/0/1/0" << "1:1";
        QTest::newRow("fill-in, 未掌握 without text")
            << 1 << F << "" << L{"judge 0"} << "1/0/0/1" << "-w" << "result" << "0/1/0" << "1/0/0/1" << "w"
            << "真题试卷 0/1" << "1" << "1/0/0/1" << "1:0";
        // A case question is judged once every child is answered; until then it is unanswered
        // everywhere and has no record of its own.
        QTest::newRow("case, two children right, one unanswered")
            << 1 << C << "" << L{"tap B", "child 1", "tap B"} << "0/1/0/0" << "--" << "dialog 1" << "0/0/0"
            << "0/0/1/0" << "-" << "" << "" << "" << "60:1 61:1";
        QTest::newRow("case, every child right")
            << 1 << C << "" << L{"tap B", "child 1", "tap B", "child 2", "tap B"} << "1/0/1/0" << "-r" << "result"
            << "1/0/6" << "1/1/0/0" << "r" << "真题试卷 1/1" << "" << "1/0/1/0" << "60:1 61:1 62:1 6:1";
        QTest::newRow("case, a wrong child among right ones")
            << 1 << C << "" << L{"tap B", "child 1", "tap A", "child 2", "tap B"} << "1/0/0/1" << "-w" << "result"
            << "0/1/4" << "1/0/0/1" << "w" << "真题试卷 0/1" << "6" << "1/0/0/1" << "60:1 61:0 62:1 6:0";
        // The case question's own record follows its judgement, so the stored figures agree.
        QTest::newRow("case, first child wrong, the others open")
            << 1 << C << "" << L{"tap A"} << "0/1/0/0" << "--" << "dialog 1" << "0/0/0" << "0/0/1/0" << "-"
            << "" << "" << "" << "60:0";
        QTest::newRow("case, no child answered")
            << 1 << C << "" << L{} << "0/1/0/0" << "--" << "dialog 1" << "0/0/0" << "0/0/1/0" << "-"
            << "" << "" << "" << "";
        // The introduction takes no answer, even when tried.
        QTest::newRow("introduction tried, question unanswered")
            << 1 << S << "" << L{"intro"} << "0/1/0/0" << "--" << "dialog 1" << "0/0/0" << "0/0/1/0" << "-"
            << "" << "" << "" << "";
        QTest::newRow("high-frequency set, introduction left")
            << 16 << F << "" << L{"judge 1"} << "1/0/1/0" << "-r" << "result" << "1/0/2" << "1/1/0/0" << "r"
            << "真题试卷 1/1" << "" << "1/0/1/0" << "1:1";
        // Restored answers: the page counts them; special practice neither scores nor shows
        // them on the result page.
        QTest::newRow("restored right, special practice")
            << 8 << S << "r" << L{} << "1/0/1/0" << "-r" << "back" << "0/0/0" << "0/0/0/0" << "" << "" << ""
            << "" << "";
        QTest::newRow("restored case with a wrong child, daily")
            << 1 << C << "[rw]" << L{"child 2", "tap B"} << "1/0/0/1" << "-w" << "back" << "0/1/4" << "0/0/0/0"
            << "w" << "真题试卷 0/1" << "" << "" << "62:1 6:0";
    }

    void everyViewAgrees()
    {
        QFETCH(int, practiceType);
        QFETCH(int, type);
        QFETCH(QString, restored);
        QFETCH(QStringList, actions);

        QuestionDetailData d = header(practiceType);
        d.choiceType = 1;
        d.choiceScore = 0.5;
        QuestionListData q = situationQuestion(type);
        auto run = home->makeRun(d, {group(QuestionType::Introduction, {introduction()}), group(type, {q})},
                           restoredAnswers(restored));
        QuestionIndexState page(context);
        page.setHandler(run.get());
        QuestionItemState view(AppContext::standard());
        view.setDelayScale(0);
        view.setHandler(run.get());
        view.componentComplete();
        QCOMPARE(view.answerArea(), QStringLiteral("none")); // the introduction
        QVERIFY(!view.showSelfJudge());
        run->setCurrentIndex(1);

        for (const QString &action : actions) {
            const QString arg = action.section(u' ', 1);
            if (action.startsWith(QLatin1String("tap ")))
                view.tapOption(rowOfLetter(view, arg));
            else if (action == QLatin1String("submit"))
                view.submitChoice();
            else if (action.startsWith(QLatin1String("text ")))
                view.submitTyped(arg);
            else if (action.startsWith(QLatin1String("judge ")))
                view.selfJudge(arg == QLatin1String("1"));
            else if (action.startsWith(QLatin1String("child ")))
                view.selectChild(arg.toInt());
            else if (action == QLatin1String("intro")) {
                run->setCurrentIndex(0);
                view.selfJudge(true);
                view.tapOption(0);
                view.submitTyped(QStringLiteral("x"));
                QVERIFY(!run->answer(0, std::nullopt, {std::nullopt, true}).taken);
                run->setCurrentIndex(1);
            }
        }
        QVERIFY(!run->resultList().at(0).result); // the introduction is never judged

        QTEST(pageCounts(page), "page");
        QTEST(pageCard(page), "card");

        // The hand-in.
        run->handleSubmit(std::nullopt);
        QString handIn;
        if (OverlayManager::instance()->isOpen(QuestionHandler::submitDialogTag)) {
            const int unanswered = run->unansweredCount();
            QCOMPARE(QuestionHandler::submitDialogTexts(run->questionDetail(), unanswered).firstLine,
                     QStringLiteral("您还有%1道题未作答").arg(unanswered));
            handIn = QStringLiteral("dialog %1").arg(unanswered);
            OverlayManager::instance()->closeDialog(QuestionHandler::submitDialogTag, true);
        } else if (Navigator::instance()->currentRoute() == QuestionHandler::resultRoute) {
            handIn = QStringLiteral("result");
        } else {
            handIn = QStringLiteral("back");
        }
        QTEST(handIn, "handIn");
        if (!run->isScored()) {
            // Left without scoring: the figures below are those it would have stored.
            QVERIFY(run->isEnded() || handIn.startsWith(QLatin1String("dialog")));
        }
        const RunScore score = RunScoring::score(run->questionList(), run->resultList(), run->questionDetail());
        QTEST(QStringLiteral("%1/%2/%3").arg(score.success).arg(score.error).arg(score.score), "stored");
        if (run->isScored())
            QCOMPARE(run->lastScore(), score.score);

        // The result page.
        const FinishedRun finished = FinishedRun::of(*run);
        const ResultSummary summary = ResultSummary::of(finished);
        QTEST(QStringLiteral("%1/%2/%3/%4").arg(summary.answered).arg(summary.right).arg(summary.unanswered)
                  .arg(summary.wrong),
              "result");
        QString resultCard;
        for (const ResultCardGroup &g : ResultAnswerCard::of(finished).groups)
            for (const ResultCardItem &item : g.items)
                resultCard += item.state == ResultCardItem::Right ? u'r' : item.state == ResultCardItem::Wrong ? u'w' : u'-';
        QTEST(resultCard, "resultCard");
        QStringList rows;
        for (const ChapterData &c : ResultBreakdown::rows(finished, {}))
            rows << QStringLiteral("%1 %2/%3").arg(c.name.value_or(QString())).arg(c.correct)
                        .arg(c.questionCount);
        QTEST(rows.join(QStringLiteral(" | ")), "breakdown");

        // The analysis runs: "错题解析" ids, and the page of "全部解析".
        QStringList wrongIds;
        for (qint64 id : AnalysisIds::wrongInRun(finished))
            wrongIds << QString::number(id);
        QTEST(wrongIds.join(u' '), "wrongIds");
        const int recordsBefore = int(home->sink.records.size());
        QString analysis;
        const QList<qint64> all = AnalysisIds::answeredInRun(finished);
        if (!all.isEmpty()) {
            QuestionDetailData a = AnalysisRun::header(finished);
            QList<QuestionListData> shown;
            for (const QuestionListData &fresh : {introduction(), situationQuestion(type)})
                if (fresh.id && all.contains(*fresh.id))
                    shown << fresh;
            auto analysisRun = home->makeRun(a, {group(type, shown)}, AnalysisRun::answersFor(finished, all));
            QuestionIndexState analysisPage(context);
            analysisPage.setHandler(analysisRun.get());
            analysis = pageCounts(analysisPage);
            QCOMPARE(pageCard(analysisPage), pageCard(page).mid(1));
        }
        QTEST(analysis, "analysis");
        QCOMPARE(int(home->sink.records.size()), recordsBefore);

        // The records, in the order queued, each with the run's clock.
        QStringList records;
        for (const auto &[kind, props] : home->sink.records) {
            QCOMPARE(kind, QStringLiteral("add_result"));
            QCOMPARE(props["created_at"], "2026-05-06 07:08:09");
            records << QStringLiteral("%1:%2").arg(props["topic_id"].get<qint64>()).arg(props["result"].get<int>());
        }
        QTEST(records.join(u' '), "records");
    }

    // Analysis runs take no answer and write no record: an unanswered typed question offers no
    // "已掌握/未掌握" (a judgement would end the analysis), and options stay inert.
    void viewOnlyRunsWriteNothing()
    {
        QuestionDetailData d = header(7);
        d.isTemp = true;
        auto run = home->makeRun(d, {group(QuestionType::FillIn, {typed(1)}), group(QuestionType::Case, {caseQuestion(6, 2)})});
        QuestionItemState view(AppContext::standard());
        view.setHandler(run.get());
        view.componentComplete();
        QVERIFY(run->isRecite());
        QCOMPARE(view.answerArea(), QStringLiteral("typed"));
        QVERIFY(!view.showSelfJudge());
        view.selfJudge(false);
        QCOMPARE(run->resultList().at(0).result, std::nullopt);
        QVERIFY(!view.advancePending());
        run->setCurrentIndex(1);
        view.tapOption(1);
        QVERIFY(!run->resultList().at(1).result); // options stay inert in recite mode
        QVERIFY(home->sink.records.isEmpty());
    }
};

QTEST_MAIN(TstAnswerViews)
#include "tst_answer_views.moc"
