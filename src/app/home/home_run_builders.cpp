/*
 * Both builders log a warning and finish without a run, whatever category or choice they are
 * given.
 */
#include "app/home/home_run_builders.h"

#include <QDebug>

QCoro::Task<std::optional<StartableRun>> HomeRunBuilders::dailySet(qint64 categoryId)
{
    qWarning() << "home: daily set builder not available";
    co_return std::nullopt;
}

QCoro::Task<std::optional<StartableRun>> HomeRunBuilders::smartPaper(SmartPaperChoice choice)
{
    qWarning() << "home: smart paper builder not available";
    co_return std::nullopt;
}
