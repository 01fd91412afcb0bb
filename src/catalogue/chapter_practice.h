#pragma once
// What the chapter practice page loads and how it starts a chapter run: the category's chapter
// tree, the "继续上次" chapter found from the latest chapter run, and the start of a chapter
// (restarting a finished one, opening at the question last shown).
#include "bank/models/chapter_models.h"
#include "catalogue/run_starter.h"
#include "progress/stores/paper_database.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <functional>
#include <memory>
#include <optional>

// One chapter run to build.
struct ChapterRunRequest
{
    QList<qint64> chapterIds; // the chapter and its descendants
    qint64 categoryId = 0;
    qint64 chapterId = 0;
    QString chapterName;
    int questionCount = 0;
};

// The stores and builders the page works with; defaults() gives the application's own, tests
// put doubles in.
struct ChapterPracticeServices
{
    // The category's top-level chapters in display order, with children and rolled-up counts.
    std::function<QCoro::Task<QList<ChapterData>>(qint64 categoryId)> loadTree;
    // The latest chapter-practice run of the category created before the time.
    std::function<QCoro::Task<std::optional<Paper>>(QDateTime before, qint64 categoryId)> latestRun;
    // Clears the chapter-practice history of the chapters in the current category.
    std::function<QCoro::Task<void>(QList<qint64> chapterIds)> clearHistory;
    // The chapter run, or nothing.
    std::function<QCoro::Task<std::unique_ptr<StartableRun>>(ChapterRunRequest)> buildRun;
    // The current category (TabBarController.currCategory): its id, none when there is none.
    std::function<std::optional<qint64>()> currentCategoryId;

    static ChapterPracticeServices defaults();
};

namespace ChapterPractice {

// Answered at least as many questions as it has (0 of 0 counts as finished).
bool isFinished(const ChapterData &chapter);
inline bool isFinished(int done, int count) { return done >= count; }

// The resume key of a chapter: "chapter_" + id.
QString resumeKey(qint64 chapterId);

// The chapter of the "继续上次" card: among the top-level chapters in order, the one with this
// id or, failing that, its first direct child with this id; none when that chapter is finished
// or when neither level holds the id.
std::optional<ChapterData> findContinueChapter(const QList<ChapterData> &topLevel, qint64 chapterId);

// The options of a chapter start: restart when finished (history of chapterIds cleared, then
// "chapter_" + id removed), resume from "chapter_" + id unless the run puts unanswered
// questions first (sort type 2).
RunStartOptions startOptions(const ChapterData &chapter, const ChapterPracticeServices &services);

// Starts, continues or restarts practice of the chapter.
QCoro::Task<RunStarter::Outcome> handleChapterTap(RunStarter &starter, ChapterData chapter,
                                                  ChapterPracticeServices services);

} // namespace ChapterPractice
