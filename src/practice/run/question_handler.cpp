/*
 * Takes a built run from entry to deletion, with the plain reads and setters its pages use in
 * between. Entering starts the ticker and asks the port for the page; pages then register as
 * owners. Whenever an owner goes or the run is unregistered, a queued check decides whether the
 * object may delete itself. A run that was never entered does not pass that check and has to be
 * dropped through discard.
 */
#include "practice/run/question_handler.h"

#include "practice/run/practice_type.h"
#include "practice/run/run_environment.h"
#include "practice/run/run_internals.h"

// ---------------------------------------------------------------- construction

QuestionHandler::QuestionHandler(RunContext context, QObject *parent)
    : RunInProgress(parent), m_context(std::move(context))
{
    m_context.check();
}

QuestionHandler::~QuestionHandler()
{
    // Another run may be registered by now, so only this run's own entry is cleared; left in place
    // it would dangle.
    if (m_context.port->runInProgress() == this)
        m_context.port->setRunInProgress(nullptr);
}

bool QuestionHandler::enterQuestionPage(int initIndex)
{
    if (!m_initialised || m_entered || isEnded() || m_discarded || initIndex < 0 || initIndex >= m_questions.size())
        return false;
    m_entered = true;
    m_timer = new RunTicker(m_context.env().tickerPeriodMs(), this);
    // Each tick counts as one second, whatever period the environment gives the ticker.
    connect(m_timer, &RunTicker::tick, this, [this] {
        ++m_usedSec;
        emit usedSecChanged();
    });
    emit timerChanged();
    m_timer->start();
    // Set before the page is asked for, so that the page finds the position in place.
    setCurrentIndex(initIndex);
    m_context.port->showQuestionPage(*this, initIndex);
    if (initIndex != 0)
        m_context.port->toast(QStringLiteral("已自动为您跳转到第%1题").arg(initIndex + 1));
    return true;
}

void QuestionHandler::discard()
{
    if (m_discarded)
        return;
    // Set first: unregister queues a releaseIfUnowned, which returns on this flag.
    m_discarded = true;
    if (m_timer)
        m_timer->cancel();
    unregister();
    deleteLater();
}

// ---------------------------------------------------------------- reading and answering

QuestionListData *QuestionHandler::questionAt(int index)
{
    return index >= 0 && index < m_questions.size() ? &m_questions[index] : nullptr;
}

QuestionResultData *QuestionHandler::resultAt(int index)
{
    return index >= 0 && index < m_results.size() ? &m_results[index] : nullptr;
}

QuestionResultData *QuestionHandler::childResultAt(int index, int childIndex)
{
    QuestionResultData *r = resultAt(index);
    if (!r || childIndex < 0 || childIndex >= r->subList.size())
        return nullptr;
    return &r->subList[childIndex];
}

void QuestionHandler::notifyAnswerChanged(int index)
{
    emit answerChanged(index);
    emit answersChanged();
}

int QuestionHandler::firstUnansweredIndex() const
{
    // The result is a position in the whole list: with an introduction, a judged question and an
    // open one, it is 2.
    for (qsizetype i = 0; i < m_results.size(); ++i)
        if (RunScoring::isQuestion(m_results[i]) && !RunScoring::judgement(m_results[i]).has_value())
            return int(i);
    return -1;
}

void QuestionHandler::setIsRecite(bool on)
{
    if (m_isRecite == on)
        return;
    m_isRecite = on;
    emit isReciteChanged();
}

void QuestionHandler::setCurrentIndex(int index)
{
    if (m_currentIndex == index)
        return;
    m_currentIndex = index;
    emit currentIndexChanged();
}

bool QuestionHandler::isExamStyle() const { return isExamStyleRun(m_isExam, m_detail); }

int QuestionHandler::unansweredCount() const { return counts().unanswered; }

int QuestionHandler::answeredInRunCount() const { return counts().answeredInRun; }

std::optional<qint64> QuestionHandler::currentQuestionId() const
{
    if (m_currentIndex < 0 || m_currentIndex >= m_questions.size())
        return std::nullopt;
    return m_questions[m_currentIndex].id;
}

// ---------------------------------------------------------------- lifetime

void QuestionHandler::ownedBy(QObject *page)
{
    if (!page || m_owners.contains(page))
        return;
    // The page is already being destroyed when this fires, so its pointer serves only as a key.
    m_owners.insert(page, connect(page, &QObject::destroyed, this, [this, page] {
        m_owners.remove(page);
        releaseLater(this);
    }));
}

void QuestionHandler::releasedBy(QObject *page)
{
    const auto it = m_owners.constFind(page);
    if (it == m_owners.cend())
        return;
    // The connection handle lives in the entry, so disconnect before erasing it.
    disconnect(it.value());
    m_owners.erase(it);
    releaseLater(this);
}

void QuestionHandler::unregister()
{
    if (m_context.port->runInProgress() == this)
        m_context.port->setRunInProgress(nullptr);
    releaseLater(this);
}

void QuestionHandler::releaseLater(QuestionHandler *handler)
{
    // Queued, so the check runs after the current call has unwound, and a page that takes the run
    // over meanwhile still counts as an owner.
    if (handler)
        QMetaObject::invokeMethod(handler, "releaseIfUnowned", Qt::QueuedConnection);
}

void QuestionHandler::releaseIfUnowned()
{
    // A run not entered is still its caller's to drop, and a suspended coroutine would resume on a
    // deleted object. A refusal is not retried here: releaseLater has to be called again once the
    // reason is gone.
    if (!m_entered || m_busy > 0 || m_discarded)
        return;
    if (m_context.port->runInProgress() == this || !m_owners.isEmpty())
        return;
    m_discarded = true;
    deleteLater();
}

// ---------------------------------------------------------------- QML entry points

void QuestionHandler::pauseTimer()
{
    if (m_timer)
        m_timer->pause();
}

void QuestionHandler::resumeTimer()
{
    if (m_timer && !isEnded())
        m_timer->start();
}
