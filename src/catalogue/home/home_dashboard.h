#pragma once
// What the home page's dashboard shows for one category: the chapter-practice progress, the
// daily-practice check-in days and today's daily task. The reads go to the bank and the
// progress stores; folding them into the figures is pure so it can be checked without either.
#include "core/models/category_list_data.h"
#include "core/settings/daily_setting.h"
#include "progress/stores/paper_database.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>
#include <optional>

struct HomeDashboard
{
    std::optional<qint64> chapterTotal; // questions filed in chapters; none until read
    std::optional<qint64> chapterDone;  // answered chapter-practice questions; none until read
    std::optional<Paper> todaysRun;     // today's daily-practice run of the category
    int dailyTarget = 0;                // questions in one daily set
    std::optional<int> checkInDays;     // days with a completed daily run; none until read
};

// The raw answers of one load.
struct HomeDashboardReads
{
    std::optional<qint64> chapterTotal;     // none when the bank could not be read
    std::optional<qint64> historyCom;       // none when the store answered no row
    QList<Paper> dailyRuns;                 // practice type 1, newest first
    QString chapterTotalFailure;            // why the bank could not give chapterTotal (empty: it did, or no bank)
};

class HomeDashboardLoader
{
public:
    // Questions a daily set of the category can draw from: belong values 0 and 2, and 1
    // (past-paper questions) when getType is 2. Missing totals count as 0.
    static qint64 dailyAvailable(const CategoryListData &category, int getType);

    // The three reads, one after another; never throws.
    static QCoro::Task<HomeDashboardReads> read(qint64 categoryId);

    // The figures after a load: a value that the reads could not give keeps the one of prev;
    // category is the shown category (none: the daily target keeps its value).
    static HomeDashboard fold(const HomeDashboard &prev, const HomeDashboardReads &reads,
                              const std::optional<CategoryListData> &category, const DailySetting &setting,
                              const QDate &today);
};
