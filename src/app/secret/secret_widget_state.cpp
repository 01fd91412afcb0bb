/*
 * Loads a category's mock papers into two card models and keeps the current section locked until
 * its opening time. A load first works out that time from the exam date, then fetches and shows
 * the papers, and merges in the best scores last, so cards appear before their scores. The timer
 * only compares the clock with the stored opening time and ends itself once the lock is lifted.
 * After each wait the coroutines check that the object still exists, and load also checks its
 * ticket, before members are touched.
 */
#include "app/secret/secret_widget_state.h"

#include "catalogue/papers/paper_runs.h"
#include "app/startup/app_seams.h"
#include "core/ui/loading_manager.h"
#include "core/util/unawaited.h"
#include "core/nav/route_names.h"

#include <algorithm>
#include <cmath>

SecretWidgetState::SecretWidgetState(QObject *parent) : SecretWidgetState(nullptr, parent) {}

SecretWidgetState::SecretWidgetState(std::shared_ptr<const AppContext> context, QObject *parent)
    : CatalogueContentState(parent), m_context(std::move(context)), m_current(this), m_past(this)
{
    setRoute(RouteNames::secret);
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

// Every load calls this, running timer or not; the early return keeps the signal to real changes.
void SecretWidgetState::stopWatch()
{
    if (!m_watch.isActive())
        return;
    m_watch.stop();
    emit watchRunningChanged();
}

// The flag only goes from false to true, so isOpenChanged is emitted at most once per object.
void SecretWidgetState::setOpen()
{
    if (m_isOpen)
        return;
    m_isOpen = true;
    emit isOpenChanged();
}

bool SecretWidgetState::fetchExamTime()
{
    // A watch left from an earlier load ends first; it is started again below only if the new
    // schedule asks for it.
    stopWatch();
    std::optional<QDateTime> examDate;
    if (m_examDate)
        examDate = m_examDate();
    else
        examDate = m_context.get(this).examDates->examDate();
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

QDateTime SecretWidgetState::now() const
{
    if (m_clock)
        return m_clock->now();
    const AppContext *context = m_context.find(this);
    return Clock::orSystem(context ? context->clock : nullptr).now();
}

void SecretWidgetState::tick()
{
    // With 1500 ms left the watch goes on; 999 ms, or a negative figure once the time has passed,
    // opens the section.
    const qint64 left = m_openingTime.toMSecsSinceEpoch() - now().toMSecsSinceEpoch();
    // Whole seconds left, rounded down; under one second the lock lifts.
    if (left < 1000) {
        setOpen();
        stopWatch();
    }
}

namespace {
constexpr double kCard = 300, kSpacing = 20;
} // namespace

int SecretWidgetState::cardsPerRow(double availableWidth)
{
    // n cards need n * 300 + (n - 1) * 20, so with one more spacing added to the width each card
    // takes 320: 940 gives 960 / 320 = 3 cards, 939 gives 2. A width that is not finite counts as
    // one card, and the upper clamp keeps the conversion to int in range.
    const double fitting = std::isfinite(availableWidth) ? std::floor((availableWidth + kSpacing) / (kCard + kSpacing)) : 1;
    return int(std::clamp(fitting, 1.0, 1000.0));
}

double SecretWidgetState::rowWidth(double availableWidth, int count)
{
    const int n = std::clamp(count, 1, cardsPerRow(availableWidth));
    return n * kCard + (n - 1) * kSpacing;
}

double SecretWidgetState::rowsX(double availableWidth, int currentCount, int pastCount)
{
    // In a width of 1000 with 2 and 5 cards the rows are 620 and 940 wide, so both sections start
    // at (1000 - 940) / 2 = 30.
    const double block = std::max(rowWidth(availableWidth, currentCount), rowWidth(availableWidth, pastCount));
    return std::max(0.0, (availableWidth - block) / 2);
}

QCoro::Task<void> SecretWidgetState::load(qint64 categoryId, int ticket)
{
    QPointer<SecretWidgetState> self(this);
    // Without an exam date there is no opening time: nothing is fetched.
    if (!fetchExamTime()) {
        finishLoad(ticket);
        co_return;
    }
    SecretPaperLists lists;
    {
        // The block ends the guard with the fetch, so the wait for the scores is not covered by
        // it.
        LoadingGuard loading;
        lists = co_await SecretPapers::fetch(categoryId);
    }
    if (!self || !isCurrent(ticket))
        co_return;
    // The ids are collected now because the lists are moved into the models below.
    QList<qint64> ids;
    for (const auto *list : {&lists.current, &lists.past})
        for (const auto &p : *list)
            ids.append(*p.id);
    if (reloadsShown(categoryId)) {
        m_current.update(std::move(lists.current));
        m_past.update(std::move(lists.past));
    } else {
        m_current.reset(std::move(lists.current));
        m_past.reset(std::move(lists.past));
    }
    auto scores = SecretPapers::bestScores(ids);
    const QMap<qint64, double> best = co_await std::move(scores);
    if (!self || !isCurrent(ticket))
        co_return;
    m_current.applyScores(best);
    m_past.applyScores(best);
    finishLoad(ticket);
}

void SecretWidgetState::startExam(bool current, int row)
{
    const SecretPaperModel &model = current ? m_current : m_past;
    if (row < 0 || row >= model.rowCount() || starting())
        return;
    // A locked paper cannot be started (the view covers its button too).
    if (current && !m_isOpen)
        return;
    Unawaited::start(runExam(this, model.papers().at(row)), QStringLiteral("Secret paper"), failureText());
}

// Static and given a QPointer, because the page can go while the run is being built. The paper is
// a copy, so a reload that replaces the model's rows does not change what is started, and the
// builder captures its source, paper and category without going back through the page.
QCoro::Task<void> SecretWidgetState::runExam(QPointer<SecretWidgetState> self, PaperListData paper)
{
    const qint64 categoryId = self->categoryId();
    RunStartOptions o;
    // Also a paper whose questions are all missing from the bank: it is not entered.
    o.emptyToast = failureText();
    // Builders and options go in as named objects: GCC 12 destroys temporaries made inside a
    // co_await expression twice.
    RunStarter::Builder build = [source = self->m_context.get(self).paperRuns, paper, categoryId] {
        return source->buildMockPaper(paper, categoryId);
    };
    auto task = self->starter().start(std::move(build), std::move(o));
    const auto outcome = co_await std::move(task);
    if (self)
        emit self->startFinished(outcome);
}
