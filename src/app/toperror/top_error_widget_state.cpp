/*
 * Keeps the state of a page that shows one category's frequently missed questions as a set and
 * starts practice on it. Loading takes the set from a list the user has adopted, from the first
 * stored run, or from the service, in that order; the answers of that set are then read and give
 * the error rate. Updating compares a fresh list with the shown one and asks before replacing it,
 * while tapping the button re-reads the store to choose between continuing and restarting. These
 * are coroutines that can overlap, so after a wait they check that the page still exists and that
 * the category, load ticket or set generation they began with is current.
 */
#include "app/toperror/top_error_widget_state.h"

#include "catalogue/special/special_practice.h"
#include "core/models/app_state.h"
#include "core/nav/navigator.h"
#include "core/ui/basic_dialog.h"
#include "core/ui/loading_manager.h"
#include "core/ui/toast_manager.h"
#include "practice/assembly/question_database.h"
#include "practice/run/practice_type.h"
#include "practice/run/run_environment.h"
#include "progress/stores/paper_database.h"
#include "core/util/unawaited.h"
#include "core/nav/route_names.h"

#include <QPointer>
#include <QSet>

namespace {
// Order and duplicates do not count: [3, 1, 1] and [1, 3] are the same set, and so are two empty
// lists.
bool sameIds(const QList<qint64> &a, const QList<qint64> &b)
{
    return QSet<qint64>(a.cbegin(), a.cend()) == QSet<qint64>(b.cbegin(), b.cend());
}
} // namespace

TopErrorWidgetState::TopErrorWidgetState(QObject *parent) : TopErrorWidgetState(nullptr, parent) {}

// A null context is what the shorter constructor passes; the context is looked up through
// m_context.get(this) at each use.
TopErrorWidgetState::TopErrorWidgetState(std::shared_ptr<const AppContext> context, QObject *parent)
    : CatalogueContentState(parent), m_context(std::move(context))
{
    setRoute(pageRoute);
}

// A clock set on this object wins over the clock of the runs' environment.
QDateTime TopErrorWidgetState::now() const
{
    return m_clock ? m_clock->now() : m_context.get(this).runs->env().now();
}

QString TopErrorWidgetState::title() const
{
    // An unknown category and a category with an empty name both give "--" before the suffix.
    const auto category = m_context.get(this).appState->getCategoryById(categoryId());
    const QString name = category && !category->name.isEmpty() ? category->name : QStringLiteral("--");
    return name + QStringLiteral("高频错题-题集");
}

QString TopErrorWidgetState::createdAtText() const
{
    return m_createdAt && m_createdAt->isValid() ? m_createdAt->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                                 : QStringLiteral("-");
}

// Completion is tested first, so a set that counts as both complete and continued offers the
// restart, which is also what handleTap() decides from isComplete().
QString TopErrorWidgetState::buttonText() const
{
    if (isComplete())
        return QStringLiteral("重新练习");
    if (isContinue())
        return QStringLiteral("继续练习");
    return QStringLiteral("开始练习");
}

// Replaces the shown ids and raises the generation even when the ids are equal. Coroutines compare
// the generation after a wait: a fetch begun at generation 4 drops its result if a load has taken
// a set meanwhile and made it 5. Assigning m_questionIds without this step would let late answers
// land on the wrong set.
void TopErrorWidgetState::takeSet(QList<qint64> ids)
{
    m_questionIds = std::move(ids);
    ++m_setGeneration;
}

// The ticket identifies this load; once it is no longer current, the load stops without touching
// the page or reporting that it finished.
QCoro::Task<void> TopErrorWidgetState::load(qint64 categoryId, int ticket)
{
    QPointer<TopErrorWidgetState> self(this);
    auto read = PaperDatabase::getWithType(PracticeType::TopError, categoryId);
    const QList<Paper> runs = co_await std::move(read);
    if (!self || !isCurrent(ticket))
        co_return;
    // A set the user took stays until the store holds a run of it, or another category is shown.
    if (m_chosen
        && (m_chosen->categoryId != categoryId
            || (!runs.isEmpty() && sameIds(runs.first().questionIds.value_or(QList<qint64>()), m_chosen->ids))))
        m_chosen.reset();
    // The adopted list goes before a stored run with other questions. With {1, 2, 3} adopted and
    // {1, 2} in the first run, the page shows {1, 2, 3} and no run uuid.
    if (m_chosen) {
        showChosen();
        auto answers = afterFetch();
        co_await std::move(answers);
    } else if (!runs.isEmpty()) {
        // A run stores the questions it held: the bank's only.
        const Paper &run = runs.first();
        takeSet(run.questionIds.value_or(QList<qint64>()));
        m_createdAt = run.createdAt;
        m_uuid = run.uuid;
        m_historyList.clear();
        m_errorRate = 0;
        emit changed();
        auto answers = afterFetch();
        co_await std::move(answers);
    } else {
        // Clears the previous figures before the request, so they are not shown under the new
        // category if it fails. This must come before fetchNew(), which records the generation at
        // its start and would otherwise discard its own result.
        takeSet({});
        m_createdAt.reset();
        m_uuid.clear();
        m_historyList.clear();
        m_errorRate = 0;
        emit changed();
        auto fetch = fetchNew(false);
        co_await std::move(fetch);
    }
    // The waits above may have outlived the page, hence the second check before a member is
    // called.
    if (self && isCurrent(ticket))
        finishLoad(ticket);
}

// Shows m_chosen, which must hold a value. The uuid is emptied because the list is not tied to a
// stored run yet; history and error rate stay empty until afterFetch() fills them.
void TopErrorWidgetState::showChosen()
{
    takeSet(m_chosen->ids);
    m_createdAt = m_chosen->createdAt;
    m_uuid.clear();
    m_historyList.clear();
    m_errorRate = 0;
    emit changed();
}

void TopErrorWidgetState::update()
{
    Unawaited::start(fetchNew(true), QStringLiteral("Top error set update"), TopErrorSet::loadFailureToast());
}

void TopErrorWidgetState::practise()
{
    Unawaited::start(handleTap(), QStringLiteral("Top error practice"), TopErrorSet::loadFailureToast());
}

// With isShowDialog false the fetched list is taken at once, as load() needs; with true the user
// is asked first, or told that nothing is new.
QCoro::Task<void> TopErrorWidgetState::fetchNew(bool isShowDialog)
{
    QPointer<TopErrorWidgetState> self(this);
    const qint64 categoryId = this->categoryId();
    const int setGeneration = m_setGeneration;
    LoadingGuard overlay({}, 1000);
    // Held for the request: the page may go (and its context with it) while it runs.
    const std::shared_ptr<SpecialSource> service = m_context.get(this).special;
    auto fetch = TopErrorSet::fetch(*service, categoryId);
    // No value means the request failed, whereas an empty list is a valid answer and goes on.
    const std::optional<QList<qint64>> fresh = co_await std::move(fetch);
    // A failed request, or a category or set that changed meanwhile: nothing changes.
    if (!self || !fresh || self->categoryId() != categoryId || m_setGeneration != setGeneration)
        co_return;
    if (!isShowDialog) {
        // An empty list is nothing to keep: the next load asks again.
        m_chosen = ChosenSet{categoryId, *fresh, now()};
        showChosen();
        // Reset only after showChosen(), which reads m_chosen.
        if (fresh->isEmpty())
            m_chosen.reset();
        auto answers = afterFetch();
        co_await std::move(answers);
        co_return;
    }
    const TopErrorDiff d = TopErrorSet::diff(m_questionIds, *fresh);
    if (d.changed()) {
        ConfirmDialogArgs args;
        args.title = QStringLiteral("更新提示");
        args.contentComponent = QStringLiteral("qrc:/Quorvel/toperror/TopErrorUpdateBody.qml");
        args.contentProperties = {{"html", TopErrorSet::updateHtml(d, int(fresh->size()))}};
        args.cancel = QStringLiteral("取消更新");
        args.confirm = QStringLiteral("立即更新");
        // Named arguments: GCC 12 destroys temporaries of a coroutine call twice.
        QList<qint64> freshIds = *fresh;
        // The question stays open after the overlay goes.
        Unawaited::start(askUpdate(self, std::move(args), std::move(freshIds), categoryId, setGeneration),
                         QStringLiteral("Top error set update question"), TopErrorSet::loadFailureToast());
        co_return;
    }
    ToastManager::show(QStringLiteral("暂无更新"));
    m_createdAt = now();
    // The adopted list carries its own time, which the next load shows again; without this line
    // that load would bring back the old one.
    if (m_chosen)
        m_chosen->createdAt = *m_createdAt;
    // Only a set tied to a stored run has a row to stamp.
    if (!m_uuid.isEmpty()) {
        Json changes = Json::object();
        changes["created_at"] = TopErrorSet::storedTime(*m_createdAt).toStdString();
        Unawaited::start(PaperDatabase::updateWithId(m_uuid, std::move(changes)), QStringLiteral("Top error set stamp"));
    }
    emit changed();
}

QCoro::Task<void> TopErrorWidgetState::askUpdate(QPointer<TopErrorWidgetState> self, ConfirmDialogArgs args,
                                                 QList<qint64> ids, qint64 categoryId, int setGeneration)
{
    // The page may be destroyed while the question is open, so everything after the wait goes
    // through self.
    auto dialog = BasicDialog::showConfirmDialog(std::move(args));
    const bool accepted = co_await std::move(dialog);
    // "立即更新" takes the list unless the page shows another category or set by now.
    if (!accepted || !self || self->categoryId() != categoryId || self->m_setGeneration != setGeneration)
        co_return;
    self->m_chosen = ChosenSet{categoryId, std::move(ids), self->now()};
    self->showChosen();
    auto answers = self->afterFetch();
    co_await std::move(answers);
}

// Reads the stored answers of the shown set and derives the error rate. Callers take the set
// first, because both the ids and the generation are read at the start.
QCoro::Task<void> TopErrorWidgetState::afterFetch()
{
    QPointer<TopErrorWidgetState> self(this);
    const int setGeneration = m_setGeneration;
    auto read = HistoryDatabase::getWithIds(m_questionIds, false, PracticeType::TopError);
    QList<History> answers = co_await std::move(read);
    if (!self || m_setGeneration != setGeneration)
        co_return; // another set is shown by now
    m_historyList = std::move(answers);
    m_errorRate = TopErrorSet::errorRate(m_historyList);
    emit changed();
}

void TopErrorWidgetState::openFeedback()
{
    m_context.get(this).navigator->push(RouteNames::feedback, {{"id", 11}, {"from", QStringLiteral("高频错题")}});
}

// Re-reads the run and its answers, then hands a question builder to the starter. Ids and
// generation are copied up front so that the whole start concerns the set that was tapped.
QCoro::Task<RunStarter::Outcome> TopErrorWidgetState::handleTap()
{
    if (starter().busy())
        co_return RunStarter::Outcome::Busy;
    QPointer<TopErrorWidgetState> self(this);
    const qint64 categoryId = this->categoryId();
    const QList<qint64> ids = m_questionIds;
    const int setGeneration = m_setGeneration;

    // The figures are those of the last load; a run since then may have made a new run of this
    // set or answered it. Look at the store again before deciding between continue and restart.
    bool restart = false;
    {
        // The overlay lasts for this block only and is gone before the starter begins.
        LoadingGuard overlay;
        auto read = PaperDatabase::getWithType(PracticeType::TopError, categoryId);
        const QList<Paper> runs = co_await std::move(read);
        if (!self || self->categoryId() != categoryId || m_setGeneration != setGeneration)
            co_return RunStarter::Outcome::Dropped;
        // An empty set never picks up a stored run, although two empty lists would compare equal.
        if (!runs.isEmpty() && !ids.isEmpty() && sameIds(runs.first().questionIds.value_or(QList<qint64>()), ids))
            m_uuid = runs.first().uuid; // continue the stored run of this set
        auto answers = HistoryDatabase::getWithIds(ids, false, PracticeType::TopError);
        QList<History> current = co_await std::move(answers);
        if (!self || self->categoryId() != categoryId || m_setGeneration != setGeneration)
            co_return RunStarter::Outcome::Dropped;
        m_historyList = std::move(current);
        m_errorRate = TopErrorSet::errorRate(m_historyList);
        // Evaluated after the fresh answers are in place, not from those of the last load.
        restart = isComplete();
        emit changed();
    }

    RunStartOptions o;
    o.emptyToast = TopErrorSet::loadFailureToast();
    o.resumeKey = TopErrorSet::resumeKey(categoryId);
    if (restart) {
        // A restart must not carry the finished run's uuid into the options below. The old answers
        // are deleted by the callback given to the starter, not here.
        m_uuid.clear();
        o.restart = [ids]() -> QCoro::Task<void> {
            auto clear = HistoryDatabase::deleteWithIds(ids);
            co_await std::move(clear);
        };
    }
    QuestionByIdsOptions options;
    options.ids = ids;
    options.categoryId = categoryId;
    options.practiceType = PracticeType::TopError;
    const auto category = m_context.get(this).appState->getCategoryById(categoryId);
    const RunContext runs = *m_context.get(this).runs;
    options.name = TopErrorSet::runName(runs.env().today(), category ? category->name : QString());
    options.uuid = m_uuid;
    // Options and run context are captured by value, so building the questions does not depend on
    // the page.
    RunStarter::HandlerBuilder build = [options, runs]() -> QCoro::Task<QuestionHandler *> {
        auto t = QuestionDatabase::getQuestionByIds(options, runs);
        co_return co_await std::move(t);
    };
    auto task = starter().startHandler(std::move(build), std::move(o));
    const auto outcome = co_await std::move(task);
    // The outcome is returned even if the page has gone; only the signal needs it alive.
    if (self)
        emit self->startFinished(outcome);
    co_return outcome;
}
