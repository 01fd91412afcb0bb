#pragma once
// What the error book and the favourites load: the chapter distribution of a category (the
// top-level chapters that hold entries, each with its sub-chapters that hold entries), the
// question ids behind a chapter, a past paper or a span of days, and the runs that practise
// them. The entries are read through the stores; nothing here shows anything.
#include "practice/run/run_context.h"
#include "bank/models/chapter_models.h"
#include "progress/stores/error_question_database.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QuestionHandler;

struct ReviewPaperGroup
{
    qint64 id = 0;
    QString name;
    qint64 total = 0;
};

// What the error-book and favourites views read and start.
class ReviewSource
{
public:
    virtual ~ReviewSource() = default;
    // The error book's counters; none when the store holds no row.
    virtual QCoro::Task<std::optional<ErrorTotals>> errorTotals(qint64 categoryId) = 0;
    // Chapter trees with error / favourite counts ("tree": top-level chapters with children).
    virtual QCoro::Task<QList<ChapterData>> errorTree(qint64 categoryId) = 0;
    virtual QCoro::Task<QList<ChapterData>> collectTree(qint64 categoryId) = 0;
    // Past papers with error / favourite counts.
    virtual QCoro::Task<QList<ReviewPaperGroup>> errorPapers(qint64 categoryId) = 0;
    virtual QCoro::Task<QList<ReviewPaperGroup>> collectPapers(qint64 categoryId) = 0;
    // Question ids of the entries of chapters / a paper / a span ("all", "today", "day7").
    virtual QCoro::Task<QList<qint64>> errorIdsOfChapters(qint64 categoryId, QList<qint64> chapterIds) = 0;
    virtual QCoro::Task<QList<qint64>> errorIdsOfPaper(qint64 categoryId, qint64 paperId) = 0;
    virtual QCoro::Task<QList<qint64>> errorIdsOfSpan(qint64 categoryId, QString span) = 0;
    virtual QCoro::Task<QList<qint64>> collectIdsOfChapters(qint64 categoryId, QList<qint64> chapterIds) = 0;
    virtual QCoro::Task<QList<qint64>> collectIdsOfPaper(qint64 categoryId, qint64 paperId) = 0;
    // The runs: error re-practice (practice type 9) and favourite re-practice (type 24).
    virtual QCoro::Task<QuestionHandler *> errorRun(QList<qint64> ids, qint64 categoryId, bool successRemove) = 0;
    virtual QCoro::Task<QuestionHandler *> collectRun(QList<qint64> ids, qint64 categoryId) = 0;
};

// The stores and builders.
class StoreReviewSource : public ReviewSource
{
public:
    // runs: the context each run build is handed, asked for at every build.
    explicit StoreReviewSource(std::function<RunContext()> runs) : m_runs(std::move(runs)) {}
    QCoro::Task<std::optional<ErrorTotals>> errorTotals(qint64 categoryId) override;
    QCoro::Task<QList<ChapterData>> errorTree(qint64 categoryId) override;
    QCoro::Task<QList<ChapterData>> collectTree(qint64 categoryId) override;
    QCoro::Task<QList<ReviewPaperGroup>> errorPapers(qint64 categoryId) override;
    QCoro::Task<QList<ReviewPaperGroup>> collectPapers(qint64 categoryId) override;
    QCoro::Task<QList<qint64>> errorIdsOfChapters(qint64 categoryId, QList<qint64> chapterIds) override;
    QCoro::Task<QList<qint64>> errorIdsOfPaper(qint64 categoryId, qint64 paperId) override;
    QCoro::Task<QList<qint64>> errorIdsOfSpan(qint64 categoryId, QString span) override;
    QCoro::Task<QList<qint64>> collectIdsOfChapters(qint64 categoryId, QList<qint64> chapterIds) override;
    QCoro::Task<QList<qint64>> collectIdsOfPaper(qint64 categoryId, qint64 paperId) override;
    QCoro::Task<QuestionHandler *> errorRun(QList<qint64> ids, qint64 categoryId, bool successRemove) override;
    QCoro::Task<QuestionHandler *> collectRun(QList<qint64> ids, qint64 categoryId) override;

private:
    std::function<RunContext()> m_runs;
};

namespace ReviewLists {

// The top-level chapters whose count is not 0, each keeping only its children whose count is
// not 0 (deeper levels as they are), in the tree's order.
QList<ChapterData> keepCounted(const QList<ChapterData> &tree);

// The error book by paper: the entries filed under a paper and no chapter, one group per paper
// in order of first appearance, with its distinct questions and its name ("未知" when the
// bank does not list it).
QList<ReviewPaperGroup> paperGroups(const QList<ErrorFiling> &filings, const QHash<qint64, QString> &names);
// The distinct question ids of the filed entries, in order of first appearance.
QList<qint64> idsOf(const QList<ErrorFiling> &filings, const std::function<bool(const ErrorFiling &)> &filed);

} // namespace ReviewLists
