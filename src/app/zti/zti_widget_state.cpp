#include "app/zti/zti_widget_state.h"

#include "app/controllers/app_controller.h"
#include "catalogue/papers/paper_runs.h"
#include "core/preferences.h"
#include "core/ui/loading_manager.h"
#include "core/ui/toast_manager.h"
#include "progress/stores/history_database.h"

ZtiWidgetState::ZtiWidgetState(QObject *parent) : QObject(parent), m_model(this) {}

QString ZtiWidgetState::resumeKey(qint64 paperId)
{
    return QStringLiteral("zti_") + QString::number(paperId);
}

QString ZtiWidgetState::failureText()
{
    return QStringLiteral("试题载入失败，请联系客服");
}

void ZtiWidgetState::setCategoryId(int id)
{
    if (qint64(id) == m_categoryId)
        return;
    m_categoryId = id;
    emit categoryIdChanged();
    if (m_complete)
        reload();
}

void ZtiWidgetState::componentComplete()
{
    m_complete = true;
    reload();
}

void ZtiWidgetState::reload()
{
    load(this, m_categoryId, ++m_generation);
}

QCoro::Task<void> ZtiWidgetState::load(QPointer<ZtiWidgetState> self, qint64 categoryId, quint64 generation)
{
    QList<PaperListData> papers = co_await PaperRuns::loadPastPapers(categoryId);
    // A later load (another category) owns the cards.
    if (!self || generation != self->m_generation)
        co_return;
    self->m_model.reset(std::move(papers));
    emit self->loaded();
}

bool ZtiWidgetState::beginStart()
{
    if (m_busy)
        return false;
    m_busy = true;
    emit busyChanged();
    return true;
}

void ZtiWidgetState::endStart(bool entered)
{
    m_busy = false;
    emit busyChanged();
    emit startFinished(entered);
}

void ZtiWidgetState::practise(int row)
{
    if (row < 0 || row >= m_model.rowCount() || !beginStart())
        return;
    runPractise(this, m_model.papers().at(row), m_categoryId);
}

void ZtiWidgetState::startExam(int row)
{
    if (row < 0 || row >= m_model.rowCount() || !beginStart())
        return;
    runExam(this, m_model.papers().at(row), m_categoryId);
}

QCoro::Task<void> ZtiWidgetState::runPractise(QPointer<ZtiWidgetState> self, PaperListData paper, qint64 categoryId)
{
    LoadingGuard loading;
    const qint64 paperId = paper.id.value_or(0);
    if (ZtiPaperModel::finished(paper)) {
        // The card may be older than the history: after a restart and some practice it still
        // reads "重新练习". Clear only when the store still says every question was answered;
        // otherwise the card catches up and the practice goes on where it stopped.
        const auto totals = co_await HistoryDatabase::getTotalHistoryByPaperId(paperId);
        const qint64 done = totals ? totals->com : 0;
        if (done == paper.total) {
            co_await HistoryDatabase::deleteWithPaperId(paperId);
            AppController::instance()->prefs().remove(resumeKey(paperId));
        } else if (self) {
            self->m_model.setDoneCount(paperId, done);
        }
    }
    const RunStart result = co_await PaperRuns::startPastPractice(paperId, categoryId);
    loading.release();
    if (result != RunStart::Entered)
        ToastManager::show(failureText());
    if (self)
        self->endStart(result == RunStart::Entered);
}

QCoro::Task<void> ZtiWidgetState::runExam(QPointer<ZtiWidgetState> self, PaperListData paper, qint64 categoryId)
{
    LoadingGuard loading;
    const RunStart result = co_await PaperRuns::startPastExam(paper.id.value_or(0), categoryId);
    loading.release();
    if (result != RunStart::Entered)
        ToastManager::show(failureText());
    if (self)
        self->endStart(result == RunStart::Entered);
}
