#pragma once
// How a finished run's answers fall into the chapters of its category: the rows under
// "试题分布" on the result page.
//
// Chapter practice shows the run's top chapter with its sub-chapters: the bank's question
// totals and, as the chapter page counts them, the right and the answered count of the stored
// chapter-practice history (a resumed run's earlier answers included); the run's own answers
// stand in while the history holds fewer than the run. Past papers, mock papers and mock contests show nothing. Every other run
// counts its answers that carry a result under their top chapter, or under "真题试卷" when
// they have no chapter; special practice leaves restored answers out.
#include "practice/result/finished_run.h"

#include "bank/models/chapter_models.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>

namespace ResultBreakdown {

// Chapter id -> the chapter with its rolled-up figures (questionCount, com, chapterIds,
// parentIds), as the chapter map of the category gives them.
using ChapterMap = QHash<qint64, ChapterData>;

// The practice types whose result shows no breakdown at all.
bool showsNoBreakdown(int practiceType);
// Whether the breakdown needs the chapter map (false: it is empty whatever the map holds).
bool needsChapterMap(const FinishedRun &run);

// The rows, ordered by sort; in chapter practice the top chapter carries its sub-chapters
// (and theirs) as children. The map is changed in place, like the tree builders do.
QList<ChapterData> rows(const FinishedRun &run, ChapterMap map);

// The rows of a finished run, with the chapter map of its category read when it is needed.
QCoro::Task<QList<ChapterData>> load(FinishedRun run);

// The id and sort of the row of answers without a chapter.
constexpr qint64 pastPaperRowId = -1;
constexpr qint64 pastPaperRowSort = 9999;

} // namespace ResultBreakdown

// The three texts of one breakdown row.
struct ResultChapterFigures
{
    int count = 0;
    int correct = 0;
    int done = 0;
    int accuracy = 0;     // correct / done as a whole percentage, halves up, at most 100
    int unanswered = 0;   // count - done, never below 0

    static ResultChapterFigures of(const ChapterData &chapter);
};
