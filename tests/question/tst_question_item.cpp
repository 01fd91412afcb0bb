// The question view's state on real runs: taps in practice, recite and exam-style runs, the
// submit rules, typed answers, the records queued, error-book counters, the automatic advance,
// resume positions and the arrow keys.
#include "app/question/question_item_state.h"
#include "page_home.h"

#include "core/ui/basic_dialog.h"
#include "practice/run/run_environment.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

namespace {

// Drives a QuestionItemState without its page: a View binds the state to a run built by
// PageTestHome, the tests call the state's tap, submit and judge methods, and then compare three
// places. These are the run's result list, the records that reached the home's sink, and the
// preference store. The run owns answers and the current index, and the state follows it, so tests
// move between questions through the run. The state asks for the next question with a signal that
// is merely counted here, so the run stays where it is. Delayed advances need the event loop,
// hence the QTRY macros.
QuestionGroupData group(int type, QList<QuestionListData> list) { return QuestionGroupData(type, std::move(list)); }

// The row of the option whose text is text (options may be re-lettered).
int rowOf(QuestionItemState &s, const QString &text)
{
    const auto &rows = s.options()->rows();
    for (int i = 0; i < rows.size(); ++i)
        if (rows.at(i).text == text)
            return i;
    // No row has this text. Row 0 is a valid answer, so a miss must not come back as 0.
    return -1;
}

// Ties one run to one state and counts the state's signals. The run is declared before the state,
// so the state is destroyed first and never outlives the handler it was given. The signal lambdas
// capture this, so a View must stay at one address; the tests hold it through a unique_ptr.
struct View
{
    std::unique_ptr<QuestionHandler> run;
    std::unique_ptr<QuestionItemState> state;
    Preferences &prefs;
    // Raised once per nextRequested. A move between the children of a case question does not count
    // here.
    int next = 0;
    int changed = 0;

    // prefs: the run's own store, where the view keeps its resume positions too.
    View(std::unique_ptr<QuestionHandler> r, Preferences &runPrefs) : run(std::move(r)), prefs(runPrefs)
    {
        state = std::make_unique<QuestionItemState>(AppContext::standard());
        state->setPreferences(&prefs);
        // Shortens the wait before an automatic advance so the QTRY checks finish quickly. A test
        // that must look at a pending advance without racing it sets the scale back to 1.0.
        state->setDelayScale(0.05);
        // No context object is given, so the connection lasts as long as its sender, the state,
        // which this View owns.
        QObject::connect(state.get(), &QuestionItemState::nextRequested, [this] { ++next; });
        QObject::connect(state.get(), &QuestionItemState::answerCommitted, [this] { ++changed; });
        // Store, delay and connections are set before the run is bound, because binding already
        // has effects: the first question's resume position is stored by the time the constructor
        // ends.
        state->setHandler(run.get());
        // No QML engine creates the state here, so the call that normally follows QML construction
        // is made by hand.
        state->componentComplete();
    }
};

} // namespace

class TstQuestionItem : public QObject
{
    Q_OBJECT
    std::unique_ptr<PageTestHome> home;

    // Builds the run and its View on the current home's preferences. Two views made in one test
    // therefore share a store, which the error-book and resume tests depend on. The returned View
    // must go before cleanup() drops the home; as a local of the test it does.
    std::unique_ptr<View> view(QuestionDetailData d, QList<QuestionGroupData> groups,
                               std::optional<EarlierAnswers> earlier = std::nullopt)
    {
        return std::make_unique<View>(home->makeRun(std::move(d), std::move(groups), std::move(earlier)),
                                      home->context.preferences());
    }
    // Pairs of record type and JSON payload in the order queued. The list belongs to the home, so
    // it grows across all views made within one test.
    const QList<QPair<QString, Json>> &records() const { return home->sink.records; }

private slots:
    // Qt Test runs this before each data row as well as each plain test, so records and stored
    // positions do not carry over from one row to the next.
    void init() { home = std::make_unique<PageTestHome>(); }
    void cleanup() { home.reset(); }

    void singleChoiceTaps_data()
    {
        QTest::addColumn<bool>("exam");
        QTest::addColumn<bool>("recite");
        QTest::addColumn<QStringList>("checked");
        QTest::addColumn<int>("result"); // -1 none, 0 wrong, 1 right
        QTest::addColumn<int>("recordCount");
        // The taps are B, then A, with A right. Here B is committed as wrong and locks the
        // question, so A changes nothing and one record remains.
        QTest::newRow("practice: first tap commits, later taps do nothing") << false << false << QStringList{"B"} << 0 << 1;
        // The second tap replaces the first: checked goes from B to A and the result ends as
        // right, but both commits were queued, giving two records.
        QTest::newRow("exam-style: every tap re-commits") << true << false << QStringList{"A"} << 1 << 2;
        QTest::newRow("recite: options are inert") << false << true << QStringList{} << -1 << 0;
    }
    void singleChoiceTaps()
    {
        QFETCH(bool, exam);
        QFETCH(bool, recite);
        QFETCH(QStringList, checked);
        QFETCH(int, result);
        QFETCH(int, recordCount);
        auto v = view(header(2, exam), {group(QuestionType::Single, {question(1, "A"), question(2, "C")})});
        // Set after the view is bound, so the state has to react to the run's change instead of
        // reading the mode once.
        v->run->setIsRecite(recite);
        v->state->tapOption(1); // B, wrong
        v->state->tapOption(0); // A, right
        const QuestionResultData &r = v->run->resultList().at(0);
        QCOMPARE(r.checked.value_or(QStringList()), checked);
        // Folds the optional result into the data column's coding: no result becomes -1, so an
        // unanswered question differs from a wrong one.
        QCOMPARE(r.result ? int(*r.result) : -1, result);
        QCOMPARE(records().size(), recordCount);
        if (!exam && !recite) {
            // Wrong letter red, the missed right letter green.
            QCOMPARE(v->state->options()->rows().at(1).badge.background, QColor(0xFFFF3741));
            QCOMPARE(v->state->options()->rows().at(0).badge.background, QColor(0xFF36D19D));
            QVERIFY(!v->state->optionsReact());
        }
        if (exam) {
            // The chosen letter is marked without telling whether it was right: A is the right
            // answer, yet its badge is not practice's green, and the replaced B keeps no mark.
            QCOMPARE(v->state->options()->rows().at(0).badge.background, QColor(0xFF1378FF));
            QCOMPARE(v->state->options()->rows().at(1).badge.background, QColor(0xFFF7F7F7));
            QTRY_COMPARE(v->next, 1); // exam-style runs move on; only the last tap's advance remains
            // QTRY_COMPARE stops at the first match, so this check is what rules out a second
            // advance still waiting from the first tap.
            QVERIFY(!v->state->advancePending());
        }
        if (recite)
            QCOMPARE(v->state->options()->rows().at(0).badge.background, QColor(0xFF36D19D));
    }

    // A tap on an option row whose text has a link under the pointer follows the link (a
    // picture opens its viewer) and leaves the option untouched.
    void optionTapUnderALink_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QStringList>("checked");
        QTest::addColumn<bool>("viewerOpen");
        QTest::newRow("no link: the option is answered") << QString() << QStringList{"B"} << false;
        QTest::newRow("picture: the viewer opens") << QStringLiteral("quorvel-image:qrc:/Quorvel/assets/image/logo.png")
                                                   << QStringList{} << true;
        QTest::newRow("other link: nothing answered, no viewer") << QStringLiteral("https://example.com/a")
                                                                 << QStringList{} << false;
    }
    void optionTapUnderALink()
    {
        QFETCH(QString, link);
        QFETCH(QStringList, checked);
        QFETCH(bool, viewerOpen);
        auto v = view(header(2), {group(QuestionType::Single, {question(1, "A")})});
        // Row 1 is B, which is wrong for this question. An empty link makes the call behave as an
        // ordinary option tap.
        v->state->tapOptionAt(1, link);
        QCOMPARE(v->run->resultList().at(0).checked.value_or(QStringList()), checked);
        // Works because the rows hold zero or one letter: one checked letter means one committed
        // answer and one record, none means none.
        QCOMPARE(records().size(), checked.size());
        // The overlay manager is shared by the whole process, so the row after the picture row
        // also depends on the viewer having been closed in between.
        QCOMPARE(OverlayManager::instance()->isOpen(BasicDialog::imageViewTag()), viewerOpen);
    }

    void multipleAndIndefiniteSubmit()
    {
        auto v = view(header(2), {group(QuestionType::Multiple, {question(1, "A,C")}),
                                  group(QuestionType::Indefinite, {question(2, "B,D")})});
        QVERIFY(v->state->showSubmit());
        // For these question types a tap merely ticks the option and stores the letters in the
        // run. The result and the record come with submitChoice().
        v->state->tapOption(0);
        v->state->submitChoice();
        QCOMPARE(OverlayManager::instance()->toastText(), QStringLiteral("至少选择两个答案"));
        QVERIFY(!v->run->resultList().at(0).result);
        QVERIFY(records().isEmpty());
        v->state->tapOption(2);
        // The ticks now run A, C, minus A, plus A. Kept in tap order that would be C,A; the
        // comparison below demands A,C, the form that is also recorded.
        v->state->tapOption(0); // untick
        v->state->tapOption(0); // tick again: list stays sorted
        QCOMPARE(*v->run->resultList().at(0).checked, QStringList({"A", "C"}));
        v->state->submitChoice();
        QCOMPARE(v->run->resultList().at(0).result, std::optional<bool>(true));
        QCOMPARE(records().size(), 1);
        QCOMPARE(records().at(0).second["checked"], "A,C");
        QVERIFY(!v->state->showSubmit()); // answered, not an exam
        v->state->tapOption(1);
        QCOMPARE(*v->run->resultList().at(0).checked, QStringList({"A", "C"})); // locked

        // Moving the run is enough to switch the view, and with nothing ticked the submit is
        // refused with the indefinite type's own minimum of one letter.
        v->run->setCurrentIndex(1);
        v->state->submitChoice();
        QCOMPARE(OverlayManager::instance()->toastText(), QStringLiteral("至少选择一个答案"));
        v->state->tapOption(1);
        v->state->submitChoice();
        // B alone is accepted for the answer B,D but judged wrong: the minimum decides whether a
        // submit is taken, not whether it is right.
        QCOMPARE(v->run->resultList().at(1).result, std::optional<bool>(false));
        QCOMPARE(records().size(), 2);
    }

    void smartPaperWithAnalysisKeepsSubmit()
    {
        QuestionDetailData d = header(5, true);
        d.showAnalysis = true;
        auto v = view(d, {group(QuestionType::Multiple, {question(1, "A,C")})});
        // The run is an exam by its flag, but showing the analysis takes it out of exam style. The
        // two conditions are separate, and the checks below depend on each.
        QVERIFY(!v->state->isExamStyle());
        v->state->tapOption(0);
        v->state->tapOption(2);
        v->state->submitChoice();
        QCOMPARE(v->run->resultList().at(0).result, std::optional<bool>(true));
        QVERIFY(v->state->showSubmit()); // isExam alone keeps the button
        QVERIFY(!v->state->optionsReact());
        // Options are locked but the submit is not, so the stored letters are committed a second
        // time and queue a second record.
        v->state->submitChoice();
        QCOMPARE(records().size(), 2); // the same letters committed again
        QVERIFY(v->state->showAnalysis());
    }

    void shuffledOptionsRecordShownLetters()
    {
        QuestionDetailData d = header(2);
        d.randOption = true;
        // Seeded before the run is built, because the letters have already been shuffled when
        // view() returns. A fixed seed makes the order repeatable.
        home->fakes.environment->seed(4);
        auto v = view(d, {group(QuestionType::Multiple, {question(1, "A,C", 5)})});
        // Taken before the taps and read after them, so it relies on the run updating this entry
        // in place and not replacing its result list.
        const QuestionResultData &r = v->run->resultList().at(0);
        QVERIFY(r.randMap);
        // Tapped by text, since after the shuffle the row of an option no longer follows from its
        // original letter.
        v->state->tapOption(rowOf(*v->state, "选项A"));
        v->state->tapOption(rowOf(*v->state, "选项C"));
        v->state->submitChoice();
        QCOMPARE(r.result, std::optional<bool>(true));
        // randMap leads from the original letter to the one shown. If A were shown as D and C as
        // B, the record would have to read B,D.
        QStringList shown{r.randMap->value("A"), r.randMap->value("C")};
        // The shuffle can reverse the order of the two shown letters, while a submitted answer is
        // recorded sorted.
        std::sort(shown.begin(), shown.end());
        QCOMPARE(records().at(0).second["checked"], shown.join(',').toStdString());
        // The record carries the map as a string holding JSON, so it needs a parse of its own. It
        // covers all five options, not just the ticked ones.
        const Json map = Json::parse(records().at(0).second["rand_map"].get<std::string>());
        QCOMPARE(QString::fromStdString(map["A"].get<std::string>()), r.randMap->value("A"));
        QCOMPARE(map.size(), 5u);
    }

    void typedAnswers()
    {
        auto v = view(header(2), {group(QuestionType::FillIn, {typed(1), typed(2)})});
        QCOMPARE(v->state->answerArea(), QStringLiteral("typed"));
        QVERIFY(v->state->showInput());
        // An empty text is refused with a toast and leaves the input open; the blanks below are
        // stored exactly as typed, untrimmed.
        v->state->submitTyped(QString());
        QCOMPARE(OverlayManager::instance()->toastText(), QStringLiteral("请输入答案"));
        QVERIFY(v->state->showInput());
        v->state->submitTyped(QStringLiteral("  ")); // blanks are an answer
        QVERIFY(!v->state->showInput());
        QCOMPARE(v->state->myAnswer(), QStringLiteral("  "));
        QVERIFY(records().isEmpty()); // storing the text records nothing
        // The self-judgement closes a typed answer: it sets the result and queues the record with
        // the stored text, the result written as 0 or 1.
        v->state->selfJudge(false);
        QCOMPARE(v->run->resultList().at(0).result, std::optional<bool>(false));
        QCOMPARE(records().at(0).second["answer"], "  ");
        QCOMPARE(records().at(0).second["result"], 0);
        QVERIFY(!v->state->showSelfJudge());
        v->state->selfJudge(true); // cannot be changed
        QCOMPARE(records().size(), 1);

        // Judged without typing: right, no answer text, the input stays.
        v->run->setCurrentIndex(1);
        v->state->selfJudge(true);
        QCOMPARE(records().at(1).second["result"], 1);
        // A missing text is recorded as null, not as an empty string.
        QVERIFY(records().at(1).second["answer"].is_null());
        QVERIFY(v->state->showInput());
    }

    void reciteStillTakesTypedAnswers()
    {
        auto v = view(header(2), {group(QuestionType::Multiple, {question(1, "A,C")}),
                                  group(QuestionType::QuestionAnswer, {typed(2)})});
        v->run->setIsRecite(true);
        QVERIFY(!v->state->showSubmit());
        QVERIFY(v->state->showAnalysis());
        v->run->setCurrentIndex(1);
        QVERIFY(v->state->showInput());
        // Recite mode hides the submit for choices and shows the analysis unasked, yet a typed
        // question can still be judged and recorded.
        v->state->selfJudge(true);
        QCOMPARE(records().size(), 1);
    }

    void caseQuestionRecords()
    {
        // Needed for the move from the first child to the second, which is the automatic advance
        // after a right answer.
        SettingProvider::instance().appSetting().successNext = true;
        // Three children whose right option is B. Going right, wrong, right must give three child
        // records and one for the case: four in all.
        auto v = view(header(2), {group(QuestionType::Case, {caseQuestion(6, 3)})});
        QCOMPARE(v->state->currSubIndex(), std::optional<int>(0));
        QVERIFY(v->state->showMaterial());
        QCOMPARE(v->state->childTabs().size(), 3);
        QCOMPARE(v->state->childTabs().at(0).toMap().value("label").toString(), QStringLiteral("1/3"));
        v->state->tapOption(1); // B, right: the child's record; the case, with open children, has none
        QCOMPARE(home->sink.types(), QStringList({"add_result"}));
        // The child is recorded under its own id, with parent_id naming the case question it
        // belongs to.
        QCOMPARE(records().at(0).second["topic_id"], 60);
        QCOMPARE(records().at(0).second["parent_id"], 6);
        QCOMPARE(records().at(0).second["data_id"], 600);
        QCOMPARE(v->run->resultList().at(0).result, std::nullopt);
        QTRY_COMPARE(v->state->currSubIndex(), std::optional<int>(1)); // next child after the delay
        v->state->tapOption(0); // A, wrong: its own record; the case is still open
        QCOMPARE(records().size(), 2);
        QCOMPARE(records().at(1).second["parent_id"], 6);
        QCOMPARE(v->run->resultList().at(0).result, std::nullopt);
        // Goes to the last child by hand, so the check does not depend on whether a wrong answer
        // advances.
        v->state->selectChild(2);
        v->state->tapOption(1); // right, the last child: its own record, then the case's, wrong
        QCOMPARE(records().size(), 4);
        QCOMPARE(records().at(2).second["parent_id"], 6);
        // The case's record follows that of the child which completed it. Its parent_id of 0 sets
        // it apart from the children's records.
        QCOMPARE(records().at(3).second["topic_id"], 6);
        QCOMPARE(records().at(3).second["parent_id"], 0);
        // One wrong child, the second, is enough to make the whole case wrong, although the child
        // answered last was right.
        QCOMPARE(records().at(3).second["result"], 0);
        QCOMPARE(records().at(3).second["is_error"], 1);
        QCOMPARE(v->run->resultList().at(0).result, std::optional<bool>(false));
        QVERIFY(!v->state->advancePending()); // stops at the last child
        QCOMPARE(v->state->currSubIndex(), std::optional<int>(2));
        // The last child was right and successNext is on, yet no move to the next question is
        // requested.
        QCOMPARE(v->next, 0);
    }

    void errorRepracticeCounters()
    {
        SettingProvider::instance().appSetting().successRemoveNum = 3;
        QuestionDetailData d = header(9);
        d.successRemove = true;
        // The counter's key ends in the question's id, here 1.
        const QString key = QStringLiteral("error_remove_num_1");
        // Answers the same question in a fresh run and view on each call, so the count can survive
        // only in the home's store. Returns the counter as it stands after the answer.
        auto answer = [&](int row) {
            auto v = view(d, {group(QuestionType::Single, {question(1, "A")})});
            v->state->tapOption(row);
            return v->prefs.getInt(key);
        };
        QCOMPARE(answer(0), std::optional<qint64>(1));
        QCOMPARE(answer(1), std::optional<qint64>(1)); // wrong leaves it
        QCOMPARE(answer(0), std::optional<qint64>(2));
        // Counting up to two leaves the sink empty; the first record comes with the removal below.
        QVERIFY(records().isEmpty());
        // The count would reach successRemoveNum, 3, so the key is deleted instead of storing 3,
        // and one del_error record is queued.
        QCOMPARE(answer(0), std::nullopt); // third right answer: out of the book, counter gone
        QCOMPARE(home->sink.types(), QStringList({"del_error"}));
        QCOMPARE(records().at(0).second["topic_id"], 1);
    }

    void errorRepracticeCaseStillCountsAnswered()
    {
        // With a single child, the first answer already completes the case. This kind of run
        // queues no ordinary answer records, but the run must still hold the result.
        auto v = view(header(9), {group(QuestionType::Case, {caseQuestion(6, 1)})});
        v->state->tapOption(0); // A, wrong: the case question is answered, and wrong
        QCOMPARE(v->run->resultList().at(0).result, std::optional<bool>(false));
        QCOMPARE(v->run->unansweredCount(), 0);
        QVERIFY(records().isEmpty());
    }

    void automaticAdvance()
    {
        SettingProvider::instance().appSetting().successNext = true;
        auto v = view(header(2), {group(QuestionType::Single, {question(1, "A"), question(2, "A"), question(3, "A")})});
        // Full delay, so the advance pending after the second question's tap cannot fire before
        // the move by hand cancels it.
        v->state->setDelayScale(1.0);
        v->state->tapOption(1); // wrong: errorNext off
        QVERIFY(!v->state->advancePending());
        // A wrong answer is still a commit, even where no advance follows.
        QCOMPARE(v->changed, 1);
        v->run->setCurrentIndex(1);
        v->state->tapOption(0);
        QVERIFY(v->state->advancePending());
        v->run->setCurrentIndex(2); // moving on by hand cancels it
        QVERIFY(!v->state->advancePending());
        // Shortened again before the tap whose advance is meant to fire.
        v->state->setDelayScale(0.05);
        v->state->tapOption(0);
        QTRY_COMPARE(v->next, 1); // on the last question the page starts the hand-in
        QVERIFY(!v->state->advancePending());
    }

    void noAdvanceAfterTheRunEnded()
    {
        SettingProvider::instance().appSetting().successNext = true;
        auto v = view(header(2), {group(QuestionType::Single, {question(1, "A"), question(2, "A")})});
        v->state->tapOption(0);
        // The event loop has not run since the tap, so even the shortened delay cannot have fired
        // yet.
        QVERIFY(v->state->advancePending());
        // Ends the run while the advance is waiting; the state must drop it, or it would ask a
        // finished run for its next question.
        v->run->handleback();
        QVERIFY(!v->state->advancePending());
        QCOMPARE(v->next, 0);
        v->state->tapOption(0);
        QCOMPARE(records().size(), 1);
    }

    void resumePositions()
    {
        auto v = view(header(2), {group(QuestionType::Single, {question(1, "A"), question(2, "A")}),
                                  group(QuestionType::Case, {caseQuestion(6, 2)})});
        // The first question's position is stored on binding, before any move. In this fixture
        // 1001 stands for question 1, 1002 for question 2 and 1006 for the case.
        QCOMPARE(v->prefs.getInt("chapter_42"), std::optional<qint64>(1001));
        v->run->setCurrentIndex(1);
        // One move writes the position under three keys at once, all with the same value.
        for (const char *k : {"chapter_41", "chapter_42", "chapter_43"})
            QCOMPARE(v->prefs.getInt(k), std::optional<qint64>(1002));
        v->run->setCurrentIndex(2);
        QCOMPARE(v->prefs.getInt("chapter_41"), std::optional<qint64>(1006)); // the case question's own
        // Plants a value no question has. If selecting a child stored a position, 1006 would
        // replace the 1.
        v->prefs.setInt("chapter_41", 1);
        v->state->selectChild(1); // moving between children stores nothing
        QCOMPARE(v->prefs.getInt("chapter_41"), std::optional<qint64>(1));

        auto daily = view(header(1), {group(QuestionType::Case, {caseQuestion(6, 2)})});
        QCOMPARE(daily->prefs.getInt("daily_7"), std::optional<qint64>(1006));
        auto exam = view(header(4, true), {group(QuestionType::Single, {question(1, "A")})});
        // An exam run stores no position, not even the one for its first question that the
        // practice run stored on binding.
        QVERIFY(!exam->prefs.contains("zti_30"));
    }

    // A view handed no store of its own keeps its positions in its run's, not the process's.
    void resumePositionsGoToTheRunsStore()
    {
        auto run = home->makeRun(header(2), {group(QuestionType::Single, {question(1, "A"), question(2, "A")})});
        // Built without View, which would hand over a store. Declared after run, so it is
        // destroyed before the handler it uses.
        QuestionItemState state(AppContext::standard());
        state.setHandler(run.get());
        state.componentComplete();
        run->setCurrentIndex(1);
        QCOMPARE(home->prefs.getInt("chapter_42"), std::optional<qint64>(1002));
        // The process-wide store must stay untouched, otherwise positions of separate runs would
        // mix there.
        QVERIFY(!Preferences::shared().contains("chapter_42"));
    }

    void arrowKeys()
    {
        auto v = view(header(2), {group(QuestionType::Single, {question(1, "A"), question(2, "A"), question(3, "A")})});
        QQuickWindow window;
        window.resize(200, 100);
        QQmlEngine engine;
        QQmlComponent c(&engine);
        // A one-line input and the typed answer's multi-line area (a TextEdit underneath).
        c.setData("import QtQuick\nimport QtQuick.Controls\nItem { width: 200; height: 100;"
                  " TextInput { objectName: 'input'; width: 100; height: 20 }"
                  " TextArea { objectName: 'area'; y: 30; width: 100; height: 40 } }",
                  QUrl());
        auto *root = qobject_cast<QQuickItem *>(c.create());
        QVERIFY(root);
        // Sets the visual parent, which does not pass ownership; the test deletes root itself at
        // the end.
        root->setParentItem(window.contentItem());
        v->state->setKeyWindow(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // sendEvent delivers synchronously, so the index can be compared right after a call. No
        // key press is sent: the release alone moves the run.
        auto release = [&](Qt::Key k) {
            QKeyEvent e(QEvent::KeyRelease, k, Qt::NoModifier);
            QCoreApplication::sendEvent(&window, &e);
        };
        release(Qt::Key_Left); // first question: nothing
        QCOMPARE(v->run->currentIndex(), 0);
        // Three releases from index 0 give 1, 2 and 2; the last one has nowhere to go.
        release(Qt::Key_Right);
        release(Qt::Key_Right);
        release(Qt::Key_Right); // last question: nothing
        QCOMPARE(v->run->currentIndex(), 2);
        QCOMPARE(v->state->currQuestion()->id, std::optional<qint64>(3));
        release(Qt::Key_Up);
        QCOMPARE(v->run->currentIndex(), 2);

        for (const char *name : {"input", "area"}) {
            auto *input = root->findChild<QQuickItem *>(name);
            QVERIFY2(input, name);
            input->forceActiveFocus();
            QTRY_VERIFY(input->hasActiveFocus());
            // Starting at index 2, leaked arrows would go to 1, 2 and 1, so the odd number of keys
            // makes a leak visible. A single Left and Right would cancel out.
            release(Qt::Key_Left); // text inputs keep their arrows
            release(Qt::Key_Right);
            release(Qt::Key_Left);
            QCOMPARE(v->run->currentIndex(), 2);
        }
        // Takes the focus out of the text area, after which the same key moves the run again.
        root->forceActiveFocus();
        release(Qt::Key_Left);
        QCOMPARE(v->run->currentIndex(), 1);
        OverlayManager::instance()->showDialog(QStringLiteral("zti_pause_dialog"), QString());
        release(Qt::Key_Left); // not behind an open dialog (the exam pause, a hand-in question)
        QCOMPARE(v->run->currentIndex(), 1);
        // Closes the dialog, so that it cannot be what blocks the next key.
        OverlayManager::instance()->reset();

        // Destroys the state while window and run live on. Index 1 leaves room for a Left, so a
        // filter still at work would show as a move to 0.
        v->state.reset(); // the view gone: the window's keys are not watched any more
        release(Qt::Key_Left);
        QCOMPARE(v->run->currentIndex(), 1);
        delete root;
    }
};

// Supplies main() for the test class. The moc output is included below because a class with
// Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TstQuestionItem)
#include "tst_question_item.moc"
