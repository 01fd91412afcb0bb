/*
 * Adds counters and the removal setting to the review page of ReviewIndexState. A load reads the
 * list and the counters together, and counters that arrive for an older ticket are dropped.
 * Practising a span first reads its question ids, then joins the base's path through practiseIds
 * and buildRun, where the removal switch is handed to the run. The setting itself stays in the
 * SettingProvider of the context.
 */
#include "app/errorbook/error_index_state.h"

#include "core/settings/setting_provider.h"
#include "core/ui/loading_manager.h"
#include "core/ui/toast_manager.h"
#include "core/util/unawaited.h"

#include <QPointer>

ErrorIndexState::ErrorIndexState(QObject *parent) : ErrorIndexState(nullptr, parent) {}

ErrorIndexState::ErrorIndexState(std::shared_ptr<const AppContext> context, QObject *parent)
    : ReviewIndexState(QStringLiteral("错题"), QStringLiteral("errorChapters"), std::move(context), parent)
{
    whenContextKnown([this](const AppContext &c) { followSettings(c); });
}

void ErrorIndexState::followSettings(const AppContext &context)
{
    setRoute(pageRoute(*context.navigator));
    // A change announced by the provider is passed on, so bindings on the switch follow the
    // provider and not just the setters below.
    connect(&*context.settings, &SettingProvider::appSettingChanged, this, &ErrorIndexState::settingChanged);
}

bool ErrorIndexState::successRemove() const
{
    return context().settings->appSetting().successRemove;
}

int ErrorIndexState::successRemoveNum() const
{
    return context().settings->appSetting().successRemoveNum;
}

QCoro::Task<void> ErrorIndexState::load(qint64 categoryId, int ticket)
{
    // The counters and the list load side by side; the load ends when both have.
    QPointer<ErrorIndexState> self(this);
    // QCoro tasks start running when called, so both reads are under way before the first wait;
    // awaiting each call directly would run them one after the other.
    auto list = fetchList();
    auto totals = fetchTotal(ticket);
    co_await list;
    co_await totals;
    if (self && isCurrent(ticket))
        finishLoad(ticket);
}

QCoro::Task<void> ErrorIndexState::fetchTotal(int ticket)
{
    QPointer<ErrorIndexState> self(this);
    LoadingGuard overlay;
    const auto totals = co_await m_services->errorTotals(categoryId());
    if (!self || !isCurrent(ticket))
        co_return; // superseded by a newer load
    // Without totals the former counters stay on show and no signal goes out.
    if (totals) {
        m_totals = *totals;
        emit totalsChanged();
    }
}

QVariantMap ErrorIndexState::spanCounts() const
{
    return {{QStringLiteral("all"), total()}, {QStringLiteral("today"), todayTotal()}, {QStringLiteral("day7"), day7()}};
}

void ErrorIndexState::practiseSpan(const QString &span)
{
    Unawaited::start(practiseSpanTask(span), QStringLiteral("Error practice"), QStringLiteral("试题载入失败，请联系客服处理"));
}

QCoro::Task<RunStarter::Outcome> ErrorIndexState::practiseSpanTask(QString span)
{
    // Asked before the ids are read, so a tap while the starter is busy costs no read.
    if (starter().busy())
        co_return RunStarter::Outcome::Busy;
    QPointer<ErrorIndexState> self(this);
    QList<qint64> ids;
    {
        // The block ends the overlay before practiseIds begins.
        LoadingGuard overlay;
        ids = co_await m_services->errorIdsOfSpan(categoryId(), span);
    }
    if (!self)
        co_return RunStarter::Outcome::Dropped;
    co_return co_await practiseIds(ids, QStringLiteral("试题载入失败，请联系客服处理"));
}

void ErrorIndexState::setSuccessRemove(bool on)
{
    SettingProvider &provider = *context().settings;
    // A copy of the whole setting is changed and saved, so its other fields keep their values.
    AppSetting setting = provider.appSetting();
    setting.successRemove = on; // switching off keeps the stored number
    provider.saveAppSetting(setting);
    emit settingChanged();
}

void ErrorIndexState::setSuccessRemoveNum(int n)
{
    // Numbers other than the two offered are ignored: 2 neither saves nor signals.
    if (n != 1 && n != 3)
        return;
    SettingProvider &provider = *context().settings;
    AppSetting setting = provider.appSetting();
    setting.successRemoveNum = n;
    provider.saveAppSetting(setting);
    emit settingChanged();
}

QCoro::Task<QList<ChapterData>> ErrorIndexState::readTree(qint64 categoryId)
{
    co_return co_await m_services->errorTree(categoryId);
}

QCoro::Task<QList<ReviewPaperGroup>> ErrorIndexState::readPapers(qint64 categoryId)
{
    co_return co_await m_services->errorPapers(categoryId);
}

QCoro::Task<QList<qint64>> ErrorIndexState::idsOfChapters(qint64 categoryId, QList<qint64> chapterIds)
{
    co_return co_await m_services->errorIdsOfChapters(categoryId, chapterIds);
}

QCoro::Task<QList<qint64>> ErrorIndexState::idsOfPaper(qint64 categoryId, qint64 paperId)
{
    co_return co_await m_services->errorIdsOfPaper(categoryId, paperId);
}

QCoro::Task<QuestionHandler *> ErrorIndexState::buildRun(QList<qint64> ids, qint64 categoryId)
{
    // The switch is read as the run is built, so the run gets the value of this moment.
    co_return co_await m_services->errorRun(ids, categoryId, successRemove());
}
