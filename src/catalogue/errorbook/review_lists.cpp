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

ReviewServices ReviewServices::defaults()
{
    ReviewServices s;
    s.errorTotals = [](qint64 categoryId) -> QCoro::Task<std::optional<ErrorTotals>> {
        co_return co_await ErrorQuestionDatabase::getTotalErrorWithCategoryId(categoryId);
    };
    s.errorTree = [](qint64 categoryId) -> QCoro::Task<QList<ChapterData>> {
        co_return (co_await ChapterTrees::getChapterErrorWithCategoryId(categoryId)).tree;
    };
    s.collectTree = [](qint64 categoryId) -> QCoro::Task<QList<ChapterData>> {
        co_return (co_await ChapterTrees::getChapterCollectWithCategoryId(categoryId)).tree;
    };
    s.errorPapers = [](qint64 categoryId) -> QCoro::Task<QList<ReviewPaperGroup>> {
        QList<ReviewPaperGroup> out;
        for (const ErrorPaperGroup &g : co_await ErrorQuestionDatabase::getErrorGroupByZti(categoryId))
            out.append({g.id, g.name, g.total});
        co_return out;
    };
    s.collectPapers = [](qint64 categoryId) -> QCoro::Task<QList<ReviewPaperGroup>> {
        QList<ReviewPaperGroup> out;
        for (const CollectPaperTotal &g : co_await CollectDatabase::getTotalCollectGroupByPaper(categoryId))
            out.append({g.id, g.name, g.total});
        co_return out;
    };
    s.errorIdsOfChapters = [](qint64 categoryId, QList<qint64> chapterIds) -> QCoro::Task<QList<qint64>> {
        co_return co_await ErrorQuestionDatabase::getErrorQuestionIdsWithChapterIds(categoryId, chapterIds);
    };
    s.errorIdsOfPaper = [](qint64 categoryId, qint64 paperId) -> QCoro::Task<QList<qint64>> {
        QList<qint64> ids;
        for (const ErrorQuestionData &e : co_await ErrorQuestionDatabase::getErrorWithZti(categoryId, paperId))
            ids.append(e.topicId);
        co_return ids;
    };
    s.errorIdsOfSpan = [](qint64 categoryId, QString span) -> QCoro::Task<QList<qint64>> {
        QList<qint64> ids;
        const auto entries = co_await ErrorQuestionDatabase::getWithCategoryId(
            categoryId, span == QLatin1String("today"), span == QLatin1String("week"), span == QLatin1String("day7"));
        for (const ErrorQuestionData &e : entries)
            ids.append(e.topicId);
        co_return ids;
    };
    s.collectIdsOfChapters = [](qint64 categoryId, QList<qint64> chapterIds) -> QCoro::Task<QList<qint64>> {
        co_return co_await CollectDatabase::getCollectQuestionIdsWithChapterIds(categoryId, chapterIds);
    };
    s.collectIdsOfPaper = [](qint64 categoryId, qint64 paperId) -> QCoro::Task<QList<qint64>> {
        co_return co_await CollectDatabase::getCollectByPaperId(categoryId, paperId);
    };
    s.errorRun = [](QList<qint64> ids, qint64 categoryId, bool successRemove) -> QCoro::Task<QuestionHandler *> {
        co_return co_await QuestionDatabase::generateErrorReviewByQuestionIds(ids, categoryId, successRemove);
    };
    s.collectRun = [](QList<qint64> ids, qint64 categoryId) -> QCoro::Task<QuestionHandler *> {
        QuestionByIdsOptions o;
        o.ids = ids;
        o.categoryId = categoryId;
        o.practiceType = 24;
        o.withHistory = false;
        co_return co_await QuestionDatabase::getQuestionByIds(o);
    };
    return s;
}
