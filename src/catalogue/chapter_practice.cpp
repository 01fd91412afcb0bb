/*
 * Turns a tap on a chapter into a practice run. The chapter becomes start options and a build
 * callback, both handed to the run starter; the callback asks the source for the run only when it
 * is invoked. The source class forwards each request to the chapter trees, the stores or the
 * chapter builder. Callbacks share ownership of the source, since they may run after the tap's
 * caller has gone.
 */
#include "catalogue/chapter_practice.h"

#include "core/models/app_state.h"
#include "practice/builders/chapter_builders.h"
#include "practice/run/resume_keys.h"
#include "practice/trees/chapter_trees.h"
#include "progress/stores/history_database.h"

QCoro::Task<QList<ChapterData>> BuilderChapterPractice::loadTree(qint64 categoryId)
{
    co_return co_await ChapterTrees::getChapterData(categoryId, m_runs());
}

QCoro::Task<std::optional<Paper>> BuilderChapterPractice::latestRun(QDateTime before, qint64 categoryId)
{
    auto task = PaperDatabase::getPrev(before, categoryId);
    co_return co_await std::move(task);
}

QCoro::Task<void> BuilderChapterPractice::clearHistory(QList<qint64> chapterIds)
{
    auto task = HistoryDatabase::deleteWithChapterIds(chapterIds);
    co_await std::move(task);
}

QCoro::Task<std::unique_ptr<StartableRun>> BuilderChapterPractice::buildRun(ChapterRunRequest r)
{
    ChapterRunOptions o;
    o.chapterIds = r.chapterIds;
    o.categoryId = r.categoryId;
    o.chapterId = r.chapterId;
    o.chapterName = r.chapterName;
    o.total = r.questionCount;
    auto task = ChapterBuilders::getQuestionByChapters(o, m_runs());
    QuestionHandler *run = co_await std::move(task);
    co_return startableRun(run);
}

std::optional<qint64> BuilderChapterPractice::currentCategoryId() const
{
    // No current category comes back as an empty optional, and the build callback in
    // handleChapterTap then yields no run.
    if (auto c = AppState::instance().currCategory())
        return c->id;
    return std::nullopt;
}

namespace ChapterPractice {

bool isFinished(const ChapterData &chapter)
{
    return isFinished(chapter.com, chapter.questionCount);
}

QString resumeKey(qint64 chapterId)
{
    return ResumeKeys::chapter(chapterId);
}

// The first match ends the search even when that chapter is finished: the answer is then none, not
// a later chapter. A top's children are checked before the next top, and grandchildren are not
// looked at.
std::optional<ChapterData> findContinueChapter(const QList<ChapterData> &topLevel, qint64 chapterId)
{
    for (const ChapterData &top : topLevel) {
        if (top.id == chapterId) {
            if (isFinished(top))
                return std::nullopt;
            return top;
        }
        for (const ChapterData &child : top.children) {
            if (child.id == chapterId) {
                if (isFinished(child))
                    return std::nullopt;
                return child;
            }
        }
    }
    return std::nullopt;
}

RunStartOptions startOptions(const ChapterData &chapter, std::shared_ptr<ChapterPracticeSource> source)
{
    RunStartOptions o;
    const qint64 id = chapter.id.value_or(0);
    o.resumeKey = resumeKey(id);
    o.emptyToast = QStringLiteral("题目获取失败！");
    // Judged once, from the counts the chapter carries at this moment: 5 of 5 sets a restart, 4 of
    // 5 leaves it empty so the history stays.
    if (isFinished(chapter)) {
        const QList<qint64> ids = chapter.chapterIds;
        // The ids are captured by value because the chapter reference may be gone when this runs.
        // Captures live in the closure, not in the coroutine frame, so the stored function must
        // outlive the task it returns.
        o.restart = [source, ids]() -> QCoro::Task<void> {
            if (!source)
                co_return;
            auto task = source->clearHistory(ids);
            co_await std::move(task);
        };
    }
    o.ignoreResume = [](const StartableRun &run) { return run.sortType() == 2; };
    return o;
}

// The chapter is taken by value so that it survives suspension; the starter is a reference and
// must outlive the returned task.
QCoro::Task<RunStarter::Outcome> handleChapterTap(RunStarter &starter, ChapterData chapter,
                                                  std::shared_ptr<ChapterPracticeSource> source)
{
    RunStartOptions options = startOptions(chapter, source);
    auto build = [chapter, source]() -> QCoro::Task<std::unique_ptr<StartableRun>> {
        // The category is read when the build runs, not at the tap. A null source gives no
        // category either, so the return below also guards the later call through source.
        const std::optional<qint64> category = source ? source->currentCategoryId() : std::nullopt;
        if (!category)
            co_return std::unique_ptr<StartableRun>();
        ChapterRunRequest r;
        r.chapterIds = chapter.chapterIds;
        r.categoryId = *category;
        r.chapterId = chapter.id.value_or(0);
        r.chapterName = chapter.name.value_or(QString());
        r.questionCount = chapter.questionCount;
        auto task = source->buildRun(r);
        co_return co_await std::move(task);
    };
    auto task = starter.start(std::move(build), std::move(options));
    co_return co_await std::move(task);
}

} // namespace ChapterPractice
