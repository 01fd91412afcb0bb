/*
 * Keeps the state behind the question page: the answer card's rows, the clock, the switches and
 * the actions on the run it is shown. The run's change signals lead to refresh(), which rebuilds
 * the card from the run, raises the revision and emits refreshed(); elapsed seconds take their own
 * path and touch only the clock and the exam's hand-in at zero. User actions change the run or the
 * shared settings, not the card directly. Work that waits (favourites, pausing) runs as
 * coroutines, which must check after each wait that page and run still exist.
 */
#include "app/question/question_index_state.h"

#include "app/startup/app_seams.h"
#include "core/settings/setting_provider.h"
#include "core/ui/toast_manager.h"
#include "core/util/extensions.h"
#include "practice/run/answer_card.h"
#include "practice/run/question_handler.h"
#include "core/util/unawaited.h"

#include <QDebug>

// ---- answer card ----

int AnswerCardModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_items.size(); }

QVariant AnswerCardModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const Item &item = m_items.at(index.row());
    switch (role) {
    case NumberRole: return item.number;
    case CircleColorRole: return item.colors.background;
    case NumberColorRole: return item.colors.letter;
    case ActiveRole: return item.active;
    default: return {};
    }
}

QHash<int, QByteArray> AnswerCardModel::roleNames() const
{
    return {{NumberRole, "number"}, {CircleColorRole, "circleColor"}, {NumberColorRole, "numberColor"},
            {ActiveRole, "active"}};
}

// With an unchanged row count, only rows that differ are signalled, so moving from question 3 to 4
// normally touches two rows and the view keeps its delegates and scroll position. A different
// count resets the whole model, which also lets the loop below index both lists with the same i.
void AnswerCardModel::setItems(QList<Item> items)
{
    if (items.size() != m_items.size()) {
        beginResetModel();
        m_items = std::move(items);
        endResetModel();
        return;
    }
    for (int i = 0; i < items.size(); ++i) {
        if (items.at(i) == m_items.at(i))
            continue;
        m_items[i] = items.at(i);
        emit dataChanged(index(i), index(i));
    }
}

// ---- page ----

QuestionIndexState::QuestionIndexState(QObject *parent) : QObject(parent) {}

QuestionIndexState::QuestionIndexState(std::shared_ptr<const AppContext> context, QObject *parent)
    : QObject(parent), m_context(std::move(context))
{
}

QuestionIndexState::~QuestionIndexState() = default;

QObject *QuestionIndexState::handlerObject() const { return m_handler.data(); }

// An object of another type casts to null, so passing one detaches the current run just as passing
// null does.
void QuestionIndexState::setHandlerObject(QObject *handler) { setHandler(qobject_cast<QuestionHandler *>(handler)); }

// Swaps the run shown. The old run's connections are cut and its ownership is given up before the
// pointer changes, so it can no longer refresh this page. Setting the same run again does nothing,
// so the flags kept per run survive it.
void QuestionIndexState::setHandler(QuestionHandler *handler)
{
    if (m_handler == handler)
        return;
    for (const auto &c : m_connections)
        disconnect(c);
    m_connections.clear();
    if (m_handler)
        m_handler->releasedBy(this);
    m_handler = handler;
    // Both belong to one run: a new exam must be able to hand itself in at zero, and favourites
    // toggled in the old run must not hold back the stored ones of the new run.
    m_timeUpAsked = false;
    m_toggled.clear();
    if (m_handler) {
        // The page keeps the run it shows.
        m_handler->ownedBy(this);
        m_connections << connect(m_handler, &QuestionHandler::currentIndexChanged, this, &QuestionIndexState::refresh);
        m_connections << connect(m_handler, &QuestionHandler::isReciteChanged, this, &QuestionIndexState::refresh);
        m_connections << connect(m_handler, &QuestionHandler::usedSecChanged, this, &QuestionIndexState::onUsedSecChanged);
        m_connections << connect(m_handler, &QuestionHandler::answersChanged, this, &QuestionIndexState::refresh);
        m_connections << connect(m_handler, &QuestionHandler::endedChanged, this, &QuestionIndexState::refresh);
        m_connections << connect(m_handler, &QuestionHandler::timerChanged, this, &QuestionIndexState::watchTimer);
        watchTimer();
    }
    emit handlerChanged();
    refresh();
    emit clockChanged();
    if (m_handler)
        Unawaited::start(loadFavourites(), QStringLiteral("Favourites"));
}

// Fills in the stars after the run is already on screen. The store is held by a local shared
// pointer, so it outlives the wait even if the page does not. If the read fails, the stars stay as
// they were.
QCoro::Task<void> QuestionIndexState::loadFavourites()
{
    QPointer<QuestionIndexState> self(this);
    QPointer<QuestionHandler> run(m_handler);
    const std::shared_ptr<FavouriteStore> store = m_context.get(this).favourites;
    QList<qint64> ids;
    try {
        auto read = store->ids(run->categoryId());
        ids = co_await std::move(read);
    } catch (const std::exception &e) {
        qDebug().noquote() << "favourites not read:" << e.what();
        co_return;
    }
    // The page may show another run by now, or none.
    if (!self || !run || run != m_handler)
        co_return;
    const QSet<qint64> favourites(ids.cbegin(), ids.cend());
    // A question the user toggled while the read was under way keeps the user's choice, since the
    // ids read may predate it. Questions without an id are left alone.
    for (QuestionListData &q : run->questionList())
        if (q.id && !m_toggled.contains(*q.id))
            q.isCollect = favourites.contains(*q.id);
    refresh();
}

// The ticker's connection is kept apart from the others because the run can change its ticker
// while it stays on the page; the previous ticker is dropped first, so it no longer causes
// refreshes.
void QuestionIndexState::watchTimer()
{
    disconnect(m_timerConnection);
    if (m_handler && m_handler->timer())
        m_timerConnection = connect(m_handler->timer(), &RunTicker::activeChanged, this, &QuestionIndexState::refresh);
}

// Safe to call at any time, without a run too: the card is then emptied and the counters are
// zeroed. The signal comes last, so listeners read the new card, counters and revision together.
void QuestionIndexState::refresh()
{
    QList<AnswerCardModel::Item> items;
    if (m_handler) {
        m_counters = m_handler->counts();
        const auto &questions = m_handler->questionList();
        const auto &results = m_handler->resultList();
        const int current = m_handler->currentIndex();
        for (int i = 0; i < questions.size(); ++i) {
            const QuestionListData &q = questions.at(i);
            // results.value(i) gives a default result where the result list is shorter than the
            // question list. The current mark compares the question's own index, or its position
            // if it has none: a question at position 4 with index 6 is marked when the run's
            // current index is 6.
            const AnswerCardLook look =
                AnswerCard::look(m_handler->isExam(), q, results.value(i), std::nullopt, q.index.value_or(i) == current);
            AnswerCardModel::Item item;
            item.number = QString::number(look.label);
            item.colors = {look.circle, look.number};
            item.active = look.border;
            items.append(item);
        }
    } else {
        m_counters = {};
    }
    m_card.setItems(std::move(items));
    ++m_revision;
    emit refreshed();
}

bool QuestionIndexState::isExam() const { return m_handler && m_handler->isExam(); }

bool QuestionIndexState::isRecite() const { return m_handler && m_handler->isRecite(); }

// An unset isTemp counts as false. An exam that is not temporary therefore shows the hand-in
// button but no mode switch.
bool QuestionIndexState::showModeSwitch() const
{
    return m_handler && !m_handler->isExam() && !m_handler->questionDetail().isTemp.value_or(false);
}

bool QuestionIndexState::showAutoSwitches() const { return showModeSwitch(); }

bool QuestionIndexState::showHandIn() const { return m_handler && !m_handler->questionDetail().isTemp.value_or(false); }

QString QuestionIndexState::handInText() const { return isExam() ? QStringLiteral("交卷") : QStringLiteral("完成"); }

QString QuestionIndexState::clockText() const
{
    if (!m_handler)
        return QuestionRules::clockText(0);
    return QuestionRules::clockText(QuestionRules::remainingSeconds(m_handler->questionDetail(), m_handler->usedSec()));
}

bool QuestionIndexState::clockRunning() const { return m_handler && m_handler->timer() && m_handler->timer()->isActive(); }

QString QuestionIndexState::examScoreText() const
{
    return m_handler ? DoubleExtension::gz(m_handler->questionDetail().score.value_or(100)) : QString();
}

QString QuestionIndexState::examTimeText() const
{
    return m_handler ? DoubleExtension::gz(m_handler->questionDetail().answerTime.value_or(30)) : QString();
}

// Read from the settings on every call, with no copy in the page, so a change made elsewhere shows
// at the next read.
bool QuestionIndexState::successNext() const { return m_context.get(this).settings->appSetting().successNext; }
bool QuestionIndexState::errorNext() const { return m_context.get(this).settings->appSetting().errorNext; }

int QuestionIndexState::currentIndex() const { return m_handler ? m_handler->currentIndex() : 0; }

bool QuestionIndexState::isCollect() const
{
    if (!m_handler)
        return false;
    const int i = m_handler->currentIndex();
    return i >= 0 && i < m_handler->questionList().size() && m_handler->questionList().at(i).isCollect;
}

bool QuestionIndexState::canPrevious() const { return m_handler && m_handler->currentIndex() != 0; }

// The size is signed, so an empty list gives 0 < -1, which is false. With 10 questions, index 8
// can go on and index 9 cannot.
bool QuestionIndexState::canNext() const
{
    return m_handler && m_handler->currentIndex() < m_handler->questionList().size() - 1;
}

void QuestionIndexState::onUsedSecChanged()
{
    emit clockChanged();
    if (!m_handler || !m_handler->isExam() || m_timeUpAsked)
        return;
    // The countdown at zero hands the exam in, once per run.
    if (QuestionRules::remainingSeconds(m_handler->questionDetail(), m_handler->usedSec()) < 1) {
        // Set before the hand-in starts, so a further tick at zero or below while it is under way
        // does not start another.
        m_timeUpAsked = true;
        m_handler->autoSubmit();
    }
}

void QuestionIndexState::setRecite(bool recite)
{
    if (!m_handler || !showModeSwitch() || m_handler->isRecite() == recite)
        return;
    m_handler->setIsRecite(recite);
    refresh();
}

void QuestionIndexState::previous()
{
    if (canPrevious())
        m_handler->setCurrentIndex(m_handler->currentIndex() - 1);
}

void QuestionIndexState::next()
{
    if (canNext())
        m_handler->setCurrentIndex(m_handler->currentIndex() + 1);
}

// On the last question this hands the run in instead of moving: with 10 questions, index 9
// submits. An ended run is left alone, so it is not submitted twice from here.
void QuestionIndexState::advance()
{
    if (!m_handler || m_handler->isEnded())
        return;
    if (canNext())
        next();
    else
        Unawaited::start(m_handler->handleSubmit(std::nullopt), QStringLiteral("The hand-in"));
}

// Takes a row of the card and turns it into the run's index, the reverse of the match made in
// refresh(): row 4 holding a question with index 6 makes 6 current.
void QuestionIndexState::selectCard(int index)
{
    if (!m_handler || index < 0 || index >= m_handler->questionList().size())
        return;
    m_handler->setCurrentIndex(m_handler->questionList().at(index).index.value_or(index));
}

// Flips the star and shows the toast at once, before the store has answered; favouriteTask() then
// stores the change and takes it back if that fails.
void QuestionIndexState::toggleFavourite()
{
    if (!m_handler)
        return;
    const int i = m_handler->currentIndex();
    if (i < 0 || i >= m_handler->questionList().size())
        return;
    QuestionListData &q = m_handler->questionList()[i];
    // A heading is no question: it is never a favourite.
    if (!q.id || q.type == QuestionType::Introduction)
        return;
    const bool add = !q.isCollect;
    q.isCollect = add;
    // Noted before any wait, so a loadFavourites() still reading will not overwrite this choice.
    m_toggled.insert(*q.id);
    ToastManager::show(add ? QStringLiteral("收藏成功") : QStringLiteral("取消收藏"));
    Json question = Json::object();
    if (add) {
        question["id"] = *q.id;
        question["question_type"] = q.type ? Json(*q.type) : Json(nullptr);
        question["paper_type"] = m_handler->questionDetail().type;
        question["group_name"] = nullptr; // filled once the name is read
        question["category_id"] = q.categoryId ? Json(*q.categoryId) : Json(nullptr);
    }
    refresh();
    Unawaited::start(favouriteTask(*q.id, add, std::move(question)), QStringLiteral("Favourite"));
}

// The arguments are taken by value because the coroutine goes on after toggleFavourite() has
// returned.
QCoro::Task<void> QuestionIndexState::favouriteTask(qint64 questionId, bool add, Json question)
{
    QPointer<QuestionIndexState> self(this);
    QPointer<QuestionHandler> run(m_handler);
    const std::shared_ptr<FavouriteStore> store = m_context.get(this).favourites;
    bool stored = true;
    try {
        if (add) {
            auto written = store->add(std::move(question));
            co_await std::move(written);
        } else {
            auto written = store->remove(questionId);
            co_await std::move(written);
        }
    } catch (const std::exception &e) {
        qDebug().noquote() << "favourite not stored:" << e.what();
        stored = false;
    }
    if (!stored) {
        // The star shows what the store holds: back to where it was, and the user is told.
        if (run)
            for (QuestionListData &q : run->questionList())
                if (q.id == questionId && q.isCollect == add)
                    q.isCollect = !add;
        ToastManager::show(add ? QStringLiteral("收藏失败，请稍后重试") : QStringLiteral("取消收藏失败，请稍后重试"));
    }
    if (self)
        self->refresh();
}

void QuestionIndexState::reportError()
{
    if (!m_handler)
        return;
    const int i = m_handler->currentIndex();
    if (i < 0 || i >= m_handler->questionList().size() || !m_handler->questionList().at(i).id)
        return;
    m_context.get(this).reportOpener->open(*m_handler->questionList().at(i).id);
}

void QuestionIndexState::toggleDetails()
{
    m_detailsExpanded = !m_detailsExpanded;
    refresh();
}

void QuestionIndexState::setSuccessNext(bool on)
{
    SettingProvider &p = *m_context.get(this).settings;
    p.appSetting().successNext = on;
    p.saveAppSetting();
    refresh();
}

void QuestionIndexState::setErrorNext(bool on)
{
    SettingProvider &p = *m_context.get(this).settings;
    p.appSetting().errorNext = on;
    p.saveAppSetting();
    refresh();
}

void QuestionIndexState::pause()
{
    if (!m_handler || !m_handler->isExam() || m_paused || m_handler->isEnded())
        return;
    Unawaited::start(pauseTask(), QStringLiteral("Pause"));
}

// Stops the clock, waits for the dialog to close, then starts the clock again. The first part runs
// at once inside pause(), whose checks guarantee a run here.
QCoro::Task<void> QuestionIndexState::pauseTask()
{
    QPointer<QuestionIndexState> self(this);
    QPointer<QuestionHandler> run(m_handler);
    // Set before the wait, so a second pause() while the dialog is open returns early instead of
    // opening another.
    m_paused = true;
    run->pauseTimer();
    refresh();
    const std::shared_ptr<PauseDialog> dialog = m_context.get(this).pauseDialog;
    auto shown = dialog->show();
    co_await std::move(shown);
    if (!self)
        co_return;
    // Cleared even if the page has moved to another run meanwhile, or that run could not be
    // paused.
    m_paused = false;
    // Only a run still going, and still this page's, starts its clock again.
    if (run && run == m_handler && !run->isEnded())
        run->resumeTimer();
    refresh();
}

void QuestionIndexState::handIn()
{
    if (!m_handler || m_handler->isEnded())
        return;
    // The callback holds a guarded pointer because the hand-in may outlast the page.
    QPointer<QuestionIndexState> self(this);
    Unawaited::start(m_handler->handleSubmit(std::nullopt,
                                             [self] {
                                                 if (self)
                                                     self->refresh();
                                             }),
                     QStringLiteral("The hand-in"));
}
