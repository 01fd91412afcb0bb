#include "app/quality/quality_widget_state.h"

#include "app/controllers/app_controller.h"
#include "catalogue/papers/paper_runs.h"
#include "core/preferences.h"
#include "core/ui/loading_manager.h"
#include "core/ui/toast_manager.h"
#include "progress/stores/history_database.h"
#include "progress/stores/paper_database.h"

#include <QUuid>

QualityWidgetState::QualityWidgetState(QObject *parent) : QObject(parent), m_model(this)
{
    m_placeholderTimer.setSingleShot(true);
    connect(&m_placeholderTimer, &QTimer::timeout, this, [this] { setLoaded(false); });
}

QString QualityWidgetState::failureText()
{
    return QStringLiteral("题目载入异常，请联系客服");
}

void QualityWidgetState::setCategoryId(int id)
{
    if (qint64(id) == m_categoryId)
        return;
    m_categoryId = id;
    emit categoryIdChanged();
    if (m_complete)
        reload();
}

void QualityWidgetState::componentComplete()
{
    m_complete = true;
    reload();
}

void QualityWidgetState::reload()
{
    m_placeholderTimer.start(m_placeholderDelayMs);
    load(this, m_categoryId, ++m_generation);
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

QCoro::Task<void> QualityWidgetState::load(QPointer<QualityWidgetState> self, qint64 categoryId, quint64 generation)
{
    co_await PaperRuns::prepareQualitySets(categoryId);
    if (!self || generation != self->m_generation)
        co_return;
    const QList<QualityEntry> stored = QualityCards::read(AppController::instance()->prefs(), categoryId);
    QList<QualityData> cards;
    for (const QualityEntry &set : stored) {
        QualityData card = co_await QualityCards::load(set);
        cards.append(std::move(card));
        // Only the newest load fills the cards.
        if (!self || generation != self->m_generation)
            co_return;
    }
    self->m_placeholderTimer.stop();
    self->m_model.reset(std::move(cards));
    self->setLoaded(true);
    emit self->loadFinished();
}

bool QualityWidgetState::beginStart()
{
    if (m_busy)
        return false;
    m_busy = true;
    emit busyChanged();
    return true;
}

void QualityWidgetState::endStart(bool entered)
{
    m_busy = false;
    emit busyChanged();
    emit startFinished(entered);
}

void QualityWidgetState::practise(int row)
{
    if (row < 0 || row >= m_model.rowCount() || !beginStart())
        return;
    runPractise(this, m_model.sets().at(row), m_categoryId);
}

void QualityWidgetState::showReport(int row)
{
    if (row < 0 || row >= m_model.rowCount() || !beginStart())
        return;
    runReport(this, m_model.sets().at(row).uuid, m_categoryId);
}

QCoro::Task<void> QualityWidgetState::runPractise(QPointer<QualityWidgetState> self, QualityData set, qint64 categoryId)
{
    LoadingGuard loading;
    if (set.finished()) {
        // The card may be older than its run: after a restart and some practice it still shows
        // the finished run. Restart only when the set's run is finished in the store; otherwise
        // the card catches up and the run goes on.
        const std::optional<Paper> record = co_await PaperDatabase::getWithUuid(set.uuid);
        QualityEntry stored;
        stored.position = set.position;
        stored.uuid = set.uuid;
        stored.ids = set.ids;
        const QualityData current = QualityCards::figures(stored, record);
        if (current.finished()) {
            Preferences &prefs = AppController::instance()->prefs();
            const QString uuid = self ? self->newUuid() : QUuid::createUuid().toString(QUuid::WithoutBraces);
            // The stored entry takes the new run id first: when it is gone (the sets were made
            // anew meanwhile) nothing is cleared.
            if (!QualityCards::replaceUuid(prefs, categoryId, set.position, set.uuid, uuid)) {
                loading.release();
                ToastManager::show(failureText());
                if (self)
                    self->endStart(false);
                co_return;
            }
            co_await HistoryDatabase::deleteWithUuid(set.uuid);
            prefs.remove(QualityCards::resumeKey(set.uuid));
            set.uuid = uuid;
            if (self)
                self->m_model.setUuid(set.position, uuid);
        } else {
            set = current;
            if (self)
                self->m_model.update(current);
        }
    }
    QualityRunRequest request;
    request.ids = set.ids;
    request.categoryId = categoryId;
    request.uuid = set.uuid;
    request.name = set.runName();
    const RunStart result = co_await PaperRuns::startQualitySet(request);
    loading.release();
    if (result != RunStart::Entered)
        ToastManager::show(failureText());
    if (self)
        self->endStart(result == RunStart::Entered);
}

QCoro::Task<void> QualityWidgetState::runReport(QPointer<QualityWidgetState> self, QString uuid, qint64 categoryId)
{
    const RunStart result = co_await PaperRuns::openQualityReport(uuid, categoryId);
    if (result != RunStart::Entered)
        ToastManager::show(failureText());
    if (self)
        self->endStart(result == RunStart::Entered);
}
