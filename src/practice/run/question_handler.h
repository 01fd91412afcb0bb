#pragma once
// One practice or exam run: its header, its questions and their answer records (two parallel
// lists), the position shown, recite mode, the ticker, and the end of the run (scored by
// endExam or left by handleback, exactly once).
//
// Everything the run uses from outside comes with its context (RunContext): the clock, random
// and id source, the record sink, the settings, the preferences, and the port through which it
// asks for its pages, dialogs and toasts.
//
// Lifetime: a builder creates the run (no parent) and hands it to its caller, which either
// enters it (enterQuestionPage) or drops it (discard). The pages that show an entered run own
// it (ownedBy): it deletes itself once the last of them is gone, none of its coroutines is
// suspended and it is no longer the run in progress. Questions and records live in the run;
// their addresses stay valid until the lists are rebuilt by another initQuestionList.
#include "bank/models/question_models.h"
#include "core/seams/run_in_progress.h"
#include "practice/run/run_context.h"
#include "practice/run/run_scoring.h"
#include "practice/run/run_ticker.h"
#include "core/nav/route_names.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QHash>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

// Earlier answers: question id (top-level) or data id (child of a case question) -> answer.
using EarlierAnswers = QMap<qint64, QuestionResultData>;

namespace OptionShuffle {
// Letters of the question's options in option order.
QStringList letters(const QuestionListData &question);
// Re-letters and re-orders the question's options by the record's randMap (made first with
// env's random source when shuffle is set, the record has none and the type is a choice type
// other than true/false), and answers the correct letters as shown, sorted. A map with more or
// fewer entries than options is applied position by position over the shorter of the two.
QStringList apply(QuestionListData &question, QuestionResultData &record, bool shuffle, RunEnvironment &env);
} // namespace OptionShuffle

class QuestionHandler : public RunInProgress
{
    Q_OBJECT
    // Seconds counted since the run was last initialised (the exam countdown binds it).
    Q_PROPERTY(int usedSec READ usedSec NOTIFY usedSecChanged)
    // Answers shown, no answering.
    Q_PROPERTY(bool isRecite READ isRecite WRITE setIsRecite NOTIFY isReciteChanged)
    // Index of the question shown.
    Q_PROPERTY(int currentIndex READ currentIndex WRITE setCurrentIndex NOTIFY currentIndexChanged)
    // Opened as an exam (the header's isZti).
    Q_PROPERTY(bool isExam READ isExam NOTIFY headerChanged)
    // Judged, coloured and advanced as an exam.
    Q_PROPERTY(bool isExamStyle READ isExamStyle NOTIFY headerChanged)
    Q_PROPERTY(bool isZti READ isZti NOTIFY headerChanged)
    Q_PROPERTY(bool isTemp READ isTemp NOTIFY headerChanged)
    Q_PROPERTY(int practiceType READ practiceType NOTIFY headerChanged)
    Q_PROPERTY(QString name READ name NOTIFY headerChanged)
    Q_PROPERTY(qint64 categoryId READ categoryId NOTIFY headerChanged)
    // Exam time in minutes (0 when the header has none).
    Q_PROPERTY(int answerTime READ answerTime NOTIFY headerChanged)
    Q_PROPERTY(QString uuid READ uuid NOTIFY headerChanged)
    Q_PROPERTY(int questionCount READ questionCount NOTIFY listsChanged)
    Q_PROPERTY(int unansweredCount READ unansweredCount NOTIFY answersChanged)
    Q_PROPERTY(int answeredInRunCount READ answeredInRunCount NOTIFY answersChanged)
    // The run's score once scored (0 before).
    Q_PROPERTY(double lastScore READ lastScore NOTIFY endedChanged)
    Q_PROPERTY(bool ended READ isEnded NOTIFY endedChanged)
    Q_PROPERTY(bool scored READ isScored NOTIFY endedChanged)
    Q_PROPERTY(RunTicker *timer READ timer NOTIFY timerChanged)

public:
    enum class EndState { Running, Scored, Left };

    // context: checked whole (a missing member throws std::logic_error naming it).
    explicit QuestionHandler(RunContext context, QObject *parent = nullptr);
    ~QuestionHandler() override;

    const RunContext &context() const { return m_context; }

    // ---- building (Part of every builder) ----

    // Builds the two lists from the header's groups and the earlier answers, registers the run
    // as the current one and, for a saved practice run, inserts its paper record when none has
    // its uuid. A failure of the paper store unregisters the run and reaches the caller.
    QCoro::Task<void> initQuestionList(QuestionDetailData detail, std::optional<EarlierAnswers> results = std::nullopt);

    // Starts the ticker, shows the question at initIndex and asks the port for the question page
    // at it; a toast names the question when initIndex is not 0. Refuses (false, nothing done) a
    // run without questions, an index outside the list, or a second call.
    bool enterQuestionPage(int initIndex = 0);

    // A page that shows the run keeps it: the run lives while one of them does (see Lifetime).
    void ownedBy(QObject *page);
    // The page shows the run no more (it shows another one, or none).
    void releasedBy(QObject *page);

    // Drops a run that will not be entered (no questions, a page gone meanwhile): unregisters
    // it and deletes it later. No navigation; the caller shows its toast.
    void discard();

    // ---- the end of the run ----

    // The finish request: result page, plain return, or the "submit_exam" dialog. Completes
    // once the decision is taken. With route, the page is replaced by it when the run is left.
    // setState runs after the dialog's "continue" moved the position. Nothing after the end.
    // A view-only run is only left (handleback): it has no hand-in and no result page.
    QCoro::Task<void> handleSubmit(std::optional<QString> route) override;
    QCoro::Task<void> handleSubmit(std::optional<QString> route, std::function<void()> setState);
    // Leaves the run without scoring: stops the ticker, unregisters, leaves the page through the
    // port (back, or the page replaced by route). Does nothing once the run has ended.
    void handleback(std::optional<QString> route = std::nullopt);
    // The exam time is used up: scores the run, pauses the ticker and shows "确认交卷";
    // once per run.
    void autoSubmit();
    // Scores the run, writes its paper record, runs the builder's scored step, unregisters.
    // Once per run: later calls complete at once. The score is set before the first suspension.
    QCoro::Task<void> endExam();

    Q_INVOKABLE void pauseTimer();
    Q_INVOKABLE void resumeTimer();

    // ---- reading and answering ----
    const QuestionDetailData &questionDetail() const { return m_detail; }
    QuestionDetailData &questionDetail() { return m_detail; }
    const QList<QuestionListData> &questionList() const { return m_questions; }
    QList<QuestionListData> &questionList() { return m_questions; }
    const QList<QuestionResultData> &resultList() const { return m_results; }
    QList<QuestionResultData> &resultList() { return m_results; }
    // nullptr outside the list.
    QuestionListData *questionAt(int index);
    QuestionResultData *resultAt(int index);
    // The answer of a case question's child (nullptr when there is none).
    QuestionResultData *childResultAt(int index, int childIndex);
    // Call after changing a record's checked / answer / result: re-counts and notifies.
    void notifyAnswerChanged(int index);
    // Index of the first question without a judgement (type introductions are none), -1 when
    // none is left.
    int firstUnansweredIndex() const;

    // ---- answering: the one place an answer is judged and recorded ----

    // What the user gave for the question at (index, child): the letters ticked on a choice
    // question, or the user's own judgement of a typed answer ("已掌握" true, "未掌握" false).
    struct Answer
    {
        std::optional<QStringList> checked;
        std::optional<bool> mastered;
    };
    // What one answer decided; every view shows this and judges nothing itself.
    struct AnswerOutcome
    {
        enum class Next { Stay, Question, Child };
        bool taken = false;                  // false: refused, nothing changed
        bool right = false;                  // the judgement of the question (or child) answered
        std::optional<bool> questionResult;  // the top-level question's judgement after it
        bool questionChanged = false;        // that judgement changed: counters and cards follow
        Next next = Next::Stay;              // the automatic advance after the delay
        int recordsQueued = 0;               // "add_result" records queued
    };
    // Judges the answer of question index (child: the case question's child), stores it in the
    // record (checked letters sorted), re-judges a case question from its children, queues the
    // answer records with the run's clock (none in error re-practice and view-only runs; the
    // case question's own record after its first answered child), keeps the error-book removal
    // counter of error re-practice, and says whether to move on (exam-style, or the settings
    // "答对自动下一道题" / "答错自动下一道题"). Refused: a run not initialised or ended, no such
    // question, a type introduction, a case question itself (its children are answered), a
    // question already judged unless the run is an exam (its choices may change), ticked
    // letters in recite mode, and an answer without letters or judgement.
    AnswerOutcome answer(int index, std::optional<int> child, const Answer &x);
    // Whether the question at (index, child) takes an answer at all (not a type introduction,
    // nor a case question without its child).
    bool takesAnswers(int index, std::optional<int> child) const;
    // Letters ticked and not yet handed in (multiple choice before "提交答案", exam-style
    // choices): stored sorted, nothing judged or recorded.
    void setTicked(int index, std::optional<int> child, QStringList letters);
    // A typed answer's text ("提交答案" of the input): stored once, nothing judged or recorded.
    bool setAnswerText(int index, std::optional<int> child, const QString &text);
    // The judgement of the top-level question at index (none: unanswered or no question).
    std::optional<bool> judgementAt(int index) const;
    // Counters over the top-level questions (type introductions left out).
    RunCounts counts() const { return RunScoring::count(m_results); }
    // What the run's builder adds to the stored outcome: called once the run is scored and its
    // paper record written, with the score and whether every question was answered.
    using ScoredStep = std::function<void(const RunScore &score, bool complete)>;
    void setScoredStep(ScoredStep step) { m_scoredStep = std::move(step); }

    int usedSec() const { return m_usedSec; }
    bool isRecite() const { return m_isRecite; }
    void setIsRecite(bool on);
    int currentIndex() const { return m_currentIndex; }
    void setCurrentIndex(int index);
    bool isExam() const { return m_isExam; }
    bool isExamStyle() const;
    bool isZti() const { return m_detail.isZti; }
    bool isTemp() const { return m_detail.isTemp.value_or(false); }
    int practiceType() const { return m_detail.type; }
    QString name() const { return m_detail.name.value_or(QString()); }
    qint64 categoryId() const { return m_detail.categoryId; }
    int answerTime() const { return m_detail.answerTime.value_or(0); }
    QString uuid() const { return m_detail.id.value_or(QString()); }
    int questionCount() const { return int(m_questions.size()); }
    // Questions without a judgement (type introductions are no questions).
    int unansweredCount() const;
    // Questions judged in this run (not restored).
    int answeredInRunCount() const;
    double lastScore() const { return m_detail.lastScore.value_or(0.0); }
    // The outcome of the last scoring (right / wrong counts included).
    const RunScore &outcome() const { return m_outcome; }
    EndState endState() const { return m_end; }
    bool isEnded() const { return m_end != EndState::Running; }
    bool isScored() const { return m_end == EndState::Scored; }
    bool isEntered() const { return m_entered; }
    // The run's ticker; nullptr before enterQuestionPage.
    RunTicker *timer() const { return m_timer; }
    // The question id of the question shown.
    std::optional<qint64> currentQuestionId() const override;

    // ---- texts and routes ----
    static inline const QString questionRoute = RouteNames::question;
    static inline const QString resultRoute = RouteNames::questionResult;
    static inline const QString submitDialogTag = QStringLiteral("submit_exam");

    // The texts of the confirmation dialog for this run.
    using SubmitDialogTexts = HandInTexts;
    static SubmitDialogTexts submitDialogTexts(const QuestionDetailData &detail, int unanswered);
    // The QML body of the "submit_exam" dialog. It receives the properties "title", "firstLine",
    // "secondLine", "submitText" and "continueText" (plus "dialogTag", "dialogId") and closes
    // its dialog with true for submit (left button) and false for continue (right button).
    static QString submitDialogComponent();

signals:
    void usedSecChanged();
    void isReciteChanged();
    void currentIndexChanged();
    void headerChanged();
    void listsChanged();
    void answersChanged();
    // One record (top-level index) changed.
    void answerChanged(int index);
    void endedChanged();
    void timerChanged();

private:
    // The list building of initQuestionList: the record of a question (restored or new, its
    // case children included), and the unanswered-first order.
    QuestionResultData recordFor(QuestionListData &question, int type, const EarlierAnswers &earlier, bool shuffle);
    void putUnansweredFirst();
    QCoro::Task<void> insertPaperRecord();
    // The run's whole paper record, its keys in their stored order: without handedIn, the one a
    // saved run writes as it opens (no answers yet, with its list position and project); with
    // it, the one an exam run writes as it is handed in with those figures.
    Json paperRecord(const std::optional<RunScore> &handedIn) const;
    void unregister();
    // Stops, unregisters and navigates; the shared tail of every leave path.
    void leave(const std::optional<QString> &route);
    void showResultPage();
    QCoro::Task<void> runSubmitDialog(std::optional<QString> route, std::function<void()> setState);
    QCoro::Task<void> writeOutcome(RunScore score);
    QuestionResultData *recordAt(int index, std::optional<int> child);
    const QuestionListData *questionAt(int index, std::optional<int> child) const;
    void keepRemovalCounter(const QuestionResultData &result);
    static void releaseLater(QuestionHandler *handler);
    Q_INVOKABLE void releaseIfUnowned();

    RunContext m_context;
    QHash<QObject *, QMetaObject::Connection> m_owners; // page -> its destroyed() connection
    QuestionDetailData m_detail;
    QList<QuestionListData> m_questions;
    QList<QuestionResultData> m_results;
    int m_usedSec = 0;
    bool m_isRecite = false;
    int m_currentIndex = 0;
    bool m_isExam = false;
    bool m_initialised = false;
    bool m_entered = false;
    bool m_autoSubmitted = false;
    bool m_discarded = false;
    int m_busy = 0; // coroutines of this run still suspended
    EndState m_end = EndState::Running;
    RunScore m_outcome;
    QString m_openedDate; // "yyyy-MM-dd" of the run's first opening
    QPointer<RunTicker> m_timer;
    ScoredStep m_scoredStep;
};
