#include "catalogue/chapter_practice.h"

#include "core/models/app_state.h"
#include "practice/builders/chapter_builders.h"
#include "practice/trees/chapter_trees.h"
#include "progress/stores/history_database.h"

ChapterPracticeServices ChapterPracticeServices::defaults()
{
    ChapterPracticeServices s;
    s.loadTree = [](qint64 categoryId) -> QCoro::Task<QList<ChapterData>> {
        co_return co_await ChapterTrees::getChapterData(categoryId);
    };
    s.latestRun = [](QDateTime before, qint64 categoryId) -> QCoro::Task<std::optional<Paper>> {
        auto task = PaperDatabase::getPrev(before, categoryId);
        co_return co_await std::move(task);
    };
    s.clearHistory = [](QList<qint64> ids) -> QCoro::Task<void> {
        auto task = HistoryDatabase::deleteWithChapterIds(ids);
        co_await std::move(task);
    };
    s.buildRun = [](ChapterRunRequest r) -> QCoro::Task<std::unique_ptr<StartableRun>> {
        ChapterRunOptions o;
        o.chapterIds = r.chapterIds;
        o.categoryId = r.categoryId;
        o.chapterId = r.chapterId;
        o.chapterName = r.chapterName;
        o.total = r.questionCount;
        auto task = ChapterBuilders::getQuestionByChapters(o);
        QuestionHandler *run = co_await std::move(task);
        co_return startableRun(run);
    };
    s.currentCategoryId = []() -> std::optional<qint64> {
        if (auto c = AppState::instance().currCategory())
            return c->id;
        return std::nullopt;
    };
    return s;
}

namespace ChapterPractice {

bool isFinished(const ChapterData &chapter)
{
    return isFinished(chapter.com, chapter.questionCount);
}

QString resumeKey(qint64 chapterId)
{
    return QStringLiteral("chapter_") + QString::number(chapterId);
}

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

RunStartOptions startOptions(const ChapterData &chapter, const ChapterPracticeServices &services)
{
    RunStartOptions o;
    const qint64 id = chapter.id.value_or(0);
    o.resumeKey = resumeKey(id);
    o.emptyToast = QStringLiteral("题目获取失败！");
    if (isFinished(chapter)) {
        const QList<qint64> ids = chapter.chapterIds;
        auto clear = services.clearHistory;
        o.restart = [clear, ids]() -> QCoro::Task<void> {
            if (!clear)
                co_return;
            auto task = clear(ids);
            co_await std::move(task);
        };
    }
    o.ignoreResume = [](const StartableRun &run) { return run.sortType() == 2; };
    return o;
}

QCoro::Task<RunStarter::Outcome> handleChapterTap(RunStarter &starter, ChapterData chapter,
                                                  ChapterPracticeServices services)
{
    RunStartOptions options = startOptions(chapter, services);
    auto build = [chapter, services]() -> QCoro::Task<std::unique_ptr<StartableRun>> {
        const std::optional<qint64> category = services.currentCategoryId ? services.currentCategoryId()
                                                                         : std::nullopt;
        if (!category || !services.buildRun)
            co_return std::unique_ptr<StartableRun>();
        ChapterRunRequest r;
        r.chapterIds = chapter.chapterIds;
        r.categoryId = *category;
        r.chapterId = chapter.id.value_or(0);
        r.chapterName = chapter.name.value_or(QString());
        r.questionCount = chapter.questionCount;
        auto task = services.buildRun(r);
        co_return co_await std::move(task);
    };
    auto task = starter.start(std::move(build), std::move(options));
    co_return co_await std::move(task);
}

} // namespace ChapterPractice
