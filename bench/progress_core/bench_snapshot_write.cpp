// Write speed of the snapshot: change records and pulled rows, next to the sqlite3 shell.
#include "core/paths.h"
#include "progress/snapshot/snapshot_database_provider.h"
#include "progress/snapshot/snapshot_database_service.h"
#include "progress/snapshot/snapshot_schema.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// The generated rows carry this user and bundle, and main's resolvers report the same pair to the
// provider.
constexpr qint64 kUser = 1;
const char *kBundle = "com.example.bundle";

// Fifty consecutive rows share one run uuid: 0 to 49 get run-0, 50 gets run-1. topic_id and
// data_id differ for every i. result and is_error stay opposite: i = 3 gives 0 and 1, i = 4 gives
// 1 and 0.
Json answerRow(int i)
{
    return Json{{"uuid", "run-" + std::to_string(i / 50)}, {"user_id", kUser}, {"paper_id", nullptr}, {"paper_name", nullptr},
                {"paper_type", 2}, {"chapter_id", 10 + i % 30}, {"chapter_name", "第一章 总则"},
                {"rand_map", "{\"A\":\"C\",\"B\":\"A\",\"C\":\"D\",\"D\":\"B\"}"}, {"topic_id", 100000 + i},
                {"data_id", 500000 + i}, {"type", i % 4}, {"parent_id", 0}, {"result", i % 3 ? 1 : 0},
                {"checked", "A,C"}, {"answer", nullptr}, {"is_history", 1}, {"is_error", i % 3 ? 0 : 1},
                {"bundle_id", kBundle}, {"category_id", 5}, {"created_at", "2024-03-08 09:00:00"},
                {"updated_at", "2024-03-08 09:00:00"}, {"deleted_at", nullptr}};
}

// Unlike the answers, each paper has a uuid of its own. Chapters cycle through 10 to 39.
Json paperRow(int i)
{
    return Json{{"uuid", "paper-" + std::to_string(i)}, {"user_id", kUser}, {"name", "第一章 总则"},
                {"question_ids", "[1,2,3,4,5,6,7,8,9,10]"}, {"type", 2}, {"score", 100}, {"last_score", 60},
                {"total", 10}, {"level", 2}, {"success", 6}, {"error", 4}, {"used_sec", 300}, {"paper_id", nullptr},
                {"paper_name", nullptr}, {"chapter_id", 10 + i % 30}, {"chapter_name", "第一章 总则"},
                {"category_id", 5}, {"bundle_id", kBundle}, {"created_at", "2024-03-08 09:00:00"},
                {"complete_at", "2024-03-08"}, {"updated_at", "2024-03-08 09:00:00"}, {"deleted_at", nullptr}};
}

// question_id is the only field that changes from row to row.
Json collectRow(int i)
{
    return Json{{"user_id", kUser}, {"question_id", 100000 + i}, {"question_type", 0}, {"paper_type", 2},
                {"category_id", 5}, {"bundle_id", kBundle}, {"group_name", "第一章 总则"},
                {"created_at", "2024-03-08 09:00:00"}, {"updated_at", "2024-03-08 09:00:00"}, {"deleted_at", nullptr}};
}

// Turns a JSON value into an SQL literal. Strings have their quotes doubled, so it's becomes
// 'it''s'. They must not reach dump(), which would add JSON's double quotes and backslash-escape
// those inside rand_map.
QString sqlValue(const Json &v)
{
    if (v.is_null())
        return QStringLiteral("NULL");
    if (v.is_string())
        return QLatin1Char('\'') + json::q(v.get<std::string>()).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
    return QString::fromStdString(v.dump());
}

double seconds(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e9; }

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Text that is not a number reads as 0 and so becomes 3 rows.
    const int totalRows = argc > 1 ? std::max(3, atoi(argv[1])) : 100000;
    QTemporaryDir dir;
    AppPaths::setRoot(dir.path());
    auto &provider = SnapshotDatabaseProvider::db();
    provider.setUserIdResolver([] { return std::optional<qint64>(kUser); });
    provider.setBundleIdResolver([] { return QString::fromLatin1(kBundle); });

    // 1,000 change records as the outbox sends them.
    Json records = Json::array();
    for (int i = 0; i < 1000; ++i) {
        Json props = answerRow(i);
        // Change records leave out these four columns, which pulled rows do carry.
        for (const char *k : {"user_id", "bundle_id", "updated_at", "deleted_at"})
            props.erase(k);
        // The order of the tests decides i = 100, which divides by both 20 and 50 and becomes a
        // collect. The 1,000 records are thus 50 collects, 10 paper edits (50, 150 and so on) and
        // 940 answers.
        if (i % 20 == 0)
            records.push_back(Json{{"type", "add_collect"}, {"properties", Json{{"question_id", 100000 + i}, {"category_id", 5}}}});
        else if (i % 50 == 0)
            records.push_back(Json{{"type", "edit_paper"}, {"properties", Json{{"uuid", "run-1"}, {"score", 90}}}});
        else
            records.push_back(Json{{"type", "add_result"}, {"properties", props}});
    }
    // Called before the clock starts, so the cost of a first call stays out of trackSec.
    provider.database();
    QElapsedTimer t;
    t.start();
    TrackSummary sum = provider.track(records);
    const double trackSec = seconds(t);
    std::printf("change records: %d applied in %.1f ms (goal: under 50 ms) %s\n", sum.applied, trackSec * 1000,
                trackSec < 0.05 ? "OK" : "SLOW");
    // The instance is quit before its file is removed, so the pull below is not timed on top of
    // the change records' rows.
    provider.quitDatabaseInstance();
    QFile::remove(provider.filePath());

    // Pulled rows across the three tables.
    const int collects = totalRows / 10, papers = totalRows / 5, results = totalRows - collects - papers;
    // The keys are table names; the shell script below uses them as its INSERT targets.
    Json update = Json::object();
    update["app_user_collect"] = Json::array();
    update["app_user_paper"] = Json::array();
    update["app_user_result"] = Json::array();
    for (int i = 0; i < collects; ++i)
        update["app_user_collect"].push_back(collectRow(i));
    for (int i = 0; i < papers; ++i)
        update["app_user_paper"].push_back(paperRow(i));
    for (int i = 0; i < results; ++i)
        update["app_user_result"].push_back(answerRow(i));

    provider.database();
    t.restart();
    provider.incrementalSync(update);
    const double upsertSec = seconds(t);
    const double ourRate = totalRows / upsertSec;
    std::printf("pulled rows: %d upserted in %.3f s = %.0f rows/s\n", totalRows, upsertSec, ourRate);
    provider.quitDatabaseInstance();

    // The same rows through the sqlite3 shell, in one transaction, into the same schema.
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty()) {
        std::printf("sqlite3 shell not found: no comparison\n");
        // Without the shell, the exit code rests on the change records alone.
        return trackSec < 0.05 ? 0 : 1;
    }
    const QString shellDb = dir.filePath(QStringLiteral("shell.db"));
    {
        // join() puts separators only between statements, so each list needs a closing one;
        // otherwise the last table would run into the first index.
        QString schema = SnapshotSchema::createTableStatements().join(QStringLiteral(";\n")) + QStringLiteral(";\n") +
                         SnapshotSchema::createIndexStatements().join(QStringLiteral(";\n")) + QStringLiteral(";\n");
        QProcess p;
        p.start(shell, {shellDb});
        p.write(schema.toUtf8());
        // End of input is what lets the shell exit; the wait after it has no time limit, so the
        // schema is in place before the import.
        p.closeWriteChannel();
        p.waitForFinished(-1);
    }
    // Without this the shell would commit each INSERT by itself.
    QByteArray script = "BEGIN;\n";
    for (auto it = update.begin(); it != update.end(); ++it) {
        for (const auto &row : it.value()) {
            QStringList cols, vals;
            // Names and values are gathered in one pass over the row, which keeps the two lists
            // aligned.
            for (auto c = row.begin(); c != row.end(); ++c) {
                cols << json::q(c.key());
                vals << sqlValue(c.value());
            }
            script += QStringLiteral("INSERT INTO %1 (%2) VALUES (%3);\n")
                          .arg(json::q(it.key()), cols.join(QStringLiteral(", ")), vals.join(QStringLiteral(", ")))
                          .toUtf8();
        }
    }
    script += "COMMIT;\n";
    const QString scriptPath = dir.filePath(QStringLiteral("import.sql"));
    {
        // The file closes at the end of this block, which flushes the script before the shell
        // reads it.
        QFile f(scriptPath);
        f.open(QIODevice::WriteOnly);
        f.write(script);
    }
    QProcess p;
    p.setStandardInputFile(scriptPath);
    // The shell's time includes starting its process and parsing the script, but not building or
    // writing the script.
    t.restart();
    p.start(shell, {shellDb});
    p.waitForFinished(-1);
    const double shellSec = seconds(t);
    const double shellRate = totalRows / shellSec;
    std::printf("sqlite3 shell: %d rows imported in %.3f s = %.0f rows/s\n", totalRows, shellSec, shellRate);
    std::printf("ratio: %.2f of the shell's rate (goal: at least 0.5) %s\n", ourRate / shellRate,
                ourRate / shellRate >= 0.5 ? "OK" : "SLOW");
    // Both rates divide the same row count, so the ratio is shellSec / upsertSec: 0.3 s for the
    // shell against 0.5 s here gives 0.6, which passes.
    return trackSec < 0.05 && ourRate / shellRate >= 0.5 ? 0 : 1;
}
