#include "app/secret/secret_widget_state.h"

#include "catalogue/papers/paper_runs.h"
#include "core/account/user_provider.h"
#include "core/ui/loading_manager.h"
#include "core/ui/toast_manager.h"

SecretWidgetState::SecretWidgetState(QObject *parent) : QObject(parent), m_current(this), m_past(this)
{
    m_watch.setInterval(1000);
    connect(&m_watch, &QTimer::timeout, this, &SecretWidgetState::tick);
}

SecretWidgetState::~SecretWidgetState()
{
    m_watch.stop();
}

QString SecretWidgetState::failureText()
{
    return QStringLiteral("试题载入失败，请联系客服");
}

void SecretWidgetState::setCategoryId(int id)
{
    if (qint64(id) == m_categoryId)
        return;
    m_categoryId = id;
    emit categoryIdChanged();
    if (m_complete)
        reload();
}

void SecretWidgetState::componentComplete()
{
    m_complete = true;
    reload();
}

void SecretWidgetState::reload()
{
    initData(this, m_categoryId, ++m_generation);
}

void SecretWidgetState::stopWatch()
{
    if (!m_watch.isActive())
        return;
    m_watch.stop();
    emit watchRunningChanged();
}

void SecretWidgetState::setOpen()
{
    if (m_isOpen)
        return;
    m_isOpen = true;
    emit isOpenChanged();
}

bool SecretWidgetState::fetchExamTime()
{
    stopWatch();
    std::optional<QDateTime> examDate;
    if (m_examDate) {
        examDate = m_examDate();
    } else if (const auto &calendar = UserProvider::instance().examCalendar()) {
        examDate = calendar->examDate;
    }
    const auto schedule = SecretPapers::schedule(examDate);
    if (!schedule)
        return false;
    const QDateTime current = now();
    if (SecretPapers::openAt(*schedule, current))
        setOpen();
    if (SecretPapers::watchAt(*schedule, current)) {
        m_openingTime = schedule->openingTime;
        m_watch.start();
        emit watchRunningChanged();
    }
    return true;
}

void SecretWidgetState::tick()
{
    const qint64 left = m_openingTime.toMSecsSinceEpoch() - now().toMSecsSinceEpoch();
    // Whole seconds left, rounded down; under one second the lock lifts.
    if (left < 1000) {
        setOpen();
        stopWatch();
    }
}

QCoro::Task<void> SecretWidgetState::initData(QPointer<SecretWidgetState> self, qint64 categoryId, quint64 generation)
{
    if (!self->fetchExamTime())
        co_return;
    SecretPaperLists lists;
    {
        LoadingGuard loading;
        lists = co_await SecretPapers::fetch(categoryId);
    }
    // The load that completes last writes, unless a newer one was started: the newer one wins.
    if (!self || generation != self->m_generation)
        co_return;
    QList<qint64> ids;
    for (const auto *list : {&lists.current, &lists.past})
        for (const auto &p : *list)
            ids.append(*p.id);
    self->m_current.reset(std::move(lists.current));
    self->m_past.reset(std::move(lists.past));
    const QMap<qint64, double> best = co_await SecretPapers::bestScores(ids);
    if (!self || generation != self->m_generation)
        co_return;
    self->m_current.applyScores(best);
    self->m_past.applyScores(best);
    emit self->loadFinished();
}

void SecretWidgetState::startExam(bool current, int row)
{
    const SecretPaperModel &model = current ? m_current : m_past;
    if (row < 0 || row >= model.rowCount() || m_busy)
        return;
    // A locked paper cannot be started (the view covers its button too).
    if (current && !m_isOpen)
        return;
    m_busy = true;
    emit busyChanged();
    runExam(this, model.papers().at(row), m_categoryId);
}

QCoro::Task<void> SecretWidgetState::runExam(QPointer<SecretWidgetState> self, PaperListData paper, qint64 categoryId)
{
    LoadingGuard loading;
    const RunStart result = co_await PaperRuns::startMockPaper(std::move(paper), categoryId);
    loading.release();
    // A paper whose questions are all missing from the bank is not entered.
    if (result == RunStart::NoQuestions)
        ToastManager::show(failureText());
    if (self) {
        self->m_busy = false;
        emit self->busyChanged();
        emit self->startFinished(result == RunStart::Entered);
    }
}
