/*
 * Gathers a category's chapter total, answered count and daily-practice runs, then merges them
 * into the figures the page already holds. read does the waiting and leaves a gap for an answer it
 * did not get; fold only computes, from those reads, the category, the daily setting and the date.
 * The totals survive a gap, while today's run and the check-in days are rebuilt from the run list
 * at every fold.
 */
#include "catalogue/home/home_dashboard.h"

#include "bank/query/question_queries.h"
#include "progress/stores/history_database.h"
#include "progress/wiring/progress_context.h"

#include <QDebug>
#include <QSet>
#include <exception>

qint64 HomeDashboardLoader::dailyAvailable(const CategoryListData &category, int getType)
{
    if (!category.belongTotals)
        return 0;
    const auto &totals = *category.belongTotals;
    auto value = [&](int belong) -> qint64 {
        auto it = totals.find(belong);
        return it == totals.end() ? 0 : it->second;
    };
    // Totals of 50, 30 and 5 for belong 0, 1 and 2 give 55 here, and 85 when getType is 2.
    qint64 available = value(0) + value(2);
    if (getType == 2)
        available += value(1);
    return available;
}

QCoro::Task<HomeDashboardReads> HomeDashboardLoader::read(qint64 categoryId)
{
    HomeDashboardReads reads;
    // The guard covers the bank read alone: its failure becomes text and the two store reads below
    // still run.
    try {
        // The bank the stores read (the open exam's, unless a caller wired another).
        BankHandle db = co_await ProgressContext::current().bankSource().acquire();
        if (db)
            reads.chapterTotal = QuestionQueries::getTotalByCategoryIdWithoutZti(*db, categoryId);
    } catch (const std::exception &e) {
        // Logged by the page, which shows the failure.
        reads.chapterTotalFailure = QString::fromUtf8(e.what());
    }
    if (auto totals = co_await HistoryDatabase::getTotalHistoryByCategoryId(categoryId))
        reads.historyCom = totals->com;
    reads.dailyRuns = co_await PaperDatabase::getWithType(1, categoryId);
    co_return reads;
}

HomeDashboard HomeDashboardLoader::fold(const HomeDashboard &prev, const HomeDashboardReads &reads,
                                        const std::optional<CategoryListData> &category,
                                        const DailySetting &setting, const QDate &today)
{
    HomeDashboard next = prev;
    if (reads.chapterTotal)
        next.chapterTotal = reads.chapterTotal;
    if (reads.historyCom)
        next.chapterDone = reads.historyCom;
    if (category) {
        const qint64 available = dailyAvailable(*category, setting.getType);
        // A set cannot exceed its pool: a setting of 20 with 12 available gives 12.
        next.dailyTarget = int(std::min<qint64>(setting.number, available));
    }

    next.todaysRun.reset();
    QSet<QDate> checkIns;
    for (const Paper &run : reads.dailyRuns) {
        if (!run.completeAt)
            continue;
        const QDate day = run.completeAt->toLocalTime().date();
        // Of 20 questions, 18 right and 2 wrong make a check-in; 17 and 2 do not, though that run
        // can still become todaysRun. Two full runs on one day count once.
        if (run.success + run.error == run.total)
            checkIns.insert(day);
        // The list is newest first: the oldest of today's runs wins.
        if (day == today)
            next.todaysRun = run;
    }
    next.checkInDays = int(checkIns.size());
    return next;
}
