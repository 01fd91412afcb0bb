/*
 * Builds the home page's two kinds of run by awaiting a practice-set builder and passing its
 * result through startableRun, so the page handles both alike.
 */
#include "catalogue/home/home_runs.h"

#include "practice/builders/chapter_builders.h"

QCoro::Task<std::unique_ptr<StartableRun>> HomeRuns::dailySet(qint64 categoryId, RunContext context)
{
    // Options other than the category keep their defaults.
    DailyRunOptions o;
    o.categoryId = categoryId;
    auto build = ChapterBuilders::getDailyQuestionByCategory(std::move(o), std::move(context));
    BuiltRun run = co_await std::move(build);
    co_return startableRun(run);
}

QCoro::Task<std::unique_ptr<StartableRun>> HomeRuns::smartPaper(SmartPaperOptions options, RunContext context)
{
    BuiltRun run = co_await PaperBuilders::getUTiData(options, std::move(context));
    co_return startableRun(run);
}
