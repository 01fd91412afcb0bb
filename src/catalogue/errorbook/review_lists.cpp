/*
 * Supplies the error and collection review pages with trees, per-paper groups, question ids and
 * runs. The store methods await a database or tree read, and the pure helpers in ReviewLists then
 * shape the error filings into groups or id lists. Ids obtained from the list methods can be
 * passed to errorRun or collectRun, which build the handler for them. No results are kept between
 * calls, so each call reads afresh.
 */
#include "catalogue/errorbook/review_lists.h"

#include "bank/query/question_queries.h"
#include "practice/assembly/question_database.h"
#include "practice/trees/chapter_trees.h"
#include "progress/stores/collect_database.h"
#include "progress/stores/error_question_database.h"
#include "progress/stores/store_support.h"

#include <QHash>
#include <QSet>

// Prunes two levels only: a root with count 0 goes together with its children, whatever their
// counts, and a kept root loses its children with count 0. A root of 3 with children of 3 and 0
// keeps just the first. Anything below a kept child is copied untouched.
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

// Counts distinct topics per paper, papers in the order they first appear. With no chapter on any
// of them, the paper and topic pairs 7/1, 7/1, 3/2, 7/4 give paper 7 with 2, then paper 3 with 1.
QList<ReviewPaperGroup> ReviewLists::paperGroups(const QList<ErrorFiling> &filings, const QHash<qint64, QString> &names)
{
    QList<qint64> order;
    QHash<qint64, QSet<qint64>> topics;
    for (const ErrorFiling &f : filings) {
        if (f.chapterId != 0 || f.paperId == 0 || f.topicId == 0)
            continue;
        // This check has to come before the insert below, because operator[] creates the paper's
        // entry and the paper would then never reach the order list. The list is needed since
        // QHash iterates in no defined order.
        if (!topics.contains(f.paperId))
            order.append(f.paperId);
        topics[f.paperId].insert(f.topicId);
    }
    QList<ReviewPaperGroup> out;
    for (qint64 paper : order)
        out.append({paper, names.value(paper, QStringLiteral("未知")), qint64(topics.value(paper).size())});
    return out;
}

// Gives each accepted topic once, in order of its first accepted filing; topic id 0 is dropped.
QList<qint64> ReviewLists::idsOf(const QList<ErrorFiling> &filings, const std::function<bool(const ErrorFiling &)> &filed)
{
    QList<qint64> ids;
    QSet<qint64> seen;
    for (const ErrorFiling &f : filings)
        if (f.topicId != 0 && filed(f) && !seen.contains(f.topicId)) {
            // Marked only after the filing is accepted. A topic filed under chapter 1 and then
            // chapter 2 must still be found when only chapter 2 is asked for, so a rejected filing
            // may not mark it as seen.
            seen.insert(f.topicId);
            ids.append(f.topicId);
        }
    return ids;
}

QCoro::Task<QList<ReviewPaperGroup>> StoreReviewSource::errorPapers(qint64 categoryId)
{
    auto read = ErrorQuestionDatabase::getErrorFilings(categoryId);
    const QList<ErrorFiling> filings = co_await std::move(read);
    QHash<qint64, QString> names;
    {
        // The inner block gives the bank handle back before the grouping. When no bank is
        // available the names stay empty, and the groups are still returned, each under the
        // fallback name.
        BankHandle db = co_await StoreSupport::bank();
        if (db)
            for (const PaperListData &paper : QuestionQueries::getAllPaperListWithCategoryId(*db, categoryId))
                if (paper.id)
                    names.insert(*paper.id, paper.name.value_or(QStringLiteral("未知")));
    }
    co_return ReviewLists::paperGroups(filings, names);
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
    // No chapters can match no filing, so the read is spared.
    if (chapterIds.isEmpty())
        co_return QList<qint64>();
    auto read = ErrorQuestionDatabase::getErrorFilings(categoryId);
    const QList<ErrorFiling> filings = co_await std::move(read);
    const QSet<qint64> chapters(chapterIds.cbegin(), chapterIds.cend());
    // Capturing by reference is fine because idsOf calls the predicate before it returns and does
    // not keep it.
    co_return ReviewLists::idsOf(filings, [&](const ErrorFiling &f) { return chapters.contains(f.chapterId); });
}

QCoro::Task<QList<qint64>> StoreReviewSource::errorIdsOfPaper(qint64 categoryId, qint64 paperId)
{
    // The entries answered in the paper's runs, and those the bank files under it alone.
    auto read = ErrorQuestionDatabase::getErrorFilings(categoryId);
    const QList<ErrorFiling> filings = co_await std::move(read);
    co_return ReviewLists::idsOf(filings, [&](const ErrorFiling &f) { return f.paperId == paperId; });
}

QCoro::Task<QList<qint64>> StoreReviewSource::errorIdsOfSpan(qint64 categoryId, QString span)
{
    QList<qint64> ids;
    // At most one of the three flags is true. A span other than these three texts sets them all to
    // false instead of being rejected.
    const auto entries = co_await ErrorQuestionDatabase::getWithCategoryId(
        categoryId, span == QLatin1String("today"), span == QLatin1String("week"), span == QLatin1String("day7"));
    // Ids are passed on in the store's order; unlike idsOf, nothing here drops repeats or zeros.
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
    // The run context is asked for at each build rather than held from an earlier one.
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
    // The options are a local of this coroutine, so they last until the awaited build has
    // finished.
    co_return co_await QuestionDatabase::getQuestionByIds(o, m_runs());
}
