// bench_practice_builders [--bank FILE] [--runs R] [--only CASE] [--sqlite3 PATH]
//
// On the large synthetic bank (category 9001, 30,000 questions; written first when FILE is
// missing) and a snapshot of 100,000 answer rows: the chapter tree with counts, a daily set, a
// smart paper, the past-paper list with counts and the high-frequency sets. Each builder is run
// R times (the first run warms up and is not counted); the statements of its first run
// (captured with sqlite3_trace_v2 on both connections) are run R times by one sqlite3 shell
// process that opens the bank and attaches the snapshot (".timer on", rows to /dev/null), its
// first run likewise left out. Printed: medians, our worst run, and ours / shell.
// Another bank (a sample bank, a smaller synthetic one) is measured in its category with the most
// questions filed under chapters (9001 when it has any); a bank without such questions is refused.
// Goal: every median under 100 ms and at most 1.2x the sqlite3 shell running the same statements warm.
// Under valgrind --tool=callgrind --collect-atstart=no only our timed runs are counted, one file
// per case; bench/count_instructions sets them against the shell's count of the same statements.
#include "../../tests/support/progress_wiring.h"
#include "bank_writer.h"
#include "counted_work.h"
#include "shell_reference.h"

#include "bank/query/question_queries.h"
#include "core/models/app_state.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "core/settings/setting_provider.h"
#include "practice/builders/chapter_builders.h"
#include "practice/builders/paper_builders.h"
#include "practice/builders/quality_sets.h"
#include "practice/run/question_handler.h"
#include "practice/run/run_environment.h"
#include "practice/trees/chapter_trees.h"
#include "progress/snapshot/snapshot_database_provider.h"
#include "progress/stores/paper_database.h"
#include "bench_run_context.h"
#include "progress/stores/record_sink.h"
#include "progress/stores/store_support.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sqlite3.h>

namespace {

using shellref::median;

using benchsupport::NullSink;

// The category measured: 9001 (the synthetic bank's) when the bank files questions of it under
// chapters, else the category with the most such questions; none when the bank has none.
std::optional<qint64> chooseCategory(SqliteDatabase &bank)
{
    auto st = bank.prepare(QStringLiteral("select q.categoryId, count(*) from app_question q"
                                          " join app_topic_question t on t.questionId = q.id"
                                          " group by q.categoryId order by q.categoryId = 9001 desc, count(*) desc, q.categoryId"));
    if (!st.step())
        return std::nullopt;
    return st.int64(0);
}

// 100,000 answer rows of the user in the category: chapter practice, daily sets, past-paper
// practice and exams (when the category has papers), and other runs, a tenth of them wrong and
// in the error book.
void seedSnapshot(SqliteDatabase &snap, SqliteDatabase &bank, qint64 category)
{
    struct Q { std::int64_t row, id, chapter; int type; };
    QList<Q> questions;
    {
        auto st = bank.prepare(QStringLiteral("select q.id, q.questionId, t.chapterId, q.type from app_question q"
                                              " join app_topic_question t on t.questionId = q.id where q.categoryId = ?"));
        st.bind(1, std::int64_t(category));
        while (st.step())
            questions.append(Q{st.int64(0), st.int64(1), st.int64(2), int(st.int64(3))});
    }
    QList<std::int64_t> papers;
    {
        auto st = bank.prepare(QStringLiteral("select id from app_paper where categoryId = ? order by id"));
        st.bind(1, std::int64_t(category));
        while (st.step())
            papers.append(st.int64(0));
    }
    QRandomGenerator rng(99);
    snap.exec(QStringLiteral("BEGIN"));
    auto ins = snap.prepare(QStringLiteral(
        "INSERT INTO app_user_result (uuid, user_id, paper_id, paper_type, chapter_id, topic_id, data_id, type, parent_id,"
        " result, checked, is_history, is_error, bundle_id, category_id, created_at) VALUES (?,7,?,?,?,?,?,?,0,?,?,?,?,?,?,?)"));
    const int kinds[] = {2, 2, 2, 2, 1, 3, 4, 8, 16, 11};
    for (int i = 0; i < 100000; ++i) {
        const Q &q = questions[rng.bounded(int(questions.size()))];
        const int kind = papers.isEmpty() && (kinds[i % 10] == 3 || kinds[i % 10] == 4) ? 2 : kinds[i % 10];
        const bool wrong = rng.bounded(10) == 0;
        ins.reset();
        ins.bind(1, QStringLiteral("run-%1").arg(i));
        if (kind == 3 || kind == 4)
            ins.bind(2, papers[rng.bounded(int(papers.size()))]);
        else
            ins.bindNull(2);
        ins.bind(3, kind);
        if (kind == 3 || kind == 4)
            ins.bindNull(4);
        else
            ins.bind(4, q.chapter);
        ins.bind(5, q.id).bind(6, q.row).bind(7, q.type).bind(8, wrong ? 0 : 1).bind(9, QStringLiteral("A"))
            .bind(10, i % 7 == 0 ? 0 : 1).bind(11, wrong ? 1 : 0).bind(12, QStringLiteral("com.bench.bundle"))
            .bind(13, std::int64_t(category))
            .bind(14, QStringLiteral("2024-0%1-%2 10:00:00").arg(1 + i % 3).arg(10 + i % 18));
        ins.run();
    }
    snap.exec(QStringLiteral("COMMIT"));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    QString bankPath, shell = shellref::findShell();
    int runs = 11, only = -1;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--bank"))
            bankPath = args[i + 1];
        else if (args[i] == QLatin1String("--runs"))
            runs = std::max(2, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--only"))
            only = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--sqlite3"))
            shell = args[i + 1];
    }
    if (shell.isEmpty()) {
        std::fprintf(stderr, "no sqlite3 shell found\n");
        return 1;
    }
    QTemporaryDir tmp;
    tmp.setAutoRemove(!shellref::keepingScripts());
    if (bankPath.isEmpty())
        bankPath = tmp.filePath(QStringLiteral("questions_900.db"));
    if (!QFile::exists(bankPath)) {
        QElapsedTimer t;
        t.start();
        bankgen::writeLargeBank(bankPath, 30000);
        std::printf("wrote %s in %lld ms\n", qPrintable(bankPath), (long long)t.elapsed());
    }

    // The signed-in user's world.
    AppPaths::setRoot(tmp.path());
    auto &snapshots = SnapshotDatabaseProvider::db();
    snapshots.setUserIdResolver([]() -> std::optional<qint64> { return 7; });
    snapshots.setBundleIdResolver([] { return QStringLiteral("com.bench.bundle"); });
    NullSink sink;
    testsupport::changeProgressContext([&](ProgressContext &c) { c.records = &sink; });
    // Opened as the app opens the current bank: read-only, one thread, tuned.
    SqliteDatabase bank = QuestionQueries::openBank(bankPath);
    const std::optional<qint64> chosen = chooseCategory(bank);
    if (!chosen) {
        std::fprintf(stderr, "%s holds no question filed under a chapter, which every builder starts from;"
                             " leave out --bank for the synthetic bank\n", qPrintable(bankPath));
        return 1;
    }
    const qint64 kCategory = *chosen;
    std::printf("category %lld\n", (long long)kCategory);
    testsupport::changeProgressContext([&](ProgressContext &c) {
        c.bank = testsupport::borrowedBank(bank);
        c.category = testsupport::fixedCategory(kCategory);
    });
    SqliteDatabase &snap = snapshots.database();
    {
        QElapsedTimer t;
        t.start();
        seedSnapshot(snap, bank, kCategory);
        std::printf("seeded 100000 answer rows in %lld ms\n", (long long)t.elapsed());
    }
    const QString snapshotPath = snapshots.filePath();
    // One shell process opens the bank and attaches the snapshot, as our two connections see them.
    auto shellScript = [&](const QStringList &statements, const char *caseName = "") {
        QStringList setup = QuestionQueries::tuningStatements();
        setup << QStringLiteral("ATTACH DATABASE '%1' AS snap").arg(snapshotPath);
        return shellref::ShellScript{bankPath, setup, statements, QString::fromUtf8(caseName)};
    };

    ExamListData exam;
    exam.id = 900;
    exam.title = QStringLiteral("基准考试");
    CategoryListData cat;
    cat.id = kCategory;
    cat.name = QStringLiteral("基准科目");
    std::map<int, qint64> totals;
    for (int belong : {0, 1, 2}) {
        auto st = bank.prepare(QStringLiteral("select count(*) from app_question where categoryId = %1 and parentId = 0"
                                              " and status = 1 and belong = %2").arg(kCategory).arg(belong));
        st.step();
        totals[belong] = st.int64(0);
    }
    cat.belongTotals = totals;
    cat.questionType.score = 100;
    cat.questionType.total = 100;
    cat.questionType.answerTime = 150;
    PaperGroupData single, multiple;
    single.qType = 0, single.total = 60, single.score = 1;
    multiple.qType = 1, multiple.total = 40, multiple.score = 1;
    cat.questionType.groupList = {single, multiple};
    exam.cats = {cat};
    AppState::instance().setCurrExam(exam);
    AppState::instance().setCurrCategoryList(exam.cats);
    AppState::instance().setCurrCategoryId(kCategory);
    const RunContext runContext = benchsupport::runContext(5);
    Preferences &prefs = Preferences::shared();

    shellref::StatementCapture capture(true);
    capture.attach(bank.handle());
    capture.attach(snap.handle());

    const auto dropRun = [&](QuestionHandler *run) {
        if (run)
            run->discard();
        QCoreApplication::processEvents();
    };
    struct Case
    {
        const char *name;
        std::function<qsizetype()> run;
        std::function<void()> reset; // before every run, not timed
    };
    // The daily set starts every run from the same stored task list (built by a first set).
    std::optional<QStringList> dailyTasks;
    const QString dailyKey = ChapterBuilders::taskListKey(kCategory);
    const QList<Case> cases = {
        {"chapter tree with counts", [&] { return QCoro::waitFor(ChapterTrees::getChapterData(kCategory, runContext)).size(); }, [] {}},
        {"daily set (by chapter)",
         [&] {
             QuestionHandler *run = QCoro::waitFor(ChapterBuilders::getDailyQuestionByCategory(kCategory, runContext));
             const qsizetype n = run ? run->questionList().size() : 0;
             dropRun(run);
             return n;
         },
         [&] {
             snap.exec(QStringLiteral("DELETE FROM app_user_paper"));
             if (!dailyTasks) {
                 dropRun(QCoro::waitFor(ChapterBuilders::getDailyQuestionByCategory(kCategory, runContext)));
                 snap.exec(QStringLiteral("DELETE FROM app_user_paper"));
                 dailyTasks = prefs.getStringList(dailyKey);
             }
             prefs.setStringList(dailyKey, dailyTasks.value_or(QStringList()));
         }},
        {"smart paper",
         [&] {
             QuestionHandler *run = QCoro::waitFor(PaperBuilders::getUTiData({kCategory, true, 0, false, false, true, 30}, runContext));
             const qsizetype n = run ? run->questionList().size() : 0;
             dropRun(run);
             return n;
         },
         [] {}},
        {"past-paper list with counts", [&] { return QCoro::waitFor(PaperBuilders::getZTiData(kCategory, runContext)).size(); }, [] {}},
        {"high-frequency sets",
         [&] {
             QCoro::waitFor(QualitySets::generateQualityQuestionByCategory(kCategory, runContext));
             return QualitySets::storedSets(prefs, kCategory).size();
         },
         [&] { prefs.remove(QualitySets::prefKey(kCategory)); }},
    };

    std::printf("%-30s %6s %6s %9s %9s %9s %6s\n", "case", "rows", "stmts", "ours ms", "max ms", "sqlite3", "ratio");
    bool ok = true;
    QStringList missed;
    for (int ci = 0; ci < cases.size(); ++ci) {
        const Case &c = cases[ci];
        if (only >= 0 && ci != only)
            continue;
        c.reset();
        capture.statements.clear();
        capture.on = true;
        const qsizetype rows = c.run(); // warm-up, and the statements it runs
        capture.on = false;
        const QStringList statements = capture.statements;
        if (qEnvironmentVariableIsSet("BENCH_STATEMENTS"))
            for (const QString &sql : statements)
                std::printf("  %8.2f ms  %s\n", median(shellref::timedRunsMs(shell, shellScript({sql}), 3, 0)),
                            qPrintable(sql.left(160)));
        QList<double> ours;
        for (int r = 0; r < runs; ++r) {
            c.reset();
            QElapsedTimer t;
            t.start();
            shellref::countOn();
            c.run();
            shellref::countOff();
            ours << t.nsecsElapsed() / 1e6;
        }
        shellref::countDump(c.name);
        const QList<double> theirs = shellref::timedRunsMs(shell, shellScript(statements, c.name), runs, 1);
        const double mOurs = median(ours), mTheirs = median(theirs);
        const double worst = *std::max_element(ours.cbegin(), ours.cend());
        const double ratio = mTheirs > 0 ? mOurs / mTheirs : 0;
        std::printf("%-30s %6lld %6lld %9.2f %9.2f %9.2f %6.2f\n", c.name, (long long)rows, (long long)statements.size(),
                    mOurs, worst, mTheirs, ratio);
        if (mOurs >= 100.0 || ratio > 1.2) {
            ok = false;
            missed << QString::fromLatin1(c.name);
        }
    }
    if (ok)
        std::printf("goal met (every median under 100 ms and at most 1.2x the shell)\n");
    else
        std::printf("goal NOT met (under 100 ms and at most 1.2x the shell) by: %s\n",
                    qPrintable(missed.join(QStringLiteral(", "))));
    testsupport::changeProgressContext([](ProgressContext &c) { c.records = nullptr; });
    return 0;
}
