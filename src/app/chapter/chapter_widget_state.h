#pragma once
// The chapter practice page's content ("章节练习"): one expandable row per top-level chapter of
// the category with its sub-chapters, and the "继续上次" card of the latest chapter run while
// that chapter is unfinished. Route-aware: first load from the route observer, reload when a
// page above closes, on a category change and after a confirmed setting dialog.
#include "app/catalogue/catalogue_content_state.h"
#include "app/chapter/chapter_rows_model.h"
#include "app/startup/app_context.h"
#include "catalogue/chapter_practice.h"
#include "core/nav/route_names.h"

#include <QtQml/qqmlregistration.h>
#include <optional>

class ViewStateStore;

// One chapter of the page as a row: a top-level chapter (parent id 0) with the rows of its
// direct sub-chapters, any other chapter as a row without sub-chapter rows.
struct ChapterListGenerate
{
    static ChapterRow build(const ChapterData &data);
};

class ChapterWidgetState : public CatalogueContentState
{
    Q_OBJECT
    QML_ELEMENT
    // The rows of the top-level chapters.
    Q_PROPERTY(ChapterRowsModel *rows READ rows CONSTANT)
    // The "继续上次" card: shown, its chapter's name, the time line and the answered share.
    Q_PROPERTY(bool hasContinue READ hasContinue NOTIFY continueChanged)
    Q_PROPERTY(QString continueName READ continueName NOTIFY continueChanged)
    Q_PROPERTY(QString continueLine READ continueLine NOTIFY continueChanged)
    Q_PROPERTY(int continuePercent READ continuePercent NOTIFY continueChanged)
    Q_PROPERTY(double continueFill READ continueFill NOTIFY continueChanged)

public:
    static constexpr const char *pageRoute = RouteNames::chapter.data();

    // QML's: the trees, the latest run and the builds go through the engine's context's run
    // context; everything else as below, from that context.
    explicit ChapterWidgetState(QObject *parent = nullptr);
    // store: where the rows keep their open flags (none: the context's view states); context
    // (none: the engine's): the clock the latest run is looked up by, and the user state,
    // settings and overlays of the chapter setting dialog.
    ChapterWidgetState(std::shared_ptr<ChapterPracticeSource> services, ViewStateStore *store,
                       std::shared_ptr<const AppContext> context = {}, QObject *parent = nullptr);

    ChapterRowsModel *rows() { return &m_rows; }

    // A page QML makes keeps its open flags in its context's view states from here on.
    void classBegin() override;
    const QList<ChapterData> &chapterList() const { return m_chapters; }
    const std::optional<ChapterData> &prevChapter() const { return m_prev; }
    bool hasContinue() const { return m_prev.has_value(); }
    QString continueName() const;
    QString continueLine() const;
    int continuePercent() const;
    double continueFill() const;

    void setServices(std::shared_ptr<ChapterPracticeSource> services) { m_services = std::move(services); }

    // The chapter at a row path ([top] or [top, child]).
    std::optional<ChapterData> chapterAt(const QList<int> &path) const;

    // "继续上次": practises the card's chapter.
    Q_INVOKABLE void continueLast();
    // The close control above the card.
    Q_INVOKABLE void closeContinue();
    // "刷题设置": the setting dialog; reloads when it was confirmed.
    Q_INVOKABLE void openSettings();
    QCoro::Task<void> openSettingsTask();

    // Starts, continues or restarts a chapter.
    QCoro::Task<RunStarter::Outcome> handleChapterTap(ChapterData chapter);

    static QList<ChapterRow> toRows(const QList<ChapterData> &chapters);

signals:
    void continueChanged();
    // The "继续上次" step of a load has finished (also when it found nothing).
    void continueLoaded();

protected:
    QCoro::Task<void> load(qint64 categoryId, int ticket) override;

private:
    QCoro::Task<void> loadContinue(qint64 categoryId, int ticket);
    void setPrev(std::optional<ChapterData> chapter, std::optional<QString> time);

    AppContextLink m_context;
    std::shared_ptr<ChapterPracticeSource> m_services;
    ChapterRowsModel m_rows;
    QList<ChapterData> m_chapters;
    std::optional<ChapterData> m_prev;
    std::optional<QString> m_prevTime;
};
