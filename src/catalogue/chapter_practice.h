#pragma once
// What the chapter practice page loads and how it starts a chapter run: the category's chapter
// tree, the "继续上次" chapter found from the latest chapter run, and the start of a chapter
// (restarting a finished one, opening at the question last shown).
#include "practice/run/run_context.h"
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

// The stores and builders the chapter page works with.
class ChapterPracticeSource
{
public:
    virtual ~ChapterPracticeSource() = default;
    // The category's top-level chapters in display order, with children and rolled-up counts.
    virtual QCoro::Task<QList<ChapterData>> loadTree(qint64 categoryId) = 0;
    // The latest chapter-practice run of the category created before the time.
    virtual QCoro::Task<std::optional<Paper>> latestRun(QDateTime before, qint64 categoryId) = 0;
    // Clears the chapter-practice history of the chapters in the current category.
    virtual QCoro::Task<void> clearHistory(QList<qint64> chapterIds) = 0;
    // The chapter run, or nothing.
    virtual QCoro::Task<std::unique_ptr<StartableRun>> buildRun(ChapterRunRequest request) = 0;
    // The current category (TabBarController.currCategory): its id, none when there is none.
    virtual std::optional<qint64> currentCategoryId() const = 0;
};

// The application's own: the chapter trees, the stores and the chapter builder.
class BuilderChapterPractice : public ChapterPracticeSource
{
public:
    // runs: the context the tree and each build are handed, asked for at every call.
    explicit BuilderChapterPractice(std::function<RunContext()> runs) : m_runs(std::move(runs)) {}
    QCoro::Task<QList<ChapterData>> loadTree(qint64 categoryId) override;
    QCoro::Task<std::optional<Paper>> latestRun(QDateTime before, qint64 categoryId) override;
    QCoro::Task<void> clearHistory(QList<qint64> chapterIds) override;
    QCoro::Task<std::unique_ptr<StartableRun>> buildRun(ChapterRunRequest request) override;
    std::optional<qint64> currentCategoryId() const override;

private:
    std::function<RunContext()> m_runs;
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
RunStartOptions startOptions(const ChapterData &chapter, std::shared_ptr<ChapterPracticeSource> source);

// Starts, continues or restarts practice of the chapter.
QCoro::Task<RunStarter::Outcome> handleChapterTap(RunStarter &starter, ChapterData chapter,
                                                  std::shared_ptr<ChapterPracticeSource> source);

} // namespace ChapterPractice
