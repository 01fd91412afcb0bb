#include "app/quality/quality_widget_state.h"

#include "app/controllers/app_controller.h"
#include "catalogue/papers/paper_runs.h"
#include "core/preferences.h"
#include "progress/stores/history_database.h"
#include "progress/stores/paper_database.h"
#include "core/util/unawaited.h"

#include <QUuid>
#include <stdexcept>

QualityWidgetState::QualityWidgetState(QObject *parent) : QualityWidgetState(nullptr, parent) {}

QualityWidgetState::QualityWidgetState(std::shared_ptr<const AppContext> context, QObject *parent)
    : CatalogueContentState(parent), m_context(std::move(context)), m_model(this)
{
    setRoute(pageRoute);
    m_placeholderTimer.setSingleShot(true);
    connect(&m_placeholderTimer, &QTimer::timeout, this, [this] { setLoaded(false); });
}

QString QualityWidgetState::failureText()
{
    return QStringLiteral("题目载入异常，请联系客服");
}

void QualityWidgetState::setLoaded(bool on)
{
    if (m_loaded == on)
        return;
    m_loaded = on;
    emit loadedChanged();
}

QString QualityWidgetState::newUuid() const
{
    return m_uuidSource ? m_uuidSource() : QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QCoro::Task<void> QualityWidgetState::load(qint64 categoryId, int ticket)
{
    QPointer<QualityWidgetState> self(this);
    // A reload keeps the cards shown until the new ones are read; placeholders stand in only
    // for cards not shown yet.
    const bool reload = reloadsShown(categoryId) && m_loaded;
    if (!reload)
        m_placeholderTimer.start(m_placeholderDelayMs);
    // Held for the whole preparation: the page may go (and its context with it) while it runs.
    const std::shared_ptr<PaperRunSource> source = m_context.get(this).paperRuns;
    auto prepare = source->prepareQualitySets(categoryId);
    co_await std::move(prepare);
    if (!self || !isCurrent(ticket))
        co_return;
    const QList<QualityEntry> stored = QualityCards::read(AppController::instance()->prefs(), categoryId);
    QList<QualityData> cards;
    for (const QualityEntry &set : stored) {
        auto read = QualityCards::load(set);
        QualityData card = co_await std::move(read);
        // Only the newest load fills the cards.
        if (!self || !isCurrent(ticket))
            co_return;
        cards.append(std::move(card));
    }
    m_placeholderTimer.stop();
    if (reload)
        m_model.replaceAll(std::move(cards));
    else
        m_model.reset(std::move(cards));
    setLoaded(true);
    finishLoad(ticket);
}

void QualityWidgetState::practise(int row)
{
    if (row < 0 || row >= m_model.rowCount() || starting())
        return;
    Unawaited::start(runPractise(this, m_model.sets().at(row)), QStringLiteral("Quality practice"), failureText());
}

void QualityWidgetState::showReport(int row)
{
    if (row < 0 || row >= m_model.rowCount() || starting())
        return;
    Unawaited::start(runReport(this, m_model.sets().at(row).uuid), QStringLiteral("Quality report"), failureText());
}

QCoro::Task<void> QualityWidgetState::restartSet(QPointer<QualityWidgetState> self, qint64 categoryId, int position,
                                                 QString from, QString to)
{
    Preferences &prefs = AppController::instance()->prefs();
    // The stored entry takes the new run id first: when it is gone (the sets were made anew
    // meanwhile) nothing is cleared and the start fails.
    if (!QualityCards::replaceUuid(prefs, categoryId, position, from, to))
        throw std::runtime_error("the high-frequency set is no longer stored");
    if (self)
        self->m_model.setUuid(position, to);
    auto clear = HistoryDatabase::deleteWithUuid(from);
    co_await std::move(clear);
    prefs.remove(QualityCards::resumeKey(from));
}

QCoro::Task<void> QualityWidgetState::runPractise(QPointer<QualityWidgetState> self, QualityData set)
{
    const qint64 categoryId = self->categoryId();
    RunStartOptions o;
    o.emptyToast = failureText();
    if (set.finished()) {
        // The card may be older than its run: after a restart and some practice it still shows
        // the finished run. Restart only when the set's run is finished in the store; otherwise
        // the card catches up and the run goes on.
        auto read = PaperDatabase::getWithUuid(set.uuid);
        const std::optional<Paper> record = co_await std::move(read);
        if (!self)
            co_return;
        QualityEntry entry;
        entry.position = set.position;
        entry.uuid = set.uuid;
        entry.ids = set.ids;
        const QualityData current = QualityCards::figures(entry, record);
        if (current.finished()) {
            const QString from = set.uuid;
            const QString to = self->newUuid();
            const int position = set.position;
            o.restart = [self, categoryId, position, from, to] {
                return restartSet(self, categoryId, position, from, to);
            };
            set.uuid = to;
        } else {
            set = current;
            self->m_model.update(current);
        }
    }
    o.resumeKey = QualityCards::resumeKey(set.uuid);
    QualityRunRequest request;
    request.ids = set.ids;
    request.categoryId = categoryId;
    request.uuid = set.uuid;
    request.name = set.runName();
    // Builders and options go in as named objects: GCC 12 destroys temporaries made inside a
    // co_await expression twice.
    RunStarter::Builder build = [source = self->m_context.get(self).paperRuns, request] {
        return source->buildQualitySet(request);
    };
    auto task = self->starter().start(std::move(build), std::move(o));
    const auto outcome = co_await std::move(task);
    if (self)
        emit self->startFinished(outcome);
}

QCoro::Task<void> QualityWidgetState::runReport(QPointer<QualityWidgetState> self, QString uuid)
{
    const qint64 categoryId = self->categoryId();
    RunStartOptions o;
    o.emptyToast = failureText();
    // The report is the stored run read again: it opens without the loading overlay.
    o.showLoading = false;
    RunStarter::Builder build = [source = self->m_context.get(self).paperRuns, uuid, categoryId] {
        return source->buildQualityReport(uuid, categoryId);
    };
    auto task = self->starter().start(std::move(build), std::move(o));
    const auto outcome = co_await std::move(task);
    if (self)
        emit self->startFinished(outcome);
}
