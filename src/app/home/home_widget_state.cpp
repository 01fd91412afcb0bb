/*
 * Holds the home dashboard of one category, turns its figures into texts, a bar and a status, and
 * starts what the user taps. load reads through HomeService, folds the result into m_data and
 * emits dashboardChanged, on which QML reads the getters again. The tiles do not come from m_data
 * but from the category record in the app state, so they have a signal of their own. Work that
 * waits holds the service by shared pointer, and load and editDailySetting also watch the page
 * with a QPointer, because the page can be destroyed meanwhile.
 */
#include "app/home/home_widget_state.h"

#include "app/startup/app_seams.h"
#include "core/models/app_state.h"
#include "core/settings/setting_provider.h"
#include "core/ui/toast_manager.h"
#include "core/util/unawaited.h"
#include "practice/run/resume_keys.h"
#include "core/nav/route_names.h"

#include <QPointer>
#include <stdexcept>

HomeWidgetState::HomeWidgetState(QObject *parent) : HomeWidgetState(nullptr, parent) {}

HomeWidgetState::HomeWidgetState(std::shared_ptr<const AppContext> context, QObject *parent)
    : CatalogueContentState(parent), m_context(std::move(context))
{
    setRoute(pageRoute);
    m_context.whenKnown(this, [this](const AppContext &c) { follow(c); });
    // Nothing of the category shown before may stay on the cards or be started from them.
    connect(this, &CatalogueContentState::categoryIdChanged, this, [this] {
        // Emptied at once rather than when the new load ends. Tiles are announced too, because
        // they are looked up by the category id that has just changed.
        m_data = HomeDashboard{};
        emit dashboardChanged();
        emit tilesChanged();
    });
}

void HomeWidgetState::classBegin()
{
    m_context.begin(this);
}

void HomeWidgetState::follow(const AppContext &context)
{
    // A tile is shown or hidden by flags in the category record, so a new list can change the
    // tiles while the category id stays the same.
    connect(&*context.appState, &AppState::currCategoryListChanged, this, &HomeWidgetState::tilesChanged);
}

QCoro::Task<void> HomeWidgetState::load(qint64 categoryId, int ticket)
{
    const AppContext &context = m_context.get(this);
    // This copy keeps the service alive while the read is pending, even if the page goes away.
    const std::shared_ptr<HomeService> home = context.home;
    // Turns null when the page is destroyed. After the wait it has to be tested before any member
    // is used, isCurrent included.
    QPointer<HomeWidgetState> self(this);
    auto read = home->read(categoryId);
    HomeDashboardReads reads = co_await std::move(read);
    // Gone, or a later load (another category, a saved setting) has taken over.
    if (!self || !isCurrent(ticket))
        co_return;
    // The category and the daily setting are looked up after the wait, so a change made during the
    // read is already taken into account. The previous m_data goes in as the base of the fold.
    m_data = HomeDashboardLoader::fold(m_data, reads, context.appState->getCategoryById(categoryId),
                                       context.settings->dailySetting(), home->today());
    emit dashboardChanged();
    // A chapter total the bank could not give is a failure, not an empty category: the card
    // says so and offers to load again.
    if (!reads.chapterTotalFailure.isEmpty())
        failLoad(ticket, QStringLiteral("home chapter total"), std::runtime_error(reads.chapterTotalFailure.toStdString()));
    finishLoad(ticket);
}

QString HomeWidgetState::chapterProgressText() const
{
    // A figure that was read as 0 shows "0"; only a missing one shows dashes. With 30 done and no
    // total the text ends in "30/--".
    auto figure = [](const std::optional<qint64> &v) { return v ? QString::number(*v) : QStringLiteral("--"); };
    return QStringLiteral("练习进度：") + figure(m_data.chapterDone) + QLatin1Char('/') + figure(m_data.chapterTotal);
}

double HomeWidgetState::chapterProgress() const
{
    const qint64 done = m_data.chapterDone.value_or(0);
    // A missing total counts as 1, so a dashboard with neither figure read gives 0 / 1, an empty
    // bar.
    const qint64 total = m_data.chapterTotal.value_or(1);
    // A category without chapter questions shows an empty bar.
    if (total <= 0)
        return 0;
    // 30 of 120 gives 0.25. The clamp keeps the bar within its track should done exceed the total.
    return std::clamp(double(done) / double(total), 0.0, 1.0);
}

QString HomeWidgetState::checkInText() const
{
    return m_data.checkInDays ? QString::number(*m_data.checkInDays) : QStringLiteral("-");
}

QString HomeWidgetState::taskText() const
{
    // Right and wrong answers both count as answered: 12 right and 3 wrong of 20 give "15/20".
    if (const auto &run = m_data.todaysRun)
        return QStringLiteral("%1/%2").arg(run->success + run->error).arg(run->total);
    return QStringLiteral("0/%1").arg(m_data.dailyTarget);
}

QString HomeWidgetState::dailyStatus() const
{
    if (const auto &run = m_data.todaysRun) {
        // A run of 20 is done at 20 answers, right or wrong. The test for a positive total keeps a
        // run without questions from counting as done at 0 of 0.
        if (run->total > 0 && run->success + run->error >= run->total)
            return QStringLiteral("done");
        return QStringLiteral("inProgress");
    }
    // Without a run today the target decides: a target of 0 means there is nothing to start.
    return m_data.dailyTarget > 0 ? QStringLiteral("new") : QStringLiteral("short");
}

QVariantList HomeWidgetState::tilesFor(const CategoryListData &c)
{
    struct Tile
    {
        const char *key;
        QString label;
        const char *icon;
        // Converted with fromLatin1 below, which reads up to the terminating zero, so a route
        // constant used here must be zero-terminated.
        const char *route;
        bool shown;
    };
    // The array order is the display order. The key is what tapTile compares, so it must be
    // unique, and an empty route marks a tile that opens a dialog instead of a page.
    const Tile all[] = {
        {"quality", QStringLiteral("考点必刷"), "home_new_icon_7.png", RouteNames::quality.data(), c.enableQuality},
        {"smartPaper", QStringLiteral("智能组卷"), "home_new_icon_3.svg", "", true},
        {"zti", QStringLiteral("真题考练"), "home_new_icon_5.png", RouteNames::zti.data(), c.enableZti},
        {"testTopic", QStringLiteral("专项练习"), "home_new_icon_3.svg", RouteNames::testTopic.data(), true},
        {"topError", QStringLiteral("高频错题"), "home_new_icon_8.png", RouteNames::topError.data(), c.enableTopError},
        {"secret", QStringLiteral("考前密卷"), "home_new_icon_4.png", RouteNames::secret.data(), c.enableSecret},
        {"errorCollect", QStringLiteral("错题·收藏"), "home_new_icon_6.png", RouteNames::errorBook.data(), true},
    };
    QVariantList tiles;
    for (const Tile &t : all) {
        if (!t.shown)
            continue;
        tiles.append(QVariantMap{
            {QStringLiteral("key"), QString::fromLatin1(t.key)},
            {QStringLiteral("label"), t.label},
            {QStringLiteral("icon"), QStringLiteral("qrc:/Quorvel/assets/image/") + QString::fromLatin1(t.icon)},
            {QStringLiteral("route"), QString::fromLatin1(t.route)},
        });
    }
    return tiles;
}

QVariantList HomeWidgetState::tiles() const
{
    const auto category = m_context.get(this).appState->getCategoryById(categoryId());
    return category ? tilesFor(*category) : QVariantList{};
}

void HomeWidgetState::tapTile(const QString &key)
{
    // Searches the tiles as they are now, so a key whose tile is hidden, or whose category is
    // unknown, does nothing.
    for (const QVariant &v : tiles()) {
        const QVariantMap tile = v.toMap();
        if (tile.value(QStringLiteral("key")).toString() != key)
            continue;
        const QString route = tile.value(QStringLiteral("route")).toString();
        if (route.isEmpty())
            Unawaited::start(m_context.get(this).home->smartPaperDialog(), QStringLiteral("Smart paper dialog"));
        else
            m_context.get(this).home->push(route);
        return;
    }
}

void HomeWidgetState::openChapterPractice()
{
    m_context.get(this).home->push(RouteNames::chapter);
}

QCoro::Task<RunStarter::Outcome> HomeWidgetState::startDailyPractice()
{
    const AppContext &context = m_context.get(this);
    const auto category = context.appState->currCategory();
    if (!category) {
        ToastManager::show(QStringLiteral("未知科目"));
        co_return RunStarter::Outcome::Empty;
    }
    RunStartOptions options;
    // The key is made from the category id, which keeps the resume state of one category apart
    // from another's.
    options.resumeKey = ResumeKeys::daily(category->id);
    options.emptyToast = QStringLiteral("题量不足");
    const std::shared_ptr<HomeService> home = context.home;
    const qint64 id = category->id;
    // Captures the shared service and the id by value, not the page or this coroutine's locals, so
    // the builder stays valid wherever the starter keeps it.
    RunStarter::Builder builder = [home, id]() { return home->buildDaily(id); };
    auto task = starter().start(std::move(builder), std::move(options));
    const RunStarter::Outcome outcome = co_await std::move(task);
    co_return outcome;
}

void HomeWidgetState::startDaily()
{
    Unawaited::start(startDailyPractice(), QStringLiteral("Daily practice"), QStringLiteral("试题载入失败，请联系客服"));
}

QCoro::Task<void> HomeWidgetState::editDailySetting()
{
    const std::shared_ptr<HomeService> home = m_context.get(this).home;
    QPointer<HomeWidgetState> self(this);
    auto dialog = home->dailySettingDialog();
    const std::optional<bool> saved = co_await std::move(dialog);
    // saved has three states: only true reloads, while false (cancelled) and none (no dialog
    // shown) leave the dashboard as it is. The reload is what brings a new setting into the target
    // and the status.
    if (self && saved == true)
        self->reload();
}

void HomeWidgetState::openDailySetting()
{
    Unawaited::start(editDailySetting(), QStringLiteral("Daily setting"));
}
