// bench_bank_queries [--bank FILE] [--questions N] [--runs R] [--only CASE] [--sqlite3 PATH]
//
// On a large synthetic bank (written first when FILE is missing): the questions of one chapter
// with their options, the counts by chapter of a category, the counts by type, and a paper's
// questions. Each is timed over R runs and compared with the statements it ran (captured with
// sqlite3_trace_v2), run by the sqlite3 shell on the same file in one warm process (rows sent
// to /dev/null). Goal: ratio of our median to the shell's warm repetition <= 1.2, median < 20 ms.
// Also printed: the same statements only stepped ("stmts"), and stepped with every value of every
// row read out as stored ("read"), with that ratio to the shell: what no reader can go below.
#include "bank_writer.h"
#include "shell_reference.h"
#include "bank/query/question_queries.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    QString bankPath, shell = shellref::findShell();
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

    // Opened as the application opens the bank.
    SqliteDatabase db = QuestionQueries::openBank(bankPath);
    shellref::StatementCapture capture;
    capture.attach(db.handle());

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

    std::printf("%-40s %6s %9s %9s %9s %9s %9s %6s %6s\n", "case", "rows", "ours ms", "max ms", "stmts ms", "read ms",
                "sqlite3", "ratio", "read/sh");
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
        if (qEnvironmentVariableIsSet("BENCH_STATEMENTS"))
            for (const QString &sql : statements)
                std::printf("  SQL: %s\n", qPrintable(sql));
        // Ours and the bare statements alternate in this process; the shell runs the same
        // repetitions (plus a first, warming one that is dropped) in one process of its own.
        // "read" also takes every value out of every row in the form it is stored in, the least a
        // reader of these rows has to do before building anything of its own.
        QList<double> ours, bare, read;
        std::size_t sink = 0;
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
            t.restart();
            for (const QString &sql : statements) {
                auto st = db.prepare(sql);
                sqlite3_stmt *h = st.handle();
                const int n = sqlite3_column_count(h);
                while (sqlite3_step(h) == SQLITE_ROW)
                    for (int i = 0; i < n; ++i) {
                        switch (sqlite3_column_type(h, i)) {
                        case SQLITE_INTEGER: sink += std::size_t(sqlite3_column_int64(h, i)); break;
                        case SQLITE_FLOAT: sink += std::size_t(sqlite3_column_double(h, i)); break;
                        case SQLITE_NULL: break;
                        default:
                            sink += std::size_t(sqlite3_column_bytes(h, i)) + (sqlite3_column_text(h, i) ? 1 : 0);
                        }
                    }
            }
            read << t.nsecsElapsed() / 1e6;
        }
        const shellref::ShellScript script{bankPath, QuestionQueries::tuningStatements(), statements};
        const double mTheirs = shellref::warmRepetitionMs(shell, script, std::max(runs, 50));
        using shellref::median;
        const double worst = *std::max_element(ours.cbegin(), ours.cend());
        const double mOurs = median(ours);
        const double ratio = mTheirs > 0 ? mOurs / mTheirs : 0;
        std::printf("%-40s %6lld %9.2f %9.2f %9.2f %9.2f %9.2f %6.2f %6.2f%s\n", c.name, (long long)rows, mOurs, worst,
                    median(bare), median(read), mTheirs, ratio, mTheirs > 0 ? median(read) / mTheirs : 0.0,
                    sink ? "" : " ");
        if (mOurs >= 20.0 || mTheirs <= 0 || ratio > 1.2)
            ok = false;
    }
    std::printf(ok ? "goal met (median ratio <= 1.2, median run < 20 ms)\n" : "goal NOT met\n");
    return 0;
}
