#include "catalogue/home/home_runs.h"

#include "practice/builders/chapter_builders.h"

QCoro::Task<std::unique_ptr<StartableRun>> HomeRuns::dailySet(qint64 categoryId, RunContext context)
{
    BuiltRun run = co_await ChapterBuilders::getDailyQuestionByCategory(categoryId, std::move(context));
    co_return startableRun(run);
}

QCoro::Task<std::unique_ptr<StartableRun>> HomeRuns::smartPaper(SmartPaperOptions options, RunContext context)
{
    BuiltRun run = co_await PaperBuilders::getUTiData(options, std::move(context));
    co_return startableRun(run);
}
