#pragma once
// The dashboard of the home page for one category: the chapter-practice card, the daily-practice
// card with check-in days and today's task, and the feature tiles. Loads when it starts, when it
// is handed another category and after the daily setting was saved; starts today's daily set.
#include "app/home/startable_run.h"
#include "catalogue/home/home_dashboard.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QObject>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class HomeWidgetState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    // The category shown; another id reloads the figures.
    Q_PROPERTY(int categoryId READ categoryId WRITE setCategoryId NOTIFY categoryIdChanged)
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
    // [{"key", "label", "icon"}] in display order; empty when the category is unknown.
    Q_PROPERTY(QVariantList tiles READ tiles NOTIFY tilesChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)

public:
    struct Services
    {
        std::function<QCoro::Task<HomeDashboardReads>(qint64 categoryId)> read;
        // Today's daily set of the category, or none when none could be made.
        std::function<QCoro::Task<std::optional<StartableRun>>(qint64 categoryId)> buildDaily;
        // The daily practice setting dialog: true when saved.
        std::function<QCoro::Task<std::optional<bool>>()> dailySettingDialog;
        // The smart paper assembly dialog.
        std::function<QCoro::Task<std::optional<bool>>()> smartPaperDialog;
        std::function<void(const QString &route)> push;
        std::function<QDate()> today;
    };
    // What new states use; tests replace parts of it.
    static Services &defaultServices();

    explicit HomeWidgetState(QObject *parent = nullptr);

    int categoryId() const { return int(m_categoryId); }
    void setCategoryId(int id);

    const HomeDashboard &dashboard() const { return m_data; }
    QString chapterProgressText() const;
    double chapterProgress() const;
    QString checkInText() const;
    QString taskText() const;
    QString dailyStatus() const;
    QVariantList tiles() const;
    bool loading() const { return m_loading; }

    // The tiles of a category, in display order: {"key", "label", "icon", "route"}; "route" is
    // empty for the smart paper tile, which opens a dialog.
    static QVariantList tilesFor(const CategoryListData &category);

    void classBegin() override {}
    void componentComplete() override;

    // Reloads the figures of the shown category; a load started later supersedes this one.
    QCoro::Task<void> initData();
    QCoro::Task<void> startDailyPractice();
    QCoro::Task<void> editDailySetting();

    Q_INVOKABLE void reload();
    Q_INVOKABLE void openChapterPractice();
    Q_INVOKABLE void startDaily();
    Q_INVOKABLE void openDailySetting();
    Q_INVOKABLE void tapTile(const QString &key);

signals:
    void categoryIdChanged();
    void dashboardChanged();
    void tilesChanged();
    void loadingChanged();
    // A load has been applied (tests wait on it).
    void loaded();

private:
    void setLoading(bool on);

    Services m_services;
    qint64 m_categoryId = 0;
    bool m_complete = false;
    bool m_loading = false;
    int m_generation = 0;
    HomeDashboard m_data;
};
