#pragma once
// The favourites of a category ("我的收藏"): their distribution by chapter or past paper, each
// row practising the favourites it holds (re-practice, at the first question). Loads when made,
// on a category change and each time a page above its page closes (a favourite removed during
// a run is gone from the list).
#include "app/errorbook/review_index_state.h"

class CollectIndexState : public ReviewIndexState
{
    Q_OBJECT
    QML_ELEMENT
public:
    // QML's: the navigator and view states of the engine's context.
    explicit CollectIndexState(QObject *parent = nullptr);
    explicit CollectIndexState(std::shared_ptr<const AppContext> context, QObject *parent = nullptr);

protected:
    QCoro::Task<void> load(qint64 categoryId, int ticket) override;
    QCoro::Task<QList<ChapterData>> readTree(qint64 categoryId) override;
    QCoro::Task<QList<ReviewPaperGroup>> readPapers(qint64 categoryId) override;
    QCoro::Task<QList<qint64>> idsOfChapters(qint64 categoryId, QList<qint64> chapterIds) override;
    QCoro::Task<QList<qint64>> idsOfPaper(qint64 categoryId, qint64 paperId) override;
    QCoro::Task<QuestionHandler *> buildRun(QList<qint64> ids, qint64 categoryId) override;
};
