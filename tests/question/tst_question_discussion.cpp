// The analysis panel's statistics and comments on real runs with the service and the store
// replaced: when the panel shows and loads, the figures, the loading and failure states, late
// replies, the count of answers given after loading, the comment actions, the analysis HTML
// and the shuffle table.
#include "app/question/question_detail.h"
#include "app/question/question_item_state.h"
#include "fake_seams.h"
#include "model_contract.h"
#include "page_home.h"

#include "practice/run/question_handler.h"

#include <QCoro/QCoroSignal>
#include <QAbstractItemModelTester>
#include <QtTest>

namespace {

// Holds replies back until opened.
class Gate : public QObject
{
    Q_OBJECT
public:
    // Read only at the moment a fake call reaches its wait. open() does not clear it, so a test
    // that wants later calls to go straight through must set it back to false itself.
    bool closed = false;
    // Wakes only the coroutines that are already waiting. The signal is not remembered, so a call
    // that starts afterwards while closed is still set waits for another open().
    void open() { emit opened(); }
signals:
    void opened();
};

struct FakeService
{
    int fetches = 0;
    QList<qint64> fetchedIds;
    // The default reply: 10 answers of which 7 are right, and two comments. The second carries
    // user id 77, the id that onUserId reports, so it counts as the user's own; the first, with
    // user id 5, does not.
    Reply reply = Reply::success(Json{{"statistic", {{"com", 10}, {"success", 7}}},
                                      {"commentList", Json::array({Json{{"id", 1}, {"nickname", "张三"},
                                                                        {"message", "<b>粗体</b>"},
                                                                        {"created_at", "2026-12-01 08:00:00"},
                                                                        {"userId", 5}},
                                                                   Json{{"id", 2}, {"nickname", "我"},
                                                                        {"message", "我自己的"},
                                                                        {"created_at", "2026-12-01 09:00:00"},
                                                                        {"userId", 77}}})}});
    bool throwOnFetch = false;
    // The user's own counts, answers first and right answers second: {2, 1} means two answers and
    // one of them wrong. Left unset, the fake reports no counts at all.
    std::optional<AnswerCount> own;
    Gate gate;
    int submits = 0;
    QStringList submitted;
    // Unset means that the service refuses the comment; a value is the stored comment as the
    // service returns it.
    std::optional<CommentListData> submitAnswer;
    int removes = 0;
    bool removeAnswer = true;
    bool confirmAnswer = true;
    // Separate from gate, so a test can hold back a submit or a removal while the loading of the
    // panel runs through.
    Gate actionGate;

    // The closures keep a plain pointer to this object, which therefore has to outlive whatever
    // can still call them. cleanup() keeps to that by releasing the item before the fake.
    std::shared_ptr<fakes::Discussion> services()
    {
        auto s = std::make_shared<fakes::Discussion>();
        s->onFetchDetail = [this](qint64 dataId) -> QCoro::Task<Reply> {
            // Counted before the wait, so a test sees a request that is still under way.
            ++fetches;
            fetchedIds << dataId;
            if (gate.closed)
                co_await qCoro(&gate, &Gate::opened);
            // Thrown inside the coroutine after the gate, so the exception reaches the caller
            // where it awaits the task, not where it makes the call.
            if (throwOnFetch)
                throw std::runtime_error("broken");
            // Taken after the wait: a test may replace the reply while requests are held back, and
            // the waiting ones then return the new one.
            Reply copy = reply; // a copy per request
            co_return copy;
        };
        // Has no gate, so the own counts are ready at once even while the service's reply is held
        // back.
        s->onOwnCounts = [this](qint64) -> QCoro::Task<std::optional<AnswerCount>> {
            std::optional<AnswerCount> copy = own;
            co_return copy;
        };
        // The text is taken by value, so it lives in the coroutine's frame and outlasts the
        // caller's string across the wait.
        s->onSubmit = [this](QString text, qint64) -> QCoro::Task<std::optional<CommentListData>> {
            ++submits;
            submitted << text;
            if (actionGate.closed)
                co_await qCoro(&actionGate, &Gate::opened);
            std::optional<CommentListData> copy = submitAnswer;
            co_return copy;
        };
        s->onRemove = [this](qint64) -> QCoro::Task<bool> {
            ++removes;
            if (actionGate.closed)
                co_await qCoro(&actionGate, &Gate::opened);
            co_return removeAnswer;
        };
        // Stands for the confirmation dialog: false is the user cancelling.
        s->onConfirmDelete = [this]() -> QCoro::Task<bool> { co_return confirmAnswer; };
        s->onUserId = [] { return std::optional<qint64>(77); };
        return s;
    }
};

QuestionGroupData group(int type, QList<QuestionListData> list) { return QuestionGroupData(type, std::move(list)); }

// One group of n single-choice questions numbered from 1, each with A as the right answer. The
// tests see their data ids as 1001, 1002 and so on.
QList<QuestionGroupData> singles(int n)
{
    QList<QuestionListData> list;
    for (int i = 1; i <= n; ++i)
        list << question(i, QStringLiteral("A"));
    return {group(QuestionType::Single, list)};
}

// The row of the option with this text.
int rowOf(QuestionItemState &s, const QString &text)
{
    const auto &rows = s.options()->rows();
    for (int i = 0; i < rows.size(); ++i)
        if (rows.at(i).text == text)
            return i;
    // No option carries the text. With equal texts the loop above would have returned the first
    // one.
    return -1;
}

// The order that the expected lists in the tests follow: own answers, own wrong answers,
// everybody's answers, error rate.
QStringList figures(QuestionDiscussion *d) { return {d->selfAnswers(), d->selfWrong(), d->allAnswers(), d->errorRate()}; }

} // namespace

class TstQuestionDiscussion : public QObject
{
    Q_OBJECT
    std::unique_ptr<PageTestHome> home;
    std::unique_ptr<FakeService> fake;
    std::unique_ptr<QuestionHandler> run;
    std::unique_ptr<QuestionItemState> item;
    std::unique_ptr<Preferences> prefs;

    // Builds the run and the item on top of the current fake and returns the item, still owned by
    // the fixture. Fields of the fake that matter during opening must be set before this call; the
    // others can be changed later.
    QuestionItemState *open(QuestionDetailData d, QList<QuestionGroupData> groups)
    {
        run = home->makeRun(std::move(d), std::move(groups));
        prefs = std::make_unique<Preferences>(home->dir.filePath(QStringLiteral("p.json")));
        auto context = AppContext::standard();
        context->discussion = fake->services();
        item = std::make_unique<QuestionItemState>(context);
        item->setPreferences(prefs.get());
        item->setDelayScale(100);
        // The item gets a bare pointer; the fixture keeps owning the run, so the run must not be
        // released before the item.
        item->setHandler(run.get());
        // No QML engine creates the item here, so the call an engine makes once the properties are
        // set is made by hand, after the preferences and the run are in place.
        item->componentComplete();
        return item.get();
    }
    QuestionDiscussion *discussion() { return item->discussion(); }

private slots:
    // Qt Test calls this before every test function and again for each data row, so no counter,
    // gate or stored answer carries over from one row to the next.
    void init()
    {
        home = std::make_unique<PageTestHome>();
        fake = std::make_unique<FakeService>();
    }
    void cleanup()
    {
        // Released from the user to the used: the item points to the run, the fake's closures
        // point to the fake, and home provides the directory for the files.
        item.reset();
        run.reset();
        fake.reset();
        home.reset();
    }

    void panelAndRequestByMode_data()
    {
        QTest::addColumn<int>("practiceType");
        QTest::addColumn<bool>("exam");
        QTest::addColumn<bool>("showAnalysisSetting");
        QTest::addColumn<QString>("action"); // "none", "tap", "recite", "typed"
        QTest::addColumn<bool>("typedQuestion");
        QTest::addColumn<bool>("panel");
        QTest::newRow("practice before answering") << 2 << false << false << "none" << false << false;
        QTest::newRow("practice after the first answer") << 2 << false << false << "tap" << false << true;
        QTest::newRow("recite before any answer") << 2 << false << false << "recite" << false << true;
        QTest::newRow("past-paper exam, answered") << 4 << true << false << "tap" << false << false;
        QTest::newRow("smart paper exam, typed answer stored") << 5 << true << false << "typed" << true << true;
        QTest::newRow("smart paper exam, choice answered") << 5 << true << false << "tap" << false << false;
        // Differs from the row above only in the setting, which shows that the setting alone opens
        // the panel for a choice question in this exam.
        QTest::newRow("smart paper with analysis, choice answered") << 5 << true << true << "tap" << false << true;
    }
    void panelAndRequestByMode()
    {
        QFETCH(int, practiceType);
        QFETCH(bool, exam);
        QFETCH(bool, showAnalysisSetting);
        QFETCH(QString, action);
        QFETCH(bool, typedQuestion);
        QFETCH(bool, panel);
        QuestionDetailData d = header(practiceType, exam);
        // Set only when asked for; otherwise the value that header() gives is left as it is.
        if (showAnalysisSetting)
            d.showAnalysis = true;
        QList<QuestionGroupData> groups =
            typedQuestion ? QList<QuestionGroupData>{group(QuestionType::FillIn, {typed(1)})} : singles(2);
        QuestionItemState *s = open(d, groups);
        // Opening alone must neither show the panel nor send a request. Without this check a
        // request sent too early could pass for the one the action should cause.
        QVERIFY(!s->showAnalysis());
        QCOMPARE(fake->fetches, 0);
        // Found by text and not by a fixed row number, so the same option is tapped wherever it
        // stands. B is a wrong answer here, as singles() makes A the right one.
        if (action == QLatin1String("tap"))
            s->tapOption(rowOf(*s, QStringLiteral("选项B")));
        else if (action == QLatin1String("recite"))
            run->setIsRecite(true);
        else if (action == QLatin1String("typed"))
            s->submitTyped(QStringLiteral("我的答案"));
        // Panel and request go together. Both are checked without running the event loop, so they
        // have to follow within the action itself.
        QCOMPARE(s->showAnalysis(), panel);
        QCOMPARE(fake->fetches, panel ? 1 : 0);
        if (panel)
            QCOMPARE(fake->fetchedIds, QList<qint64>{1001}); // the data id
        // Recite mode asks for every question shown.
        if (action == QLatin1String("recite")) {
            run->setCurrentIndex(1);
            QCOMPARE(fake->fetchedIds, (QList<qint64>{1001, 1002}));
        }
    }

    void statistics_data()
    {
        QTest::addColumn<Json>("statistic");
        QTest::addColumn<std::optional<AnswerCount>>("own");
        QTest::addColumn<QStringList>("expected");
        // The own counts are added to the service's: 10 + 2 = 12 answers and 7 + 1 = 8 right ones,
        // which leaves 4 wrong of 12, or 33.33%.
        QTest::newRow("service 10/7, own 2/1") << Json{{"com", 10}, {"success", 7}} << std::optional(AnswerCount{2, 1})
                                                << QStringList{"2次", "1次", "12次", "33.33%"};
        QTest::newRow("figures as texts") << Json{{"com", "10"}, {"success", "7"}} << std::optional(AnswerCount{2, 1})
                                          << QStringList{"2次", "1次", "12次", "33.33%"};
        // With no answers at all the rate is 0%, so the zero total must not be divided by.
        QTest::newRow("never answered by anyone") << Json{{"com", 0}, {"success", 0}} << std::optional<AnswerCount>()
                                                  << QStringList{"0次", "0次", "0次", "0%"};
        // Both service figures drop to 0 and only the own counts remain: 4 answers, 3 right, 1
        // wrong of 4, or 25%.
        QTest::newRow("unreadable figures count 0") << Json{{"com", "many"}, {"success", nullptr}}
                                                    << std::optional(AnswerCount{4, 3}) << QStringList{"4次", "1次", "4次", "25%"};
        // A null value is the sign for the test body to leave the key out of the reply altogether.
        QTest::newRow("no statistic map") << Json() << std::optional<AnswerCount>() << QStringList{"0次", "0次", "0次", "0%"};
        // Figures the service cannot mean: more right answers than answers, counts below 0.
        QTest::newRow("success above com: 0%") << Json{{"com", 5}, {"success", 9}} << std::optional<AnswerCount>()
                                               << QStringList{"0次", "0次", "5次", "0%"};
        // 4 answers with -3 right would leave 7 wrong of 4, or 175%; the rate stops at 100%.
        QTest::newRow("success below 0: 100%") << Json{{"com", 4}, {"success", -3}} << std::optional<AnswerCount>()
                                               << QStringList{"0次", "0次", "4次", "100%"};
        QTest::newRow("com below 0") << Json{{"com", -5}, {"success", 0}} << std::optional<AnswerCount>()
                                     << QStringList{"0次", "0次", "0次", "0%"};
    }
    void statistics()
    {
        QFETCH(Json, statistic);
        QFETCH(std::optional<AnswerCount>, own);
        QFETCH(QStringList, expected);
        Json data = Json::object();
        if (!statistic.is_null())
            data["statistic"] = statistic;
        fake->reply = Reply::success(data);
        fake->own = own;
        QuestionItemState *s = open(header(2), singles(1));
        // Recite mode loads the panel without an answer being given, so no answer from this run
        // mixes into the figures under test.
        run->setIsRecite(true);
        QCOMPARE(figures(s->discussion()), expected);
        QVERIFY(s->discussion()->empty());
    }

    void answersAfterLoadingAdvanceTheFigures()
    {
        // Recite mode loads before any answer; the self-judgement of a typed question then counts.
        fake->own = AnswerCount{2, 1};
        QuestionItemState *s = open(header(2), {group(QuestionType::FillIn, {typed(1), typed(2)})});
        run->setIsRecite(true);
        QCOMPARE(figures(discussion()), (QStringList{"2次", "1次", "12次", "33.33%"}));
        // Judged right after the figures are in: own answers 2 to 3 with still 1 wrong, the total
        // 12 to 13, right ones 8 to 9. That leaves 4 wrong of 13, or 30.77%.
        s->selfJudge(true);
        QCOMPARE(figures(discussion()), (QStringList{"3次", "1次", "13次", "30.77%"}));
        // A question answered before its figures arrived gets no addition.
        fake->gate.closed = true;
        run->setCurrentIndex(1);
        // Judged wrong while the reply for question 2 is held back. Had it been added, the figures
        // would read 3 answers, 2 wrong, 13 in total.
        s->selfJudge(false);
        fake->gate.open();
        QTRY_COMPARE(figures(discussion()), (QStringList{"2次", "1次", "12次", "33.33%"}));
    }

    void loadingThenLoaded()
    {
        fake->gate.closed = true;
        QuestionItemState *s = open(header(2), singles(2));
        s->tapOption(0);
        QVERIFY(discussion()->loading());
        // While loading, the panel shows zeros and not blank texts.
        QCOMPARE(figures(discussion()), (QStringList{"0次", "0次", "0次", "0%"}));
        // Rebuilds while loading ask nothing more.
        run->setIsRecite(true);
        run->setIsRecite(false);
        QCOMPARE(fake->fetches, 1);
        fake->gate.open();
        // The held-back coroutine resumes through a signal, so the result is waited for with the
        // event loop running.
        QTRY_VERIFY(!discussion()->loading());
        // 10 and not 11: the tap came before the figures arrived and is not added to them.
        QCOMPARE(discussion()->allAnswers(), QStringLiteral("10次"));
        const auto &rows = discussion()->comments()->rows();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).message, QStringLiteral("<b>粗体</b>")); // stays text for the view
        QVERIFY(!rows.at(0).own);
        QVERIFY(rows.at(1).own);
        // Leaving and coming back shows what was loaded, without a new request.
        run->setCurrentIndex(1);
        run->setCurrentIndex(0);
        QCOMPARE(fake->fetches, 1);
        QCOMPARE(discussion()->comments()->rows().size(), 2);
    }

    void failuresShowZerosAndNoComments_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<bool>("throws");
        QTest::newRow("code not 0") << Reply::failure(1, QStringLiteral("题目不存在")) << false;
        QTest::newRow("data null") << Reply::success(nullptr) << false;
        QTest::newRow("transport failure") << Reply::failure(-2, QString()) << false;
        QTest::newRow("exception") << Reply::success(Json::object()) << true;
        // One broken part must not take the other with it: the comments are dropped but the 3
        // answers still show. With no success figure 0 count as right, which makes 3 wrong of 3,
        // or 100%.
        QTest::newRow("comment list not a list") << Reply::success(Json{{"commentList", "x"}, {"statistic", {{"com", 3}}}})
                                                 << false;
    }
    void failuresShowZerosAndNoComments()
    {
        QFETCH(Reply, reply);
        QFETCH(bool, throws);
        fake->reply = reply;
        fake->throwOnFetch = throws;
        // Own counts of zero add nothing, so the figures come from the reply alone.
        fake->own = AnswerCount{0, 0};
        QuestionItemState *s = open(header(2), singles(2));
        s->tapOption(0);
        QVERIFY(!discussion()->loading());
        QVERIFY(discussion()->empty());
        // The one row whose figures are not all zero is picked by its name, so this text must stay
        // the same as the row name in the data function.
        const bool listNotList = QByteArray(QTest::currentDataTag()) == "comment list not a list";
        QCOMPARE(discussion()->allAnswers(), listNotList ? QStringLiteral("3次") : QStringLiteral("0次"));
        QCOMPARE(discussion()->errorRate(), listNotList ? QStringLiteral("100%") : QStringLiteral("0%"));
        run->setCurrentIndex(1);
        run->setCurrentIndex(0);
        QCOMPARE(fake->fetches, 1); // no retry in this run
    }

    void longMessagesAreCut_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("cut");
        // QString counts UTF-16 units and this character takes one, so the string is exactly 300
        // long, the longest that is still shown whole.
        const QString chars300(300, QChar(0x8bc4));
        QTest::newRow("short: whole") << QStringLiteral("同意") << QStringLiteral("同意");
        QTest::newRow("300 characters: whole") << chars300 << chars300;
        QTest::newRow("301 characters: cut after 300") << chars300 + QStringLiteral("x") << chars300 + QStringLiteral("…");
        // Nine lines have eight breaks. The text ends before the eighth one, so eight lines stay
        // and the ellipsis follows the last of them directly.
        QTest::newRow("nine lines: cut before the eighth break")
            << QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n9") << QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8…");
        // A character outside the basic plane is never split.
        QTest::newRow("emoji at the cut") << QString(299, QChar('a')) + QStringLiteral("😀b")
                                          << QString(299, QChar('a')) + QStringLiteral("…");
    }
    void longMessagesAreCut()
    {
        QFETCH(QString, message);
        QFETCH(QString, cut);
        QCOMPARE(CommentListModel::cutMessage(message), cut);
    }

    void expandedRowsSurviveARefresh()
    {
        CommentListModel m;
        // Stays attached for the whole test and reports a breach of the model rules, such as wrong
        // insert or reset signals, as a test failure.
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        CommentListModel::Row longRow{1, "a", {}, QString(400, QChar('x')), {}, {}, false};
        CommentListModel::Row shortRow{2, "b", {}, QStringLiteral("短"), {}, {}, false};
        m.setRows({longRow, shortRow});
        QVERIFY(m.data(m.index(0), CommentListModel::CutRole).toBool());
        QVERIFY(!m.data(m.index(1), CommentListModel::CutRole).toBool());
        QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
        // The short message is shown whole either way, so not even a change signal may come.
        m.toggleExpanded(1); // nothing to expand
        QCOMPARE(changed.count(), 0);
        m.toggleExpanded(0);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(m.data(m.index(0), CommentListModel::MessageRole).toString().size(), 400);
        // A new comment on top: the expanded one keeps its state at its new row.
        CommentListModel::Row newRow{3, "c", {}, QStringLiteral("新"), {}, {}, true};
        // The long comment moves from row 0 to row 1. Its expanded state has to follow the comment
        // and not stay with the row number, where the new comment now stands.
        m.setRows({newRow, longRow, shortRow});
        QVERIFY(m.data(m.index(1), CommentListModel::ExpandedRole).toBool());
        m.toggleExpanded(1);
        // Collapsed again: 300 characters and the ellipsis.
        QCOMPARE(m.data(m.index(1), CommentListModel::MessageRole).toString().size(), 301);
    }

    void commentsThatCannotBeReadAreLeftOut()
    {
        // Only the second entry is dropped, since its id is not a number. The first lacks a
        // nickname and a province and gets the default texts; the third lacks a time and is kept
        // with an invalid one.
        Json list = Json::array({Json{{"id", 1}, {"created_at", "2026-12-01 08:00:00"}},
                                 Json{{"id", "x"}, {"created_at", "2026-12-01 08:00:00"}},
                                 Json{{"id", 3}, {"message", "无时间"}}});
        const QList<CommentListData> c = QuestionDetail::comments(Json{{"commentList", list}});
        QCOMPARE(c.size(), 2);
        QCOMPARE(c.at(0).nickname, QStringLiteral("匿名用户"));
        QCOMPARE(c.at(0).province, QStringLiteral("全国"));
        QCOMPARE(c.at(1).id, 3);
        QVERIFY(!c.at(1).createdAt.isValid());
    }

    void lateRepliesForQuestionsNoLongerShown()
    {
        fake->gate.closed = true;
        QuestionItemState *s = open(header(2), singles(2));
        run->setIsRecite(true);
        run->setCurrentIndex(1); // the second request is under way too
        QCOMPARE(fake->fetches, 2);
        // Both requests are already waiting, and the fake reads its reply only after the gate, so
        // both of them return these figures.
        fake->reply = Reply::success(Json{{"statistic", {{"com", 4}, {"success", 1}}}});
        fake->gate.open(); // both replies arrive while question 2 is shown
        QTRY_VERIFY(!discussion()->loading());
        QTRY_COMPARE(discussion()->allAnswers(), QStringLiteral("4次"));
        run->setCurrentIndex(0);
        // The reply for question 1 arrived while question 2 was shown and must have been kept for
        // its own question: coming back finds the figures without a third request.
        QCOMPARE(fake->fetches, 2);
        QCOMPARE(discussion()->allAnswers(), QStringLiteral("4次"));
        Q_UNUSED(s);
    }

    void lateReplyAfterTheRunIsGone()
    {
        fake->gate.closed = true;
        open(header(2), singles(1));
        run->setIsRecite(true);
        QCOMPARE(fake->fetches, 1);
        // Both go while the request is still waiting, the item first because it points to the run.
        item.reset();
        run.reset();
        fake->gate.open(); // nothing left to write into
        // Nothing is to happen: a few turns of the loop give a wrong fetch its chance to start.
        QTest::qWait(20);
        QCOMPARE(fake->fetches, 1);
    }

    void postingComments()
    {
        QuestionItemState *s = open(header(2), singles(2));
        run->setIsRecite(true);
        QuestionDiscussion *d = discussion();
        // The input is still empty, so this ends in the hint and no request is sent.
        d->submitComment();
        QCOMPARE(OverlayManager::instance()->toastText(), QStringLiteral("请输入评论内容"));
        QCOMPARE(fake->submits, 0);

        CommentListData mine;
        mine.id = 50;
        mine.nickname = QStringLiteral("我");
        mine.message = QStringLiteral("  ");
        mine.userId = 77;
        fake->submitAnswer = mine;
        fake->actionGate.closed = true;
        d->setInput(QStringLiteral("  "));
        d->submitComment();
        // The gate holds the first submit, which keeps the panel busy; a second request would
        // raise the count below to 2.
        d->submitComment(); // while the first is in flight: nothing
        QVERIFY(d->busy());
        QCOMPARE(fake->submits, 1);
        QCOMPARE(fake->submitted, QStringList{"  "}); // blanks are not empty
        fake->actionGate.open();
        QTRY_VERIFY(!d->busy());
        // The two loaded comments and the new one, which goes on top. It is marked as the user's
        // own because its user id is 77.
        QCOMPARE(d->comments()->rows().size(), 3);
        QCOMPARE(d->comments()->rows().at(0).id, 50);
        QVERIFY(d->comments()->rows().at(0).own);
        QCOMPARE(d->input(), QStringLiteral("  ")); // kept after sending

        // Refused: nothing changes.
        fake->actionGate.closed = false;
        fake->submitAnswer.reset();
        d->submitComment();
        QCOMPARE(d->comments()->rows().size(), 3);

        // Another question empties the input.
        run->setCurrentIndex(1);
        QCOMPARE(d->input(), QString());
        Q_UNUSED(s);
    }

    // The comments and the options of the shown question through answers, comment actions
    // and question changes, under the model checker.
    void commentAndOptionModelsContract()
    {
        // The third argument sets the number of options, 4 when left out. The three questions have
        // 4, 5 and 2, so moving between them makes the option rows both grow and shrink.
        QList<QuestionListData> list{question(1, QStringLiteral("A")), question(2, QStringLiteral("B,C"), 5),
                                     question(3, QStringLiteral("A"), 2)};
        // Set on the question as well, to agree with the type of the group it is put into.
        list[1].type = QuestionType::Multiple;
        QuestionItemState *s = open(header(2), {group(QuestionType::Single, {list[0]}),
                                                group(QuestionType::Multiple, {list[1]}),
                                                group(QuestionType::Single, {list[2]})});
        ModelContract options(s->options());
        ModelContract comments(discussion()->comments());
        QCOMPARE(s->options()->rowCount(), 4);
        s->tapOption(1); // wrong: the rows take the judgement's colours
        QVERIFY(options.readAll());
        run->setIsRecite(true);
        QTRY_COMPARE(discussion()->comments()->rowCount(), 2);
        CommentListData mine;
        mine.id = 50;
        mine.nickname = QStringLiteral("我");
        mine.message = QStringLiteral("新评论");
        mine.userId = 77;
        fake->submitAnswer = mine;
        discussion()->setInput(QStringLiteral("新评论"));
        discussion()->submitComment();
        QTRY_COMPARE(discussion()->comments()->rowCount(), 3);
        // Goes through because the comment carries the user's own id and the fake confirms and
        // removes by default.
        discussion()->deleteComment(50);
        QTRY_COMPARE(discussion()->comments()->rowCount(), 2);
        QVERIFY(comments.readAll());
        // Changed before the move, so that the request for question 2 fails and the comment rows
        // have to empty.
        fake->reply = Reply::failure(500, QStringLiteral("busy"));
        run->setCurrentIndex(1); // five options, no comments
        QTRY_COMPARE(s->options()->rowCount(), 5);
        QTRY_COMPARE(discussion()->comments()->rowCount(), 0);
        run->setIsRecite(false);
        // Row 1 is tapped twice with row 2 in between, so the rows of the multiple-choice question
        // change several times before the question itself does.
        s->tapOption(1);
        s->tapOption(2);
        s->tapOption(1);
        run->setCurrentIndex(2); // two options
        QTRY_COMPARE(s->options()->rowCount(), 2);
        QVERIFY(options.readAll());
        QVERIFY(comments.readAll());
    }

    void deletingComments()
    {
        open(header(2), singles(1));
        run->setIsRecite(true);
        QuestionDiscussion *d = discussion();
        QCOMPARE(d->comments()->rows().size(), 2);
        // Others' comments cannot be deleted.
        d->deleteComment(1);
        QCOMPARE(fake->removes, 0);
        // Cancelled in the confirmation: nothing sent.
        fake->confirmAnswer = false;
        d->deleteComment(2);
        QCOMPARE(fake->removes, 0);
        QCOMPARE(d->comments()->rows().size(), 2);
        // The service says no: the comment stays.
        fake->confirmAnswer = true;
        fake->removeAnswer = false;
        d->deleteComment(2);
        QCOMPARE(fake->removes, 1);
        QCOMPARE(d->comments()->rows().size(), 2);
        // Confirmed and removed; a second tap while in flight does nothing.
        fake->removeAnswer = true;
        fake->actionGate.closed = true;
        d->deleteComment(2);
        d->deleteComment(2);
        // One removal from the refused attempt and one from the first of these two taps; a third
        // would mean that the second tap got through.
        QCOMPARE(fake->removes, 2);
        fake->actionGate.open();
        QTRY_COMPARE(d->comments()->rows().size(), 1);
        QCOMPARE(d->comments()->rows().at(0).id, 1);
    }

    // Input and expected output of the rewriting of table cells. The rows without a cell show what
    // happens to the rest: an empty analysis becomes a placeholder, other text passes unchanged.
    void analysisHtml_data()
    {
        QTest::addColumn<QString>("analysis");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << QString() << QStringLiteral("<p>该题目暂无讲解～</p>");
        QTest::newRow("no table, entities kept") << QStringLiteral("<p>a&nbsp;b</p>") << QStringLiteral("<p>a&nbsp;b</p>");
        // The cell's own attributes give way to the border style, the tags inside go, and the
        // non-breaking space entity comes out as the character U+00A0.
        QTest::newRow("cells bordered, inner markup stripped")
            << QStringLiteral("<table><tr><td class='x'><b>工期</b></td><td><span>3&nbsp;天</span></td></tr></table>")
            << QStringLiteral("<table><tr><td style='border:1px solid #e8e8e8;'>工期</td>"
                              "<td style='border:1px solid #e8e8e8;'>3\u00a0天</td></tr></table>");
        // Decoding the entities turns this text into an image tag, which is then stripped like any
        // other tag, so the cell ends up empty. Stripping only before decoding would let the tag
        // through.
        QTest::newRow("markup revealed by decoding stays text")
            << QStringLiteral("<td>&lt;img src=x onerror=alert(1)&gt;</td>")
            << QStringLiteral("<td style='border:1px solid #e8e8e8;'></td>");
        // Doubly escaped input comes out escaped once, so the view shows the angle brackets as
        // letters and does not read them as a tag.
        QTest::newRow("escaped text written back as text")
            << QStringLiteral("<td>&amp;lt;b&amp;gt;</td>")
            << QStringLiteral("<td style='border:1px solid #e8e8e8;'>&lt;b&gt;</td>");
        // A less-than sign followed by a space opens no tag, so it survives the stripping and is
        // written back escaped, as is the ampersand.
        QTest::newRow("a < b in a cell") << QStringLiteral("<td>a &amp;amp; b &lt; c</td>")
                                         << QStringLiteral("<td style='border:1px solid #e8e8e8;'>a &amp; b &lt; c</td>");
    }
    void analysisHtml()
    {
        QFETCH(QString, analysis);
        QFETCH(QString, expected);
        QCOMPARE(QuestionDetail::analysisHtml(analysis), expected);
    }

    void analysisThroughTheView()
    {
        QList<QuestionListData> list{question(1, QStringLiteral("A"))};
        // Two images that differ in scheme and host, and a cell with inner markup: the first image
        // must vanish, the second stay with its address unchanged, and the cell get the same
        // treatment as in the table above.
        list[0].analysisText = QStringLiteral("<p>见图<img src=\"http://evil.example/x.png\"><img src=\"https://cdn.example/a.png\"></p>"
                                              "<table><tr><td><i>步距</i></td></tr></table>");
        QuestionItemState *s = open(header(2), {group(QuestionType::Single, list)});
        run->setIsRecite(true);
        const QString html = s->analysisHtml();
        QVERIFY(!html.contains(QLatin1String("evil.example")));
        QVERIFY(html.contains(QLatin1String("src=\"https://cdn.example/a.png\"")));
        QVERIFY(html.contains(QLatin1String("border:1px solid #e8e8e8;")));
        QVERIFY(html.contains(QStringLiteral(">步距</td>")));
        QVERIFY(!html.contains(QLatin1String("<i>")));
    }

    void shuffleTable()
    {
        QuestionItemState *s = open(header(2), singles(1));
        // With no shuffle recorded for the question there is no table.
        QVERIFY(s->shuffleColumns().isEmpty());
        // Maps the letter before the shuffle to the letter after it. It is written into the run's
        // result from outside, and the switch to recite mode after it makes the item rebuild and
        // pick it up.
        run->resultList()[0].randMap = QMap<QString, QString>{{"C", "A"}, {"A", "D"}, {"D", "B"}, {"B", "C"}};
        run->setIsRecite(true);
        // One column per option in the order of the letter before the shuffle. QMap keeps its keys
        // sorted, so the order in which the map was filled above does not show.
        QVariantList expected;
        for (const auto &[b, a] : QList<QPair<QString, QString>>{{"A", "D"}, {"B", "C"}, {"C", "A"}, {"D", "B"}})
            expected << QVariantMap{{"before", b}, {"after", a}};
        QCOMPARE(s->shuffleColumns(), expected);
    }
};

// Supplies main() and runs the private slots as tests. The moc include after it is needed because
// the classes with Q_OBJECT are declared in a source file and not in a header.
QTEST_MAIN(TstQuestionDiscussion)
#include "tst_question_discussion.moc"
