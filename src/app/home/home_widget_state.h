#pragma once
// The dashboard of the home page for one category: the chapter-practice card, the daily-practice
// card with check-in days and today's task, and the feature tiles. Loads when it starts, when it
// is handed another category, after the daily setting was saved and each time a page above the
// home page closes (back from a run the check-in and today's task are current); starts today's
// daily set.
#include "app/catalogue/catalogue_content_state.h"
#include "app/startup/app_context.h"
#include "catalogue/home/home_dashboard.h"
#include "core/nav/route_names.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

class HomeWidgetState : public CatalogueContentState
{
    Q_OBJECT
    QML_ELEMENT
    // "练习进度：<done>/<total>", "--" for a figure not read yet.
    Q_PROPERTY(QString chapterProgressText READ chapterProgressText NOTIFY dashboardChanged)
    // The bar's fill, 0 to 1.
    Q_PROPERTY(double chapterProgress READ chapterProgress NOTIFY dashboardChanged)
    // The check-in days, "-" before the first load.
    Q_PROPERTY(QString checkInText READ checkInText NOTIFY dashboardChanged)
    // Today's task: "<answered>/<total>" of today's run, else "0/<daily target>".
    Q_PROPERTY(QString taskText READ taskText NOTIFY dashboardChanged)
    // "new", "inProgress", "done" or "short" (no question to practise).
    Q_PROPERTY(QString dailyStatus READ dailyStatus NOTIFY dashboardChanged)
    // [{"key", "label", "icon", "route"}] in display order; empty when the category is unknown.
    Q_PROPERTY(QVariantList tiles READ tiles NOTIFY tilesChanged)

public:
    // QML's: the context of the engine that made the page.
    explicit HomeWidgetState(QObject *parent = nullptr);
    // context: the reads, the daily builder, the dialogs and the navigation of the cards.
    explicit HomeWidgetState(std::shared_ptr<const AppContext> context, QObject *parent = nullptr);

    const HomeDashboard &dashboard() const { return m_data; }
    QString chapterProgressText() const;
    double chapterProgress() const;
    QString checkInText() const;
    QString taskText() const;
    QString dailyStatus() const;
    QVariantList tiles() const;

    // The tiles of a category, in display order: {"key", "label", "icon", "route"}; "route" is
    // empty for the smart paper tile, which opens a dialog.
    static QVariantList tilesFor(const CategoryListData &category);
    static inline const QString pageRoute = RouteNames::home;

    QCoro::Task<RunStarter::Outcome> startDailyPractice();
    QCoro::Task<void> editDailySetting();

    Q_INVOKABLE void openChapterPractice();
    Q_INVOKABLE void startDaily();
    Q_INVOKABLE void openDailySetting();
    Q_INVOKABLE void tapTile(const QString &key);

    // A page QML makes follows the category list from here, once its engine is known.
    void classBegin() override;

signals:
    void dashboardChanged();
    void tilesChanged();

protected:
    QCoro::Task<void> load(qint64 categoryId, int ticket) override;

private:
    void follow(const AppContext &context);

    AppContextLink m_context;
    HomeDashboard m_data;
};
