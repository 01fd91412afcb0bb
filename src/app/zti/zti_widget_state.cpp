#include "app/zti/zti_widget_state.h"

#include "catalogue/papers/paper_runs.h"
#include "practice/run/resume_keys.h"
#include "progress/stores/history_database.h"
#include "core/util/unawaited.h"

ZtiWidgetState::ZtiWidgetState(QObject *parent) : ZtiWidgetState(nullptr, parent) {}

ZtiWidgetState::ZtiWidgetState(std::shared_ptr<const AppContext> context, QObject *parent)
    : CatalogueContentState(parent), m_context(std::move(context)), m_model(this)
{
    setRoute(pageRoute);
}

QString ZtiWidgetState::resumeKey(qint64 paperId)
{
    return ResumeKeys::pastPaper(paperId);
}

QString ZtiWidgetState::failureText()
{
    return QStringLiteral("试题载入失败，请联系客服");
}

QCoro::Task<void> ZtiWidgetState::load(qint64 categoryId, int ticket)
{
    QPointer<ZtiWidgetState> self(this);
    // Held for the whole read: the page may go (and its context with it) while it runs.
    const std::shared_ptr<PaperRunSource> source = m_context.get(this).paperRuns;
    auto read = source->loadPastPapers(categoryId);
    QList<PaperListData> papers = co_await std::move(read);
    if (!self || !isCurrent(ticket))
        co_return;
    if (reloadsShown(categoryId))
        m_model.update(std::move(papers));
    else
        m_model.reset(std::move(papers));
    finishLoad(ticket);
}

void ZtiWidgetState::practise(int row)
{
    if (row < 0 || row >= m_model.rowCount() || starting())
        return;
    Unawaited::start(runPractise(this, m_model.papers().at(row)), QStringLiteral("Past paper practice"), failureText());
}

void ZtiWidgetState::startExam(int row)
{
    if (row < 0 || row >= m_model.rowCount() || starting())
        return;
    Unawaited::start(runExam(this, m_model.papers().at(row)), QStringLiteral("Past paper exam"), failureText());
}

QCoro::Task<void> ZtiWidgetState::clearPractice(qint64 paperId)
{
    co_await HistoryDatabase::deleteWithPaperId(paperId);
}

QCoro::Task<void> ZtiWidgetState::runPractise(QPointer<ZtiWidgetState> self, PaperListData paper)
{
    const qint64 paperId = paper.id.value_or(0);
    const qint64 categoryId = self->categoryId();
    RunStartOptions o;
    o.resumeKey = resumeKey(paperId);
    o.emptyToast = failureText();
    if (ZtiPaperModel::finished(paper)) {
        // The card may be older than the history: after a restart and some practice it still
        // reads "重新练习". Clear only when the store still says every question was answered;
        // otherwise the card catches up and the practice goes on where it stopped.
        const auto totals = co_await HistoryDatabase::getTotalHistoryByPaperId(paperId);
        if (!self)
            co_return;
        const qint64 done = totals ? totals->com : 0;
        if (done == paper.total)
            o.restart = [paperId] { return clearPractice(paperId); };
        else
            self->m_model.setDoneCount(paperId, done);
    }
    // Builders and options go in as named objects: GCC 12 destroys temporaries made inside a
    // co_await expression twice.
    RunStarter::Builder build = [source = self->m_context.get(self).paperRuns, paperId, categoryId] {
        return source->buildPastPaper(paperId, categoryId, false);
    };
    auto task = self->starter().start(std::move(build), std::move(o));
    const auto outcome = co_await std::move(task);
    if (self)
        emit self->startFinished(outcome);
}

QCoro::Task<void> ZtiWidgetState::runExam(QPointer<ZtiWidgetState> self, PaperListData paper)
{
    const qint64 paperId = paper.id.value_or(0);
    const qint64 categoryId = self->categoryId();
    RunStartOptions o;
    o.emptyToast = failureText();
    RunStarter::Builder build = [source = self->m_context.get(self).paperRuns, paperId, categoryId] {
        return source->buildPastPaper(paperId, categoryId, true);
    };
    auto task = self->starter().start(std::move(build), std::move(o));
    const auto outcome = co_await std::move(task);
    if (self)
        emit self->startFinished(outcome);
}
