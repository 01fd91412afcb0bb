#pragma once
// What the error book ("我的错题") and the favourites ("我的收藏") share: the distribution of a
// category's entries by chapter ("按章节") or by past paper ("按真题"), the empty state of each
// mode, and practising the entries of a chapter row or a paper row. The two views differ in
// what they read and which run they start (ErrorIndexState, CollectIndexState).
#include "app/catalogue/catalogue_content_state.h"
#include "app/catalogue/list_in_place.h"
#include "app/catalogue/view_state_store.h"
#include "app/startup/app_context.h"
#include "app/chapter/chapter_rows_model.h"
#include "catalogue/errorbook/review_lists.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

// The paper rows: the paper's name and its entry count.
class ReviewPaperModel : public InPlaceListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the view state")
public:
    enum Roles { IdRole = Qt::UserRole + 1, NameRole, TotalRole };
    using InPlaceListModel::InPlaceListModel;
    // A new list resets the model; the same list read again (keepPlace) changes it in place.
    void setGroups(QList<ReviewPaperGroup> groups, bool keepPlace = false);
    const QList<ReviewPaperGroup> &groups() const { return m_groups; }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<ReviewPaperGroup> m_groups;
};

class ReviewIndexState : public CatalogueContentState
{
    Q_OBJECT
    // The distribution mode: false by chapter, true by past paper.
    Q_PROPERTY(bool byPaper READ byPaper NOTIFY byPaperChanged)
    Q_PROPERTY(ChapterRowsModel *chapterRows READ chapterRows CONSTANT)
    Q_PROPERTY(ReviewPaperModel *paperRows READ paperRows CONSTANT)
    // The list of the current mode is empty: the empty state shows its text and button.
    Q_PROPERTY(bool listEmpty READ listEmpty NOTIFY listChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY byPaperChanged)
    Q_PROPERTY(QString emptyButtonText READ emptyButtonText NOTIFY byPaperChanged)

public:
    bool byPaper() const { return m_byPaper; }
    ChapterRowsModel *chapterRows() { return &m_chapterRows; }
    ReviewPaperModel *paperRows() { return &m_paperRows; }
    const QList<ChapterData> &chapterList() const { return m_chapters; }
    bool listEmpty() const;
    QString emptyText() const;
    QString emptyButtonText() const;
    void setServices(std::shared_ptr<ReviewSource> services) { m_services = std::move(services); }
    // The route of the page the views are on ("/error_page" or "/collect_page").
    // The page the views are made on: the route the navigator shows, either of the two.
    static QString pageRoute(const Navigator &navigator);

    // "按章节" / "按真题": shows the mode at once and loads its list, also when it was chosen.
    Q_INVOKABLE void showByPaper(bool byPaper);
    QCoro::Task<void> showByPaperTask(bool byPaper);
    // The empty state's button: past papers by paper, chapter practice by chapter.
    Q_INVOKABLE void openEmptyTarget();
    // A paper row.
    Q_INVOKABLE void practisePaper(int row);
    QCoro::Task<RunStarter::Outcome> practisePaperTask(int row);
    // A chapter row ([top] or [top, child]).
    QCoro::Task<RunStarter::Outcome> practiseChapter(QList<int> path);

    // A state QML makes finds its page and view states from here, once its engine is known.
    void classBegin() override;

signals:
    void byPaperChanged();
    void listChanged();

protected:
    // word: what the empty text names ("错题" / "收藏").
    // context: the navigator (the page shown, the empty list's way out) and the view states
    // that keep the chapter rows' open flags.
    ReviewIndexState(QString word, QString scope, std::shared_ptr<const AppContext> context, QObject *parent);
    const AppContext &context() const { return m_context.get(this); }
    // Runs ready with the context as soon as it is known (see AppContextLink::whenKnown).
    void whenContextKnown(std::function<void(const AppContext &)> ready) { m_context.whenKnown(this, std::move(ready)); }

    // The list of the current mode; a newer fetch (mode switch, reload) supersedes it.
    QCoro::Task<void> fetchList();
    virtual QCoro::Task<QList<ChapterData>> readTree(qint64 categoryId) = 0;
    virtual QCoro::Task<QList<ReviewPaperGroup>> readPapers(qint64 categoryId) = 0;
    virtual QCoro::Task<QList<qint64>> idsOfChapters(qint64 categoryId, QList<qint64> chapterIds) = 0;
    virtual QCoro::Task<QList<qint64>> idsOfPaper(qint64 categoryId, qint64 paperId) = 0;
    virtual QCoro::Task<QuestionHandler *> buildRun(QList<qint64> ids, qint64 categoryId) = 0;
    // Starts a run of the ids, or shows noneToast when there are none.
    QCoro::Task<RunStarter::Outcome> practiseIds(QList<qint64> ids, QString failureToast);
    QString noneToast() const;

    std::shared_ptr<ReviewSource> m_services;

private:
    void follow(const AppContext &context);

    AppContextLink m_context;
    QString m_word;
    bool m_byPaper = false;
    int m_listTicket = 0;
    // The paper list shown: that of this category (0: none yet), read again in place.
    qint64 m_paperListCategory = 0;
    QList<ChapterData> m_chapters;
    ChapterRowsModel m_chapterRows;
    ReviewPaperModel m_paperRows;
};
