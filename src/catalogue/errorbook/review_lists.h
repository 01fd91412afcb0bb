#pragma once
// What the error book and the favourites load: the chapter distribution of a category (the
// top-level chapters that hold entries, each with its sub-chapters that hold entries), the
// question ids behind a chapter, a past paper or a span of days, and the runs that practise
// them. The entries are read through the stores; nothing here shows anything.
#include "bank/models/chapter_models.h"
#include "progress/stores/error_question_database.h"

#include <QCoro/QCoroTask>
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

// The services behind the two views; defaults() reads the real stores and builders, tests
// replace single members.
struct ReviewServices
{
    // The error book's counters; none when the store holds no row.
    std::function<QCoro::Task<std::optional<ErrorTotals>>(qint64 categoryId)> errorTotals;
    // Chapter trees with error / favourite counts ("tree": top-level chapters with children).
    std::function<QCoro::Task<QList<ChapterData>>(qint64 categoryId)> errorTree;
    std::function<QCoro::Task<QList<ChapterData>>(qint64 categoryId)> collectTree;
    // Past papers with error / favourite counts.
    std::function<QCoro::Task<QList<ReviewPaperGroup>>(qint64 categoryId)> errorPapers;
    std::function<QCoro::Task<QList<ReviewPaperGroup>>(qint64 categoryId)> collectPapers;
    // Question ids of the entries of chapters / a paper / a span ("all", "today", "day7").
    std::function<QCoro::Task<QList<qint64>>(qint64 categoryId, QList<qint64> chapterIds)> errorIdsOfChapters;
    std::function<QCoro::Task<QList<qint64>>(qint64 categoryId, qint64 paperId)> errorIdsOfPaper;
    std::function<QCoro::Task<QList<qint64>>(qint64 categoryId, QString span)> errorIdsOfSpan;
    std::function<QCoro::Task<QList<qint64>>(qint64 categoryId, QList<qint64> chapterIds)> collectIdsOfChapters;
    std::function<QCoro::Task<QList<qint64>>(qint64 categoryId, qint64 paperId)> collectIdsOfPaper;
    // The runs: error re-practice (practice type 9) and favourite re-practice (type 24).
    std::function<QCoro::Task<QuestionHandler *>(QList<qint64> ids, qint64 categoryId, bool successRemove)> errorRun;
    std::function<QCoro::Task<QuestionHandler *>(QList<qint64> ids, qint64 categoryId)> collectRun;

    static ReviewServices defaults();
};

namespace ReviewLists {

// The top-level chapters whose count is not 0, each keeping only its children whose count is
// not 0 (deeper levels as they are), in the tree's order.
QList<ChapterData> keepCounted(const QList<ChapterData> &tree);

} // namespace ReviewLists
