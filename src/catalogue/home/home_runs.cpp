#include "catalogue/home/home_runs.h"

#include "practice/builders/chapter_builders.h"

QCoro::Task<std::unique_ptr<StartableRun>> HomeRuns::dailySet(qint64 categoryId)
{
    BuiltRun run = co_await ChapterBuilders::getDailyQuestionByCategory(categoryId);
    co_return startableRun(run);
}

QCoro::Task<std::unique_ptr<StartableRun>> HomeRuns::smartPaper(SmartPaperOptions options)
{
    BuiltRun run = co_await PaperBuilders::getUTiData(options);
    co_return startableRun(run);
}
