// bench_bank_queries [--bank FILE] [--questions N] [--runs R] [--only CASE] [--sqlite3 PATH]
//
// On a large synthetic bank (written first when FILE is missing): the questions of one chapter
// with their options, the counts by chapter of a category, the counts by type, and a paper's
// questions. Each is timed over R runs and compared with the statements it ran (captured with
// sqlite3_trace_v2), run by the sqlite3 shell on the same file in one warm process (rows sent
// to /dev/null). Goal: ratio of our median to the shell's warm repetition <= 1.2, median < 20 ms.
#include "bank_writer.h"
#include "bank/query/question_queries.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sqlite3.h>

namespace {

struct Capture
{
    bool on = false;
    QStringList statements;
};

int traceStatement(unsigned type, void *ctx, void *p, void *)
{
    auto *cap = static_cast<Capture *>(ctx);
    if (type != SQLITE_TRACE_STMT || !cap->on)
        return 0;
    char *sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt *>(p));
    if (sql) {
        cap->statements << QString::fromUtf8(sql);
        sqlite3_free(sql);
    }
    return 0;
}

// Wall milliseconds of one sqlite3 shell process that runs the statements `reps` times (rows
// sent to /dev/null). The shell's own ".timer" rounds each statement to a millisecond, which
// hides the sub-millisecond cases, so the warm cost of one repetition is taken as the difference
// between a process that runs reps + 1 repetitions and one that runs a single repetition,
// divided by reps: start-up, schema load and the first cold repetition cancel out.
double shellWallMs(const QString &shell, const QString &bank, const QStringList &statements, int reps)
{
    QString script = QStringLiteral(".output /dev/null\n");
    for (const QString &pragma : QuestionQueries::tuningStatements())
        script += pragma + QStringLiteral(";\n");
    for (int r = 0; r < reps; ++r)
        for (const QString &s : statements)
            script += s + QStringLiteral(";\n");
    const QByteArray bytes = script.toUtf8();
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer t;
    t.start();
    p.start(shell, {QStringLiteral("-readonly"), bank});
    if (!p.waitForStarted())
        return -1;
    p.write(bytes);
    p.closeWriteChannel();
    p.waitForFinished(-1);
    const double ms = t.nsecsElapsed() / 1e6;
    const QByteArray out = p.readAll();
    if (p.exitCode() != 0 || !out.trimmed().isEmpty()) {
        std::fprintf(stderr, "sqlite3 shell failed:\n%s\n", out.left(2000).constData());
        return -1;
    }
    return ms;
}

// The warm milliseconds of one repetition in the shell (see shellWallMs); -1 on failure.
double shellWarmMs(const QString &shell, const QString &bank, const QStringList &statements, int reps)
{
    double one = 1e300, many = 1e300;
    for (int k = 0; k < 3; ++k) {
        const double a = shellWallMs(shell, bank, statements, 1);
        const double b = shellWallMs(shell, bank, statements, reps + 1);
        if (a < 0 || b < 0)
            return -1;
        one = std::min(one, a);
        many = std::min(many, b);
    }
    return std::max(0.0, (many - one) / reps);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    QString bankPath, shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    int questions = 30000, runs = 20, only = -1;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--bank"))
            bankPath = args[i + 1];
        else if (args[i] == QLatin1String("--questions"))
            questions = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--only"))
            only = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--sqlite3"))
            shell = args[i + 1];
    }
    QTemporaryDir tmp;
    if (bankPath.isEmpty())
        bankPath = tmp.filePath(QStringLiteral("questions_900.db"));
    if (!QFile::exists(bankPath)) {
        QElapsedTimer t;
        t.start();
        bankgen::writeLargeBank(bankPath, questions);
        std::printf("wrote %s (%d questions) in %lld ms\n", qPrintable(bankPath), questions, (long long)t.elapsed());
    }
    if (shell.isEmpty()) {
        std::fprintf(stderr, "no sqlite3 shell found\n");
        return 1;
    }

    SqliteDatabase db(bankPath, SqliteDatabase::Mode::ReadOnly);
    QuestionQueries::tuneConnection(db);
    Capture capture;
    sqlite3_trace_v2(db.handle(), SQLITE_TRACE_STMT, traceStatement, &capture);

    IdList chapterIds;
    {
        auto st = db.prepare(QStringLiteral("select id from app_chapter where categoryId = 9001"));
        while (st.step())
            chapterIds << st.int64(0);
    }
    const qint64 leaf = 901000;
    const qint64 paper = 90000;

    struct Case
    {
        const char *name;
        std::function<qsizetype()> run;
    };
    const QList<Case> cases = {
        {"questions of one chapter with options", [&] { return QuestionQueries::getByChapterIds(db, {leaf}, 9001).size(); }},
        {"counts by chapter of a category", [&] { return QuestionQueries::getTotalByChapterIds(db, chapterIds, 9001).size(); }},
        {"counts by type", [&] { return QuestionQueries::getTotalByCategoryIdGroupByType(db, 9001).size(); }},
        {"questions of a paper", [&] { return QuestionQueries::getByPaperId(db, paper, 9001).size(); }},
    };

    std::printf("%-40s %6s %9s %9s %9s %9s %6s\n", "case", "rows", "ours ms", "max ms", "stmts ms", "sqlite3", "ratio");
    bool ok = true;
    for (int ci = 0; ci < cases.size(); ++ci) {
        const Case &c = cases[ci];
        if (only >= 0 && ci != only)
            continue;
        capture.statements.clear();
        capture.on = true;
        const qsizetype rows = c.run(); // warm-up, and the statements it runs
        capture.on = false;
        const QStringList statements = capture.statements;
        // Ours and the bare statements alternate in this process; the shell runs the same
        // repetitions (plus a first, warming one that is dropped) in one process of its own.
        QList<double> ours, bare;
        for (int r = 0; r < runs; ++r) {
            QElapsedTimer t;
            t.start();
            c.run();
            ours << t.nsecsElapsed() / 1e6;
            t.restart();
            for (const QString &sql : statements) {
                auto st = db.prepare(sql);
                while (st.step()) {
                }
            }
            bare << t.nsecsElapsed() / 1e6;
        }
        const double mTheirs = shellWarmMs(shell, bankPath, statements, std::max(runs, 50));
        auto median = [](QList<double> v) {
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        const double worst = *std::max_element(ours.cbegin(), ours.cend());
        const double mOurs = median(ours);
        const double ratio = mTheirs > 0 ? mOurs / mTheirs : 0;
        std::printf("%-40s %6lld %9.2f %9.2f %9.2f %9.2f %6.2f\n", c.name, (long long)rows, mOurs, worst, median(bare),
                    mTheirs, ratio);
        if (mOurs >= 20.0 || mTheirs <= 0 || ratio > 1.2)
            ok = false;
    }
    std::printf(ok ? "goal met (median ratio <= 1.2, median run < 20 ms)\n" : "goal NOT met\n");
    return 0;
}
