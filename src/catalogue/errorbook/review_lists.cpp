#include "catalogue/errorbook/review_lists.h"

#include "practice/assembly/question_database.h"
#include "practice/trees/chapter_trees.h"
#include "progress/stores/collect_database.h"
#include "progress/stores/error_question_database.h"

QList<ChapterData> ReviewLists::keepCounted(const QList<ChapterData> &tree)
{
    QList<ChapterData> kept;
    for (const ChapterData &root : tree) {
        if (root.questionCount == 0)
            continue;
        ChapterData copy = root;
        copy.children.clear();
        for (const ChapterData &child : root.children)
            if (child.questionCount != 0)
                copy.children.append(child);
        kept.append(std::move(copy));
    }
    return kept;
}

QCoro::Task<std::optional<ErrorTotals>> StoreReviewSource::errorTotals(qint64 categoryId)
{
    co_return co_await ErrorQuestionDatabase::getTotalErrorWithCategoryId(categoryId);
}

QCoro::Task<QList<ChapterData>> StoreReviewSource::errorTree(qint64 categoryId)
{
    co_return (co_await ChapterTrees::getChapterErrorWithCategoryId(categoryId)).tree;
}

QCoro::Task<QList<ChapterData>> StoreReviewSource::collectTree(qint64 categoryId)
{
    co_return (co_await ChapterTrees::getChapterCollectWithCategoryId(categoryId)).tree;
}

QCoro::Task<QList<ReviewPaperGroup>> StoreReviewSource::errorPapers(qint64 categoryId)
{
    QList<ReviewPaperGroup> out;
    for (const ErrorPaperGroup &g : co_await ErrorQuestionDatabase::getErrorGroupByZti(categoryId))
        out.append({g.id, g.name, g.total});
    co_return out;
}

QCoro::Task<QList<ReviewPaperGroup>> StoreReviewSource::collectPapers(qint64 categoryId)
{
    QList<ReviewPaperGroup> out;
    for (const CollectPaperTotal &g : co_await CollectDatabase::getTotalCollectGroupByPaper(categoryId))
        out.append({g.id, g.name, g.total});
    co_return out;
}

QCoro::Task<QList<qint64>> StoreReviewSource::errorIdsOfChapters(qint64 categoryId, QList<qint64> chapterIds)
{
    co_return co_await ErrorQuestionDatabase::getErrorQuestionIdsWithChapterIds(categoryId, chapterIds);
}

QCoro::Task<QList<qint64>> StoreReviewSource::errorIdsOfPaper(qint64 categoryId, qint64 paperId)
{
    QList<qint64> ids;
    for (const ErrorQuestionData &e : co_await ErrorQuestionDatabase::getErrorWithZti(categoryId, paperId))
        ids.append(e.topicId);
    co_return ids;
}

QCoro::Task<QList<qint64>> StoreReviewSource::errorIdsOfSpan(qint64 categoryId, QString span)
{
    QList<qint64> ids;
    const auto entries = co_await ErrorQuestionDatabase::getWithCategoryId(
        categoryId, span == QLatin1String("today"), span == QLatin1String("week"), span == QLatin1String("day7"));
    for (const ErrorQuestionData &e : entries)
        ids.append(e.topicId);
    co_return ids;
}

QCoro::Task<QList<qint64>> StoreReviewSource::collectIdsOfChapters(qint64 categoryId, QList<qint64> chapterIds)
{
    co_return co_await CollectDatabase::getCollectQuestionIdsWithChapterIds(categoryId, chapterIds);
}

QCoro::Task<QList<qint64>> StoreReviewSource::collectIdsOfPaper(qint64 categoryId, qint64 paperId)
{
    co_return co_await CollectDatabase::getCollectByPaperId(categoryId, paperId);
}

QCoro::Task<QuestionHandler *> StoreReviewSource::errorRun(QList<qint64> ids, qint64 categoryId, bool successRemove)
{
    ErrorReviewOptions o;
    o.ids = std::move(ids);
    o.categoryId = categoryId;
    o.successRemove = successRemove;
    auto build = QuestionDatabase::generateErrorReviewByQuestionIds(std::move(o), m_runs());
    co_return co_await std::move(build);
}

QCoro::Task<QuestionHandler *> StoreReviewSource::collectRun(QList<qint64> ids, qint64 categoryId)
{
    QuestionByIdsOptions o;
    o.ids = ids;
    o.categoryId = categoryId;
    o.practiceType = 24;
    o.withHistory = false;
    co_return co_await QuestionDatabase::getQuestionByIds(o, m_runs());
}
