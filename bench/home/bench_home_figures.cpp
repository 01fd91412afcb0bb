// The home page's first figures for a heavy user: its reads (the category's chapter-practice
// counts, the daily runs; HomeDashboardLoader::read) right after a pull of N answers (100,000 and
// 400,000 by default) into a new snapshot, and at a later sign-in (the file closed, opened again
// as a sign-in opens it, then the same reads), each with the interface thread's longest stretch
// without a turn of its event loop (a 5 ms timer ticks meanwhile). The pull is the application's
// writer on its own thread and connection, fed the rows the service's reply would bring.
//
// Then the counts alone against the floor: plain SQLite C (sqlite_floor) on the same file with
// the same tuning, computing the same four totals in each of three ways (the statement ours runs,
// one pass with the day's and week's range terms, and the one-pass statement with date functions
// on every row that the counts once were); the fastest way's median is the floor. Ours and the
// floor take turns, run by run; every way is checked to give ours' totals.
//
// Goals, by the median of the runs: the interface thread never goes 50 ms without a turn around
// the first figures, after the pull or at the later sign-in; the counts in < 50 ms at 400,000
// answers and within 1.2x the floor; ours grows no faster than the rows. One RESULT line with the
// figures and OK or MISS; exit status 1 on a miss.
//
//   bench_home_figures [--rows 100000,400000] [--runs 3] [--reads 9]
#include "bench_median.h"
#include "catalogue/home/home_dashboard.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "floor_reference.h"
#include "progress/snapshot/snapshot_database_provider.h"
#include "progress/stores/history_database.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>

namespace {

constexpr qint64 kUser = 7;
constexpr qint64 kCategory = 5;
const char *kBundle = "com.example.bundle";

// Answer i of the pull: nine in ten in the home page's category, most of them chapter practice of
// top-level questions, two in three right, answered over the last year (some of them today).
Json pulledRow(int i, const QDate &today)
{
    const QDate day = today.addDays(-(i % 365));
    const QString stamp = day.toString(QStringLiteral("yyyy-MM-dd")) +
                          QStringLiteral(" %1:%2:00").arg(8 + i % 12, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0'));
    return Json{{"id", i + 1}, {"uuid", "run-" + std::to_string(i / 50)}, {"user_id", kUser},
                {"paper_id", nullptr}, {"paper_name", nullptr}, {"paper_type", i % 7 ? 2 : 3},
                {"chapter_id", 10 + i % 30}, {"chapter_name", "第一章 总则与施工准备"},
                {"rand_map", "{\"A\":\"C\",\"B\":\"A\",\"C\":\"D\",\"D\":\"B\"}"}, {"topic_id", 100000 + i},
                {"data_id", 500000 + i}, {"type", i % 4}, {"parent_id", i % 9 ? 0 : 99999}, {"result", i % 3 ? 1 : 0},
                {"checked", "A,C"}, {"answer", nullptr}, {"is_history", 1}, {"is_error", i % 3 ? 0 : 1},
                {"bundle_id", kBundle}, {"category_id", i % 10 ? kCategory : kCategory + 1},
                {"created_at", json::s(stamp)}, {"updated_at", json::s(stamp)}, {"deleted_at", nullptr}};
}

// The longest stretch between two turns of the event loop while it runs.
class StallWatch
{
public:
    StallWatch()
    {
        m_ticker.setInterval(5);
        m_ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] {
            longestMs = std::max(longestMs, m_since.nsecsElapsed() / 1e6);
            m_since.restart();
        });
    }
    void start()
    {
        m_since.start();
        m_ticker.start();
    }
    // The stretch still open counts too: a read that never let the loop turn.
    void stop()
    {
        longestMs = std::max(longestMs, m_since.nsecsElapsed() / 1e6);
        m_ticker.stop();
    }
    double longestMs = 0;

private:
    QTimer m_ticker;
    QElapsedTimer m_since;
};

using benchsupport::median;

void removeDatabase(const QString &path)
{
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

struct Figures
{
    double firstMs = 0; // the home page's reads, until its figures are known
    double stallMs = 0; // the interface thread's longest stretch without a turn meanwhile
    qint64 com = -1;
};

// The home page's reads with the stall watch; open first opens the file as a sign-in does.
Figures homeFigures(bool open)
{
    Figures f;
    StallWatch watch;
    watch.start();
    QElapsedTimer t;
    t.start();
    if (open)
        SnapshotDatabaseProvider::db().database();
    const HomeDashboardReads reads = QCoro::waitFor(HomeDashboardLoader::read(kCategory));
    f.firstMs = t.nsecsElapsed() / 1e6;
    watch.stop();
    f.stallMs = watch.longestMs;
    f.com = reads.historyCom.value_or(-1);
    return f;
}

// The pull: every row through the writer's sink, then its commit.
bool pull(int rows, const QDate &today)
{
    auto &provider = SnapshotDatabaseProvider::db();
    provider.quitDatabaseInstance();
    removeDatabase(provider.filePath());
    provider.database();
    std::unique_ptr<SnapshotPullWriter> writer = provider.pullWriter();
    auto sink = writer->sink();
    for (int i = 0; i < rows; ++i)
        sink("app_user_result", pulledRow(i, today));
    try {
        QCoro::waitFor(writer->finish(Json::object()));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "the pull failed: %s\n", e.what());
        return false;
    }
    return true;
}

// The three ways of the floor, with today's and this week's bounds written in.
struct Bounds
{
    QString today, tomorrow, week, weekFirst, weekEnd;
};

Bounds boundsOf(sqlite3 *db)
{
    Bounds b;
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT date('now','localtime'), date('now','localtime','+1 day'), strftime('%Y-%W','now','localtime'), "
                       "max(date('now','localtime','-6 days','weekday 1'), date('now','localtime','start of year')), "
                       "min(date('now','localtime','-6 days','weekday 1','+7 days'), "
                       "date('now','localtime','start of year','+1 year'))",
                       -1, &st, nullptr);
    if (sqlite3_step(st) == SQLITE_ROW) {
        auto text = [st](int i) { return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i))); };
        b = Bounds{text(0), text(1), text(2), text(3), text(4)};
    }
    sqlite3_finalize(st);
    return b;
}

QStringList floorWays(const Bounds &b)
{
    const QString where = QStringLiteral("FROM app_user_result WHERE category_id = %1 AND paper_type = 2 AND is_history = 1 "
                                         "AND parent_id = 0 AND deleted_at IS NULL")
                              .arg(kCategory);
    const QString count = QStringLiteral("SELECT count(1) ") + where;
    const QString day = QStringLiteral("created_at >= '%1' AND created_at < '%2' AND date(created_at) = '%1'").arg(b.today, b.tomorrow);
    const QString week = QStringLiteral("created_at >= '%1' AND created_at < '%2' AND strftime('%Y-%W', created_at) = '%3'")
                             .arg(b.weekFirst, b.weekEnd, b.week);
    return {
        // ours
        QStringLiteral("SELECT com, com - (%1 AND result IS NULL) - (%1 AND result < 1) - (%1 AND result > 1), "
                       "(%1 AND result = 1 AND %2), (%1 AND result = 1 AND %3) FROM (SELECT count(1) AS com %4)")
            .arg(count, day, week, where),
        // one pass, range terms
        QStringLiteral("SELECT count(1), total(result = 1), total(result = 1 AND %1), total(result = 1 AND %2) %3")
            .arg(day, week, where),
        // one pass, date functions on every row
        QStringLiteral("SELECT count(1), total(result = 1), total(result = 1 AND date('now','localtime') = date(created_at)), "
                       "total(result = 1 AND strftime('%Y-%W','now','localtime') = strftime('%Y-%W', created_at)) %1")
            .arg(where),
    };
}
const char *const kWayNames[] = {"ours", "one pass with range terms", "one pass with date functions"};

// The four totals a way gives, as "com,total,today,week".
QString totalsOf(sqlite3 *db, const QString &sql)
{
    sqlite3_stmt *st = nullptr;
    QString out = QStringLiteral("failed");
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        out = QStringLiteral("%1,%2,%3,%4")
                  .arg(sqlite3_column_int64(st, 0))
                  .arg(sqlite3_column_int64(st, 1))
                  .arg(sqlite3_column_int64(st, 2))
                  .arg(sqlite3_column_int64(st, 3));
    sqlite3_finalize(st);
    return out;
}

struct SizeResult
{
    int rows = 0;
    std::vector<double> afterPullMs, afterPullStallMs, signInMs, signInStallMs;
    std::vector<double> oursMs;
    std::vector<std::vector<double>> floorMs{3};
    std::size_t fastest = 0;
    bool ok = true;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QList<int> sizes{100000, 400000};
    int runs = 3, reads = 9;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--rows")) {
            sizes.clear();
            for (const QString &n : args[i + 1].split(QLatin1Char(','), Qt::SkipEmptyParts))
                sizes << std::max(1, n.toInt());
        } else if (args[i] == QLatin1String("--runs")) {
            runs = std::max(1, args[i + 1].toInt());
        } else if (args[i] == QLatin1String("--reads")) {
            reads = std::max(1, args[i + 1].toInt());
        }
    }

    QTemporaryDir home;
    AppPaths::setRoot(home.path());
    Preferences::resetShared();
    auto &provider = SnapshotDatabaseProvider::db();
    provider.setUserIdResolver([]() -> std::optional<qint64> { return kUser; });
    provider.setBundleIdResolver([] { return QString::fromLatin1(kBundle); });
    const QDate today = QDate::currentDate();

    bool allOk = true;
    std::vector<SizeResult> results;
    for (int rows : sizes) {
        SizeResult r;
        r.rows = rows;
        std::printf("%d answers:\n", rows);
        for (int run = 0; run < runs; ++run) {
            if (!pull(rows, today)) {
                r.ok = false;
                break;
            }
            const Figures afterPull = homeFigures(false);
            provider.quitDatabaseInstance(); // signed out; the next sign-in opens the file again
            const Figures signIn = homeFigures(true);
            std::printf("  run %d: first figures after the pull in %.1f ms (interface thread at most %.1f ms without a "
                        "turn), at a later sign-in in %.1f ms with the file's opening (at most %.1f ms); %lld answered\n",
                        run + 1, afterPull.firstMs, afterPull.stallMs, signIn.firstMs, signIn.stallMs,
                        (long long)afterPull.com);
            r.afterPullMs.push_back(afterPull.firstMs);
            r.afterPullStallMs.push_back(afterPull.stallMs);
            r.signInMs.push_back(signIn.firstMs);
            r.signInStallMs.push_back(signIn.stallMs);
            r.ok = r.ok && afterPull.com > 0 && afterPull.com == signIn.com;
        }
        if (!r.ok) {
            allOk = false;
            results.push_back(r);
            continue;
        }

        // The counts alone, ours and each way of the floor's, taking turns.
        const QString path = provider.filePath();
        sqlite3 *check = nullptr;
        sqlite3_open_v2(path.toUtf8().constData(), &check, SQLITE_OPEN_READWRITE, nullptr);
        const QStringList ways = floorWays(boundsOf(check));
        const AnswerTotals ours = *QCoro::waitFor(HistoryDatabase::getTotalHistoryByCategoryId(kCategory));
        const QString oursText = QStringLiteral("%1,%2,%3,%4").arg(ours.com).arg(ours.total).arg(ours.todayTotal).arg(ours.weekTotal);
        std::vector<std::unique_ptr<benchfloor::FloorProcess>> floors;
        for (int w = 0; w < ways.size(); ++w) {
            const QString theirs = totalsOf(check, ways[w]);
            if (theirs != oursText) {
                std::fprintf(stderr, "the floor's way \"%s\" gives %s, ours %s\n", kWayNames[w], qPrintable(theirs),
                             qPrintable(oursText));
                r.ok = false;
            }
            benchfloor::Script script{{{path, SnapshotDatabaseProvider::tuningStatements(), true}},
                                      {benchfloor::Statement{0, ways[w]}},
                                      QStringLiteral("home counts, %1").arg(QLatin1String(kWayNames[w]))};
            floors.push_back(std::make_unique<benchfloor::FloorProcess>(script));
            r.ok = r.ok && floors.back()->ok();
        }
        sqlite3_close(check);
        for (int i = 0; i < reads && r.ok; ++i) {
            QElapsedTimer t;
            t.start();
            QCoro::waitFor(HistoryDatabase::getTotalHistoryByCategoryId(kCategory));
            r.oursMs.push_back(t.nsecsElapsed() / 1e6);
            for (std::size_t w = 0; w < floors.size(); ++w)
                r.floorMs[w].push_back(floors[w]->runOnce());
        }
        for (std::size_t w = 0; w < floors.size(); ++w)
            if (median(r.floorMs[w]) < median(r.floorMs[r.fastest]))
                r.fastest = w;
        std::printf("  totals %s (answered, right, right today, right this week)\n", qPrintable(oursText));
        std::printf("  counts: ours median %.2f ms; the floor's ways: %s %.2f ms, %s %.2f ms, %s %.2f ms; ours %.2fx the "
                    "fastest (goal <= 1.2x)\n",
                    median(r.oursMs), kWayNames[0], median(r.floorMs[0]), kWayNames[1], median(r.floorMs[1]), kWayNames[2],
                    median(r.floorMs[2]), median(r.oursMs) / std::max(1e-3, median(r.floorMs[r.fastest])));
        allOk = allOk && r.ok;
        results.push_back(r);
    }
    provider.quitDatabaseInstance();

    // The verdicts, by the medians.
    QStringList result;
    bool met = allOk;
    for (const SizeResult &r : results) {
        if (!r.ok) {
            result << QStringLiteral("rows_%1=failed").arg(r.rows);
            continue;
        }
        const double stall = std::max(median(r.afterPullStallMs), median(r.signInStallMs));
        const double countsMs = median(r.oursMs), ratio = countsMs / std::max(1e-3, median(r.floorMs[r.fastest]));
        const bool sizeMet = stall < 50 && ratio <= 1.2 && (r.rows < 400000 || countsMs < 50);
        met = met && sizeMet;
        std::printf("SIZE %d answers: first figures after the pull %.1f ms, at a later sign-in %.1f ms; the interface "
                    "thread at most %.1f / %.1f ms without a turn (goal < 50 ms); counts %.2f ms, %.2fx the floor%s -> %s\n",
                    r.rows, median(r.afterPullMs), median(r.signInMs), median(r.afterPullStallMs), median(r.signInStallMs),
                    countsMs, ratio, r.rows >= 400000 ? " (goal < 50 ms and <= 1.2x)" : " (goal <= 1.2x)",
                    sizeMet ? "met" : "MISSED");
        result << QStringLiteral("rows_%1_first_ms=%2/%3 stall_ms=%4/%5 counts_ms=%6 floor_ratio=%7")
                      .arg(r.rows)
                      .arg(median(r.afterPullMs), 0, 'f', 1)
                      .arg(median(r.signInMs), 0, 'f', 1)
                      .arg(median(r.afterPullStallMs), 0, 'f', 1)
                      .arg(median(r.signInStallMs), 0, 'f', 1)
                      .arg(countsMs, 0, 'f', 2)
                      .arg(ratio, 0, 'f', 2);
    }
    if (results.size() >= 2 && results.front().ok && results.back().ok) {
        const SizeResult &a = results.front(), &b = results.back();
        const double rowsGrowth = double(b.rows) / a.rows;
        const double oursGrowth = median(b.oursMs) / std::max(1e-3, median(a.oursMs));
        const bool grows = oursGrowth <= rowsGrowth;
        met = met && grows;
        std::printf("SUMMARY from %d to %d answers (%.1fx): the counts grow %.2fx (goal: no faster than the rows) -> %s\n",
                    a.rows, b.rows, rowsGrowth, oursGrowth, grows ? "met" : "MISSED");
        result << QStringLiteral("counts_growth=%1/%2").arg(oursGrowth, 0, 'f', 2).arg(rowsGrowth, 0, 'f', 1);
    }
    std::printf("RESULT %s %s\n", qPrintable(result.join(QLatin1Char(' '))), met ? "OK" : "MISS");
    return met ? 0 : 1;
}
