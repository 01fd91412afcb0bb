#pragma once
// The runs the home page starts: today's daily set and a smart paper, made by the practice-set
// builders and handed over through the run starter's adapter of the engine's run.
#include "catalogue/run_starter.h"
#include "practice/builders/built_run.h"
#include "practice/builders/paper_builders.h"

#include <QCoro/QCoroTask>
#include <memory>

class HomeRuns
{
public:
    // Today's daily set of the category (today's run again when one was started today), or
    // null when none could be made.
    static QCoro::Task<std::unique_ptr<StartableRun>> dailySet(qint64 categoryId, RunContext context);
    // A new smart paper, or null when the category cannot fill one with these options.
    static QCoro::Task<std::unique_ptr<StartableRun>> smartPaper(SmartPaperOptions options, RunContext context);
};
