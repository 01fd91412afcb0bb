// The end of a run: the hand-in and its dialog, leaving, the time-out, and the one scoring
// with the paper record it writes.
#include "practice/run/question_handler.h"

#include "practice/run/practice_type.h"
#include "practice/run/run_internals.h"
#include "progress/stores/paper_database.h"

#include <QDebug>

using RunInternals::BusyGuard;
using RunInternals::optNum;
using RunInternals::optText;
using RunInternals::startDetached;

// ---------------------------------------------------------------- the end of the run

QuestionHandler::SubmitDialogTexts QuestionHandler::submitDialogTexts(const QuestionDetailData &detail, int unanswered)
{
    SubmitDialogTexts t;
    t.firstLine = QStringLiteral("您还有%1道题未作答").arg(unanswered);
    if (detail.isZti) {
        t.title = QStringLiteral("确认交卷");
        t.secondLine = QStringLiteral("是否确认交卷");
        t.submitText = QStringLiteral("立即交卷");
        t.continueText = QStringLiteral("继续答题");
    } else {
        // Outside isZti, a level test reads 提交测验 and 继续测验, and other types read 提交练习 and 继续练习.
        const QString noun = detail.type == PracticeType::LevelTest ? QStringLiteral("测验") : QStringLiteral("练习");
        t.title = QStringLiteral("提交") + noun;
        t.secondLine = QStringLiteral("是否提交") + noun;
        t.submitText = QStringLiteral("提交") + noun;
        t.continueText = QStringLiteral("继续") + noun;
    }
    return t;
}

QString QuestionHandler::submitDialogComponent()
{
    return QStringLiteral("qrc:/Quorvel/question/SubmitExamDialog.qml");
}

QCoro::Task<void> QuestionHandler::handleSubmit(std::optional<QString> route)
{
    return handleSubmit(std::move(route), {});
}

// Chooses between scoring at once, leaving unscored and asking first. The dialog runs as a
// detached task, so this task completes without waiting for the user's answer.
QCoro::Task<void> QuestionHandler::handleSubmit(std::optional<QString> route, std::function<void()> setState)
{
    if (isEnded() || !m_initialised)
        co_return;
    // A view-only run (a stored run's report, an analysis) has no hand-in: it is left, back to
    // the page it came from, and nothing is scored.
    if (isTemp()) {
        handleback(route);
        co_return;
    }
    const int unanswered = unansweredCount();
    const int answered = answeredInRunCount();
    const int type = m_detail.type;
    if (unanswered == 0) {
        // With nothing left unanswered no dialog is needed. A level test is scored even when no
        // answer was given in this run; other types then just leave.
        if ((type != PracticeType::AnswerAnalysis && answered > 0) || type == PracticeType::LevelTest) {
            // A QCoro task runs at once up to its first suspension, so the outcome is already set
            // when the result page opens on the next line; only the storing may still be pending.
            startDetached(endExam(), "Scoring the run");
            showResultPage();
        } else {
            handleback(route);
        }
        co_return;
    }
    if (type == PracticeType::AnswerAnalysis) {
        handleback(route);
        co_return;
    }
    // A repeated hand-in while the dialog is open must not stack a second one.
    if (m_context.port->isHandInOpen())
        co_return;
    startDetached(runSubmitDialog(std::move(route), std::move(setState)), "The hand-in dialog");
}

QCoro::Task<void> QuestionHandler::runSubmitDialog(std::optional<QString> route, std::function<void()> setState)
{
    // The run can be deleted while the dialog is open, so after the await self is tested before
    // any member is touched.
    QPointer<QuestionHandler> self(this);
    BusyGuard busy(this, m_busy, [self] { QuestionHandler::releaseLater(self); });
    // The dialog's task is made first and then awaited: GCC 12 destroys the temporaries of an
    // awaited call's arguments twice.
    auto dialog = m_context.port->askHandIn(submitDialogTexts(m_detail, unansweredCount()));
    const bool submit = co_await std::move(dialog);
    if (!self || isEnded())
        co_return; // the run ended meanwhile (time used up, or left)
    if (submit) {
        // A hand-in without an answer from this run is still scored, but it leaves by route
        // instead of opening a result page.
        const int answered = answeredInRunCount();
        startDetached(endExam(), "Scoring the run");
        if (answered == 0)
            leave(route);
        else
            showResultPage();
        co_return;
    }
    // Choosing to continue moves to the first unanswered question; a negative index means there is
    // none, and the position stays.
    const int first = firstUnansweredIndex();
    if (first >= 0)
        setCurrentIndex(first);
    m_context.port->toast(QStringLiteral("已自动跳转至第一道未做题"));
    if (setState)
        setState();
}

void QuestionHandler::handleback(std::optional<QString> route)
{
    if (isEnded())
        return;
    // The end state is set before the page is left, so a later handleSubmit, endExam or time-out
    // finds the run ended and does nothing.
    m_end = EndState::Left;
    emit endedChanged();
    leave(route);
}

void QuestionHandler::leave(const std::optional<QString> &route)
{
    // The ticker stops and the run is unregistered before the port changes the page. An empty
    // route counts as none, which the port takes as going back.
    if (m_timer)
        m_timer->cancel();
    unregister();
    m_context.port->leave(route && !route->isEmpty() ? route : std::nullopt);
}

void QuestionHandler::showResultPage()
{
    m_context.port->showResultPage(*this);
}

void QuestionHandler::autoSubmit()
{
    if (m_autoSubmitted || isEnded())
        return;
    // Scoring comes before closeHandIn: the waiting runSubmitDialog then resumes on an ended run
    // and returns, instead of scoring again or jumping to an unanswered question.
    m_autoSubmitted = true;
    startDetached(endExam(), "Scoring the run");
    if (m_timer)
        m_timer->pause();
    // A hand-in dialog still open is answered by the time-out.
    m_context.port->closeHandIn();
    QPointer<QuestionHandler> self(this);
    // The pointer is passed as a parameter, not captured: parameters are copied into the
    // coroutine's frame, while captures would die with the temporary lambda at the first
    // suspension.
    startDetached(
        [](QPointer<QuestionHandler> h) -> QCoro::Task<void> {
            if (!h)
                co_return;
            BusyGuard busy(h, h->m_busy, [h] { QuestionHandler::releaseLater(h); });
            auto dialog = h->m_context.port->noticeTimeUp([h] {
                if (h)
                    h->showResultPage();
            });
            co_await std::move(dialog);
        }(self),
        "The time-out dialog");
}

// Scores the run once; the isEnded test turns further calls into no-ops. State, score and signal
// are settled before the first await, so callers can rely on them as soon as the call returns its
// task.
QCoro::Task<void> QuestionHandler::endExam()
{
    if (isEnded() || !m_initialised)
        co_return;
    m_end = EndState::Scored;
    if (m_timer)
        m_timer->cancel();
    // The outcome is in place before endedChanged, so whoever reacts to the signal reads the final
    // score.
    m_outcome = RunScoring::score(m_questions, m_results, m_detail);
    m_detail.lastScore = m_outcome.score;
    emit endedChanged();

    QPointer<QuestionHandler> self(this);
    BusyGuard busy(this, m_busy, [self] { QuestionHandler::releaseLater(self); });
    // A failed write is logged and goes no further: the run stays scored and is still unregistered
    // below.
    try {
        co_await writeOutcome(m_outcome);
    } catch (const std::exception &e) {
        qWarning().noquote() << "Storing the run's outcome failed:" << e.what();
    } catch (...) {
        qWarning().noquote() << "Storing the run's outcome failed";
    }
    if (self)
        unregister();
}

// Stores the outcome as a deletion, a full insert or an update of the opening record, then calls
// the scored step. The outcome is taken by value so that it lives in the coroutine's frame across
// the awaits.
QCoro::Task<void> QuestionHandler::writeOutcome(RunScore outcome)
{
    const QString uuid = m_detail.id.value_or(QString());
    const QString ids = RunScoring::questionIdText(m_questions);
    const int answered = outcome.answered();
    const bool complete = answered >= RunScoring::questionIdCount(m_questions);
    const int type = m_detail.type;
    const bool keepsEmptyRecord = type == PracticeType::Daily || type == PracticeType::TopError
                                  || type == PracticeType::Quality;

    // A run handed in with nothing answered drops its paper record and returns before the scored
    // step. The types in keepsEmptyRecord go on instead and store zeros.
    if (answered == 0 && m_detail.id && !keepsEmptyRecord) {
        co_await PaperDatabase::deleteWithUuid(uuid, m_context.records);
        co_return;
    }
    const bool saved = m_detail.isSave && !m_detail.isTemp.value_or(false);
    if (saved && m_detail.isZti) {
        // An exam run has no record yet: it is written whole, so that its paper and type find it.
        co_await PaperDatabase::insert(paperRecord(outcome), m_context.records);
    } else if (saved) {
        // Just the fields that scoring settles are sent; names, category and project stay as
        // insertPaperRecord wrote them at the start.
        Json changes;
        changes["last_score"] = outcome.score;
        changes["score"] = optNum(m_detail.score);
        changes["total"] = optNum(m_detail.total);
        changes["used_sec"] = m_usedSec;
        changes["question_ids"] = json::s(ids);
        changes["success"] = outcome.success;
        changes["error"] = outcome.error;
        co_await PaperDatabase::updateWithId(uuid, std::move(changes), m_context.records);
    }

    // Runs that are not saved reach this step too; a write that throws skips it.
    if (m_scoredStep)
        m_scoredStep(outcome, complete);
}
