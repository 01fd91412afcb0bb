/*
 * Fills the review page of ReviewIndexState with favourites: the base keeps the mode and the rows
 * and leads a tap to a run, while the overrides here answer its reads, id lookups and run building
 * from the collect calls of m_services.
 */
#include "app/errorbook/collect_index_state.h"

#include <QPointer>

CollectIndexState::CollectIndexState(QObject *parent) : CollectIndexState(nullptr, parent) {}

CollectIndexState::CollectIndexState(std::shared_ptr<const AppContext> context, QObject *parent)
    : ReviewIndexState(QStringLiteral("收藏"), QStringLiteral("collectChapters"), std::move(context), parent)
{
    whenContextKnown([this](const AppContext &c) { setRoute(pageRoute(*c.navigator)); });
}

QCoro::Task<void> CollectIndexState::load(qint64 categoryId, int ticket)
{
    QPointer<CollectIndexState> self(this);
    // fetchList reads the page's category itself and drops its result when a newer read has begun.
    co_await fetchList();
    // The page may be closed or reloaded during the wait; self is tested first because isCurrent
    // is a call on this object.
    if (self && isCurrent(ticket))
        finishLoad(ticket);
}

QCoro::Task<QList<ChapterData>> CollectIndexState::readTree(qint64 categoryId)
{
    co_return co_await m_services->collectTree(categoryId);
}

QCoro::Task<QList<ReviewPaperGroup>> CollectIndexState::readPapers(qint64 categoryId)
{
    co_return co_await m_services->collectPapers(categoryId);
}

QCoro::Task<QList<qint64>> CollectIndexState::idsOfChapters(qint64 categoryId, QList<qint64> chapterIds)
{
    co_return co_await m_services->collectIdsOfChapters(categoryId, chapterIds);
}

QCoro::Task<QList<qint64>> CollectIndexState::idsOfPaper(qint64 categoryId, qint64 paperId)
{
    co_return co_await m_services->collectIdsOfPaper(categoryId, paperId);
}

QCoro::Task<QuestionHandler *> CollectIndexState::buildRun(QList<qint64> ids, qint64 /*categoryId*/)
{
    co_return co_await m_services->collectRun(ids, this->categoryId());
}
