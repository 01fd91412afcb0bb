/*
 * Drives the result page of a finished question run. Handing it a run resets the page, fills the
 * summary and answer card at once and, when the component is complete, starts loading the chapter
 * breakdown, which arrives later. The analysis buttons and card taps all end in
 * redirectQuestionPage, which builds a separate run and enters it. Both coroutines check after
 * their wait that the page still exists, and initData also that its run is still the one shown.
 * The open flags of rows live in the view-state store, not in this object.
 */
#include "question_result_page_state.h"

#include "app/catalogue/view_state_store.h"
#include "core/nav/navigator.h"
#include "core/ui/loading_manager.h"
#include "core/ui/toast_manager.h"
#include "app/startup/app_seams.h"
#include "practice/result/analysis_run.h"
#include "practice/result/result_answer_card.h"
#include "practice/result/result_breakdown.h"
#include "practice/run/question_handler.h"
#include "core/util/unawaited.h"

#include <QDebug>

namespace {

QString loadFailedText() { return QStringLiteral("试题载入失败，请联系客服处理"); }

} // namespace

QuestionResultPageState::QuestionResultPageState(QObject *parent) : QObject(parent) {}

QuestionResultPageState::QuestionResultPageState(std::shared_ptr<const AppContext> context, QObject *parent)
    : QObject(parent), m_context(std::move(context))
{
}

QuestionResultPageState::~QuestionResultPageState() = default;

void QuestionResultPageState::componentComplete()
{
    // Set first, because setHandler starts the breakdown only on a complete component. A handler
    // assigned earlier, during creation, has had its load held back, and the second branch makes
    // up for that.
    m_complete = true;
    // The page is created as the top of the stack: its arguments are the current ones.
    if (!m_handler)
        setHandler(m_context.get(this).navigator->currentArguments().value(QStringLiteral("handler")).value<QObject *>());
    else if (!m_breakdownStarted)
        Unawaited::start(initData(), QStringLiteral("Result page"), loadFailedText());
}

QObject *QuestionResultPageState::handler() const { return m_handler.data(); }

QuestionHandler *QuestionResultPageState::currQuestionHandler() const { return m_handler.data(); }

void QuestionResultPageState::setHandler(QObject *handler)
{
    // An object of another type casts to null and so clears the page like a null handler does.
    auto *run = qobject_cast<QuestionHandler *>(handler);
    if (run == m_handler)
        return;
    // The old run is released and the new one claimed in pairs, so every ownedBy of this page is
    // matched by a releasedBy when the handler is replaced.
    if (m_handler)
        m_handler->releasedBy(this);
    m_handler = run;
    // The page keeps the run it shows.
    if (m_handler)
        m_handler->ownedBy(this);
    // Clearing the flag lets initData run again for the new run; a load still pending for the old
    // one is dropped by the handler check after its wait.
    m_breakdownStarted = false;
    m_chapterList.clear();
    m_chapterRows.clear();
    // Every result page starts with its rows collapsed.
    m_context.get(this).viewStates->clearRoute(QString::fromLatin1(route));
    // Summary and card are rebuilt before handlerChanged is emitted, so listeners find figures
    // that belong to the new run.
    refresh();
    emit handlerChanged();
    emit chapterRowsChanged();
    emit sectionsChanged();
    if (m_complete)
        Unawaited::start(initData(), QStringLiteral("Result page"), loadFailedText());
}

std::optional<FinishedRun> QuestionResultPageState::finishedRun() const
{
    if (!m_handler)
        return std::nullopt;
    return FinishedRun::of(*m_handler);
}

void QuestionResultPageState::refresh()
{
    const std::optional<FinishedRun> run = finishedRun();
    // Without a run the summary falls back to a default one, so the getters never show figures of
    // the previous run.
    m_summary = run ? ResultSummary::of(*run) : ResultSummary{};
    m_cardIds.clear();
    m_cardGroups.clear();
    if (run) {
        const ResultAnswerCard card = ResultAnswerCard::of(*run);
        // Kept beside the groups because openCardItem uses an item's position as an index into
        // this list.
        m_cardIds = card.ids;
        for (const ResultCardGroup &g : card.groups) {
            QVariantList items;
            for (const ResultCardItem &item : g.items)
                items.append(QVariantMap{{QStringLiteral("number"), item.number},
                                         {QStringLiteral("position"), item.position},
                                         {QStringLiteral("state"), int(item.state)}});
            m_cardGroups.append(QVariantMap{{QStringLiteral("heading"), g.heading}, {QStringLiteral("items"), items}});
        }
    }
    emit figuresChanged();
}

QStringList QuestionResultPageState::sections() const
{
    QStringList s{QStringLiteral("summary")};
    if (!m_chapterList.isEmpty())
        s << QStringLiteral("breakdown");
    s << QStringLiteral("card");
    return s;
}

// Turns chapters into nested row maps, calling itself for the children of top chapters. A chapter
// with no parent id counts as a leaf, since the stand-by value -1 is not 0.
QVariantList QuestionResultPageState::rowsToVariant(const QList<ChapterData> &rows, const QString &prefix)
{
    QVariantList out;
    for (int i = 0; i < rows.size(); ++i) {
        const ChapterData &c = rows[i];
        // The key is the path of indexes: the third child of the first chapter has prefix "0" and
        // i = 2, giving "0/2". The expanded flags are stored under it, so a new key format would
        // lose their match.
        const QString key = prefix.isEmpty() ? QString::number(i) : prefix + QLatin1Char('/') + QString::number(i);
        // A top chapter (parent id 0) is a bold row with its sub-chapters; anything else is a
        // leaf row, which never shows sub-chapters of its own.
        const bool top = c.parentId.value_or(-1) == 0;
        const ResultChapterFigures f = ResultChapterFigures::of(c);
        out.append(QVariantMap{
            {QStringLiteral("key"), key},
            {QStringLiteral("title"), c.name.value_or(QString())},
            {QStringLiteral("bold"), top},
            {QStringLiteral("hideEmptyIcon"), !top},
            {QStringLiteral("count"), f.count},
            {QStringLiteral("correct"), f.correct},
            {QStringLiteral("accuracy"), f.accuracy},
            {QStringLiteral("unanswered"), f.unanswered},
            {QStringLiteral("children"), top ? rowsToVariant(c.children, key) : QVariantList{}},
        });
    }
    return out;
}

QCoro::Task<void> QuestionResultPageState::initData()
{
    if (m_breakdownStarted)
        co_return;
    const std::optional<FinishedRun> run = finishedRun();
    if (!run)
        co_return;
    // Set before the wait, so a second call during the load returns at once. It stays set after a
    // failure too, so the same run is not loaded again until the handler changes.
    m_breakdownStarted = true;
    const QPointer<QuestionResultPageState> self(this);
    const QPointer<QuestionHandler> forRun(m_handler);
    const std::shared_ptr<ResultService> service = m_context.get(this).results;
    QList<ChapterData> rows;
    try {
        // The task is made outside the co_await: GCC 12 destroys temporaries of such a call twice.
        auto task = service->loadBreakdown(*run);
        rows = co_await std::move(task);
    } catch (const std::exception &e) {
        // A failed breakdown is only logged: the rows stay empty, sections() leaves out that card,
        // and the summary and answer card remain usable.
        qWarning() << "result breakdown:" << e.what();
        co_return;
    }
    // Rows that arrive after the page has gone or has moved to another run are dropped, so they
    // cannot appear under the wrong result.
    if (!self || self->m_handler != forRun)
        co_return;
    self->m_chapterList = rows;
    self->m_chapterRows = rowsToVariant(rows);
    emit self->chapterRowsChanged();
    emit self->sectionsChanged();
}

namespace {
// Row "0/2" is kept as "resultChapters/0/2", apart from other entries of the same route.
QString rowPlace(const QString &key) { return QStringLiteral("resultChapters/") + key; }
} // namespace

bool QuestionResultPageState::rowExpanded(const QString &key) const
{
    // A row with no stored flag reads as collapsed, which is why clearing the route in setHandler
    // closes all rows.
    return m_context.get(this).viewStates->readBool(QString::fromLatin1(route), rowPlace(key), false);
}

void QuestionResultPageState::setRowExpanded(const QString &key, bool expanded)
{
    m_context.get(this).viewStates->write(QString::fromLatin1(route), rowPlace(key), expanded);
}

bool QuestionResultPageState::toggleRowExpanded(const QString &key)
{
    const bool expanded = !rowExpanded(key);
    setRowExpanded(key, expanded);
    return expanded;
}

void QuestionResultPageState::openWrongAnalysis()
{
    if (const auto run = finishedRun())
        Unawaited::start(redirectQuestionPage(AnalysisIds::wrongInRun(*run)), QStringLiteral("Analysis"), loadFailedText());
    else
        ToastManager::show(loadFailedText());
}

void QuestionResultPageState::openAllAnalysis()
{
    if (const auto run = finishedRun())
        Unawaited::start(redirectQuestionPage(AnalysisIds::answeredInRun(*run)), QStringLiteral("Analysis"), loadFailedText());
    else
        ToastManager::show(loadFailedText());
}

void QuestionResultPageState::openCardItem(int position)
{
    // The position comes from QML, so it is checked before it indexes the list; an empty card
    // rejects every position.
    if (position < 0 || position >= m_cardIds.size())
        return;
    // With card ids 11, 12, 13 and position 1, the whole list is passed and 12 becomes the
    // question to open at.
    Unawaited::start(redirectQuestionPage(m_cardIds, m_cardIds[position]), QStringLiteral("Analysis"), loadFailedText());
}

void QuestionResultPageState::clearErrors()
{
    m_context.get(this).navigator->replace(QString::fromLatin1(errorBookRoute));
}

// The ids are taken by value, so the coroutine keeps its own list during the wait even if
// refresh() rebuilds m_cardIds.
QCoro::Task<void> QuestionResultPageState::redirectQuestionPage(QList<qint64> questionIds, std::optional<qint64> focusId)
{
    const std::optional<FinishedRun> run = finishedRun();
    if (!run) {
        ToastManager::show(loadFailedText());
        co_return;
    }
    const QPointer<QuestionResultPageState> self(this);
    // A counter and not a flag: with two openings under way, the first to finish takes it from 2
    // to 1 and opening() stays true.
    ++m_opening;
    emit openingChanged();
    const std::shared_ptr<ResultService> service = m_context.get(this).results;
    LoadingGuard loading;
    QPointer<QuestionHandler> analysis;
    try {
        auto task = service->buildAnalysisRun(*run, questionIds);
        analysis = co_await std::move(task);
    } catch (const std::exception &e) {
        qWarning() << "analysis run:" << e.what();
        // An exception ends up as a null run, so both kinds of failure share the toast below.
        analysis = nullptr;
    }
    // Released by hand, before the toast or the new page, since the guard would otherwise last
    // until the coroutine ends.
    loading.release();
    // The counter is restored before any of the returns below, but only while the page exists to
    // hold it.
    if (self) {
        --self->m_opening;
        emit self->openingChanged();
    }
    if (!analysis) {
        ToastManager::show(loadFailedText());
        co_return;
    }
    if (!self) {
        // The result page went away while the run was built.
        analysis->discard();
        co_return;
    }
    const int index = AnalysisRun::openingIndex(analysis->questionList(), focusId);
    // If the run cannot be entered, it is discarded here, as nothing else in this function would
    // dispose of it.
    if (!analysis->enterQuestionPage(index)) {
        analysis->discard();
        ToastManager::show(loadFailedText());
    }
}
