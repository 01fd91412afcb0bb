/*
 * Runs one practice start at a time as a coroutine, from the optional restart through the builder
 * to the question page. Flags and the owner pointer live in a block that the starter and each
 * running start hold together, so a start can finish after its starter is destroyed. startHandler
 * wraps an engine builder in the HandlerRun adapter and then takes the same path as start.
 */
#include "catalogue/run_starter.h"

#include "core/preferences.h"
#include "practice/run/question_handler.h"
#include "core/ui/loading_manager.h"
#include "core/ui/toast_manager.h"

#include <QDebug>
#include <QPointer>
#include <exception>

struct RunStarter::Shared
{
    bool busy = false;
    Preferences *prefs = nullptr;
    QPointer<RunStarter> owner;
};

RunStarter::RunStarter(QObject *parent)
    : QObject(parent), m_shared(std::make_shared<Shared>())
{
    m_shared->owner = this;
}

RunStarter::~RunStarter()
{
    // A start in flight sees the owner gone and drops its run.
    m_shared->owner = nullptr;
}

bool RunStarter::busy() const { return m_shared->busy; }

void RunStarter::setPreferences(Preferences *prefs) { m_shared->prefs = prefs; }

// Questions without a data id never match but still take up a position. Ids {none, 7, 9} with 9
// stored give 2; with 8 stored they give 0.
int RunStarter::startIndex(const QList<std::optional<qint64>> &dataIds, std::optional<qint64> stored)
{
    if (!stored)
        return 0;
    for (int i = 0; i < dataIds.size(); ++i)
        if (dataIds[i] && *dataIds[i] == *stored)
            return i;
    return 0;
}


QCoro::Task<RunStarter::Outcome> RunStarter::start(Builder build, RunStartOptions options)
{
    // Only the shared block is touched after an await: the starter may be gone by then.
    std::shared_ptr<Shared> s = m_shared;
    if (s->busy)
        co_return Outcome::Busy;
    s->busy = true;
    emit busyChanged();

    // Clears the flag on every exit, exceptions included, as the coroutine's locals are destroyed.
    // finish() emits before that, so a slot on finished still sees busy() as true.
    struct BusyReset
    {
        std::shared_ptr<Shared> s;
        ~BusyReset()
        {
            s->busy = false;
            if (s->owner)
                emit s->owner->busyChanged();
        }
    } busyReset{s};
    std::optional<LoadingGuard> loading;
    if (options.showLoading)
        loading.emplace(options.loadingText);

    auto finish = [s](Outcome o) {
        if (s->owner)
            emit s->owner->finished(o);
        return o;
    };
    // Looked up at each use, so setPreferences called during an await applies to the later steps.
    auto prefs = [s]() -> Preferences & { return s->prefs ? *s->prefs : Preferences::shared(); };

    std::unique_ptr<StartableRun> run;
    try {
        // The resume key goes only after restart has completed; if restart throws, the stored
        // position is kept.
        if (options.restart) {
            co_await options.restart();
            if (options.resumeKey)
                prefs().remove(*options.resumeKey);
        }
        // Without a builder run stays null, and the start ends as Empty with its toast.
        if (build)
            run = co_await build();
    } catch (const std::exception &e) {
        qWarning() << "run start failed:" << e.what();
        // Takes the overlay down before the toast appears; left to the destructor, it would stay
        // up until finished had been emitted.
        loading.reset();
        ToastManager::show(options.failureToast.isEmpty() ? options.emptyToast : options.failureToast);
        co_return finish(Outcome::Failed);
    }

    // Must precede any navigation: a page that is gone must not open a question page. No signal is
    // sent here, only the outcome is returned.
    if (!s->owner) {
        if (run)
            run->discard();
        co_return finish(Outcome::Dropped);
    }
    const QList<std::optional<qint64>> ids = run ? run->questionDataIds() : QList<std::optional<qint64>>();
    if (!run || ids.isEmpty()) {
        if (run)
            run->discard();
        loading.reset();
        ToastManager::show(options.emptyToast);
        co_return finish(Outcome::Empty);
    }

    int index = 0;
    const bool ignore = options.ignoreResume && options.ignoreResume(*run);
    if (options.resumeKey && !ignore) {
        index = startIndex(ids, prefs().getInt(*options.resumeKey));
    }
    if (!run->enterQuestionPage(index)) {
        run->discard();
        loading.reset();
        ToastManager::show(options.emptyToast);
        co_return finish(Outcome::Empty);
    }
    loading.reset();
    co_return finish(Outcome::Entered);
}

QCoro::Task<RunStarter::Outcome> RunStarter::startHandler(HandlerBuilder build, RunStartOptions options)
{
    Builder wrapped;
    // The lambda's coroutine reads build from the closure, not from a copy of its own. The closure
    // therefore has to outlive the task, which it does as a parameter of start.
    if (build)
        wrapped = [build]() -> QCoro::Task<std::unique_ptr<StartableRun>> {
            QuestionHandler *run = co_await build();
            co_return startableRun(run);
        };
    auto task = start(std::move(wrapped), std::move(options));
    co_return co_await std::move(task);
}

namespace {

class HandlerRun : public StartableRun
{
public:
    explicit HandlerRun(QuestionHandler *run) : m_run(run) {}
    QList<std::optional<qint64>> questionDataIds() const override
    {
        QList<std::optional<qint64>> ids;
        if (m_run)
            for (const QuestionListData &q : m_run->questionList())
                ids.append(q.dataId);
        return ids;
    }
    std::optional<int> sortType() const override
    {
        return m_run ? m_run->questionDetail().sortType : std::nullopt;
    }
    void discard() override
    {
        if (m_run)
            m_run->discard();
    }
    bool enterQuestionPage(int index) override { return m_run && m_run->enterQuestionPage(index); }

private:
    // Becomes null when the handler is deleted elsewhere; the adapter then reports no questions
    // and refuses to enter.
    QPointer<QuestionHandler> m_run;
};

} // namespace

std::unique_ptr<StartableRun> startableRun(QuestionHandler *run)
{
    if (!run)
        return {};
    return std::make_unique<HandlerRun>(run);
}
