#pragma once
// A category's chapter table (app_chapter rows) as chapters with counts: the tree of the
// chapter-practice page, the chapters by id with question and answered totals, and the
// chapters with favourite or error-book counts. Every chapter's figures are rolled up into all
// of its ancestors (its "parentIds"), processed by depth so the order of the ids never matters.
// Chapters are ordered by their sort value (none counts as 0); equal sorts keep the table's order.
//
// Bank reads run synchronously on the open bank before any store is awaited; no connection is
// kept across a suspension. A failing bank query throws; a failing store answers zero counts.
#include "bank/models/chapter_models.h"
#include "bank/query/ordered_map.h"
#include "core/sqlite.h"
#include "practice/run/run_context.h"

#include <QCoro/QCoroTask>
#include <QList>

// A count view of the chapters: the top-level chapters with a non-zero count, children linked
// (only those with a non-zero count), and every chapter with a non-zero count, flat, by sort.
struct ChapterCountTree
{
    QList<ChapterData> tree;
    QList<ChapterData> list;
};

class ChapterTrees
{
public:
    // The top-level chapters that hold questions (of the category's chapter-setting types),
    // with children that hold questions. questionCount counts distinct question ids of the
    // chapter and its descendants; com/correct are chapter-practice answers and right ones.
    // The types come from the context's chapter setting.
    static QCoro::Task<QList<ChapterData>> getChapterData(qint64 categoryId, RunContext context);
    // The chapters and children of that tree with their ids, sorts and chapter ids only (the
    // daily set's task list): no count, question id or answered figure is taken, they stay 0 and
    // empty, and no store is read.
    static QCoro::Task<QList<ChapterData>> getChapterShape(qint64 categoryId, RunContext context);

    // Every chapter of the category by id, no children linked, in processing order (by depth):
    // ownCount = its own question total (all types, distinct question ids), questionCount = the
    // distinct question ids of it and its descendants together (as the chapter page counts
    // them), com = own plus descendants' chapter-practice answers, correct = of them, the right
    // ones.
    static QCoro::Task<OrderedMap<qint64, ChapterData>> getChapterMap(qint64 categoryId);

    // getChapterMap without the answered counts (com stays 0), for callers that need the totals only.
    static QCoro::Task<OrderedMap<qint64, ChapterData>> getChapterTotals(qint64 categoryId);

    // Chapters with favourite counts (ownCount own, questionCount rolled up).
    static QCoro::Task<ChapterCountTree> getChapterCollectWithCategoryId(qint64 categoryId);
    // Chapters with error-book counts (ownCount own, questionCount rolled up), each entry under
    // the chapter the error book files it (ErrorQuestionDatabase::getErrorFilings).
    static QCoro::Task<ChapterCountTree> getChapterErrorWithCategoryId(qint64 categoryId);

    // The category's chapter rows, in table order (read synchronously).
    static QList<ChapterData> readChapters(SqliteDatabase &bank, qint64 categoryId);

private:
    static QCoro::Task<OrderedMap<qint64, ChapterData>> mapWith(qint64 categoryId, bool withAnswers);
    static QCoro::Task<QList<ChapterData>> treeWith(qint64 categoryId, RunContext context, bool withCounts);
};
