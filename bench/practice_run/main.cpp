// bench_practice_run [--bank FILE] [--runs R] [--sqlite3 PATH]
//
// 1. Assembly of a 200-question chapter run: the chapter-practice history of the chapter from a
//    snapshot holding 100,000 answer rows, the chapter's first 200 questions with their options
//    from the 30,000-question synthetic bank, keying, grouping and initQuestionList (with the
//    paper record lookup and insert into the snapshot). The statements it ran on both files are
//    captured and run again by the sqlite3 shell, warm, R times in one process per file.
// 2. Scoring a 100-question paper (60 single, 30 multiple, 10 case questions with 3 children).
// Goals: assembly under 50 ms, scoring under 5 ms (medians). Under valgrind --tool=callgrind
// --collect-atstart=no only the timed assembly runs are counted (bench/count_instructions sets
// them against the shell's count of the same statements).
#include "../../tests/support/progress_wiring.h"
#include "bank_writer.h"
#include "counted_work.h"
#include "shell_reference.h"
#include "bank/query/question_queries.h"
#include "core/paths.h"
#include "core/sqlite.h"
#include "practice/assembly/question_database.h"
#include "practice/run/run_environment.h"
#include "practice/run/run_scoring.h"
#include "progress/snapshot/snapshot_database_provider.h"
#include "progress/stores/paper_database.h"
#include "bench_run_context.h"
#include "progress/stores/record_sink.h"
#include "progress/stores/store_support.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>

namespace {

using shellref::median;

using benchsupport::NullSink;

struct Phases
{
    QList<double> history, bank, init;
};
Phases phases;

QCoro::Task<QuestionHandler *> assembleChapterRun(SqliteDatabase *bank, qint64 chapterId, int run, RunContext context)
{
    QElapsedTimer t;
    t.start();
    QuestionDetailData header(9001, false, QStringLiteral("2024-06-01 第1章"), 2);
    header.id = QStringLiteral("bench-run-%1").arg(run);
    header.chapterId = chapterId;
    header.total = 200;
    const QList<qint64> chapters{chapterId};
    auto historyRead = HistoryDatabase::getWithChapterIds(chapters);
    const QList<History> rows = co_await std::move(historyRead);
    if (run == 0)
        std::printf("history rows of the chapter: %lld\n", (long long)rows.size());
    phases.history << t.nsecsElapsed() / 1e6;
    t.restart();
    ChapterQueryOptions options;
    options.limit = 200;
    const IdList bankChapters{chapterId};
    const QList<QuestionListData> questions = QuestionQueries::getByChapterIds(*bank, bankChapters, 9001, options);
    header.groups = QuestionDatabase::groupByType(questions, false);
    phases.bank << t.nsecsElapsed() / 1e6;
    t.restart();
    auto handing = QuestionDatabase::handOver(std::move(header), QuestionDatabase::keyHistory(rows), std::move(context));
    QuestionHandler *h = co_await std::move(handing);
    phases.init << t.nsecsElapsed() / 1e6;
    co_return h;
}

QuestionResultData answer(qint64 id, int type, QStringList checked, QStringList right, double score, int k)
{
    QuestionResultData r(id, type);
    r.checked = checked;
    r.rightList = right;
    r.score = score;
    r.result = k % 3 != 0 ? std::optional<bool>(checked == right) : std::optional<bool>(false);
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    QString bankPath, shell = shellref::findShell();
    int runs = 20;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--bank"))
            bankPath = args[i + 1];
        else if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--sqlite3"))
            shell = args[i + 1];
    }
    QTemporaryDir tmp;
    tmp.setAutoRemove(!shellref::keepingScripts());
    if (bankPath.isEmpty())
        bankPath = tmp.filePath(QStringLiteral("questions_900.db"));
    if (!QFile::exists(bankPath)) {
        QElapsedTimer t;
        t.start();
        bankgen::writeLargeBank(bankPath, 30000);
        std::printf("wrote %s (30000 questions) in %lld ms\n", qPrintable(bankPath), (long long)t.elapsed());
    }
    if (shell.isEmpty()) {
        std::fprintf(stderr, "no sqlite3 shell found\n");
        return 1;
    }

    // A signed-in snapshot with 100,000 chapter-practice answers spread over the 30 chapters.
    AppPaths::setRoot(tmp.path());
    auto &snapshot = SnapshotDatabaseProvider::db();
    snapshot.setUserIdResolver([]() -> std::optional<qint64> { return 7; });
    snapshot.setBundleIdResolver([] { return QStringLiteral("com.example.bundle"); });
    SqliteDatabase &sdb = snapshot.database();
    {
        SqliteTransaction tx(sdb);
        auto ins = sdb.prepare(QStringLiteral(
            "INSERT INTO app_user_result (uuid, user_id, bundle_id, category_id, paper_type, chapter_id, topic_id, data_id,"
            " type, parent_id, result, checked, is_history, is_error, created_at) VALUES (?,?,?,?,?,?,?,?,?,0,?,?,1,?,?)"));
        for (int k = 0; k < 100000; ++k) {
            const int i = int((qint64(k) * 7919) % 30000);
            const int leaf = i % 30;
            const qint64 chapter = 901000 + (leaf / 10) * 100 + leaf % 10;
            ins.reset();
            ins.bind(1, QStringLiteral("run-%1").arg(k / 50)).bind(2, 7).bind(3, "com.example.bundle").bind(4, 9001)
                .bind(5, k % 7 == 0 ? 8 : 2).bind(6, std::int64_t(chapter)).bind(7, std::int64_t(5000000 + i))
                .bind(8, std::int64_t(1000000 + i)).bind(9, i % 10 < 6 ? 0 : 1).bind(10, k % 3 ? 1 : 0)
                .bind(11, "A").bind(12, k % 3 ? 0 : 1)
                .bind(13, QStringLiteral("2024-05-%1 10:00:00").arg(1 + k % 28, 2, 10, QLatin1Char('0')));
            ins.run();
        }
        tx.commit();
    }
    sdb.exec(QStringLiteral("ANALYZE"));
    // Opened as the app opens the current bank: read-only, one thread, tuned.
    SqliteDatabase bank = QuestionQueries::openBank(bankPath);
    SqliteDatabase *bankPtr = &bank;
    testsupport::changeProgressContext([&](ProgressContext &c) {
        c.bank = testsupport::borrowedBank(*bankPtr);
        c.category = testsupport::fixedCategory(9001);
    });
    NullSink sink;
    testsupport::changeProgressContext([&](ProgressContext &c) { c.records = &sink; });
    const RunContext runContext = benchsupport::runContext(1);

    shellref::StatementCapture bankCapture, snapCapture;
    bankCapture.attach(bank.handle());
    snapCapture.attach(sdb.handle());

    const qint64 chapter = 901000;
    // Warm-up run, capturing what it runs.
    bankCapture.on = snapCapture.on = true;
    QuestionHandler *first = QCoro::waitFor(assembleChapterRun(bankPtr, chapter, 0, runContext));
    bankCapture.on = snapCapture.on = false;
    const int questions = first ? first->questionCount() : 0;
    int restored = 0;
    for (const auto &q : first->questionList())
        restored += q.hasResult ? 1 : 0;
    delete first;
    if (qEnvironmentVariableIsSet("BENCH_VERBOSE"))
        for (const QString &st : snapCapture.statements + bankCapture.statements)
            std::printf("  SQL: %s\n", qPrintable(st.left(400)));

    QList<double> ours;
    for (int r = 1; r <= runs; ++r) {
        QElapsedTimer t;
        t.start();
        shellref::countOn();
        QuestionHandler *h = QCoro::waitFor(assembleChapterRun(bankPtr, chapter, r, runContext));
        shellref::countOff();
        ours << t.nsecsElapsed() / 1e6;
        delete h;
    }
    const char *kCase = "chapter run assembly";
    shellref::countDump(kCase);
    // The shell: reads only (the paper insert of our run is left out of its script).
    QStringList snapReads;
    for (const QString &s : snapCapture.statements)
        if (shellref::isRead(s))
            snapReads << s;
    sdb.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    const QList<double> shellBank = shellref::timedRunsMs(
        shell, {bankPath, QuestionQueries::tuningStatements(), bankCapture.statements, kCase}, runs, 1);
    const QList<double> shellSnap = shellref::timedRunsMs(shell, {sdb.path(), {}, snapReads, kCase}, runs, 1);
    QList<double> shellTotal;
    for (int r = 0; r < std::min(shellBank.size(), shellSnap.size()); ++r)
        shellTotal << shellBank[r] + shellSnap[r];

    const double mOurs = median(ours), mShell = median(shellTotal);
    std::printf("chapter run assembly: %d questions (%d restored), %lld bank + %lld snapshot statements\n", questions,
                restored, (long long)bankCapture.statements.size(), (long long)snapReads.size());
    std::printf("  ours   median %8.2f ms  max %8.2f ms\n", mOurs, *std::max_element(ours.cbegin(), ours.cend()));
    std::printf("  phases (median ms): history read %.2f, bank read %.2f, keying + initQuestionList + paper record %.2f\n",
                median(phases.history), median(phases.bank), median(phases.init));
    std::printf("  sqlite3 shell, same SQL warm, median %8.2f ms\n", mShell);
    std::printf("  ratio  %.2f\n", mShell > 0 ? mOurs / mShell : 0.0);

    // Scoring of a 100-question paper.
    QList<QuestionResultData> records;
    QuestionDetailData paper(9001, true, QStringLiteral("模拟卷"), 17);
    paper.choiceType = 1;
    paper.choiceScore = 0.5;
    for (int k = 0; k < 60; ++k)
        records << answer(100 + k, 0, {"A"}, {k % 2 ? "A" : "B"}, 1, k);
    for (int k = 0; k < 30; ++k)
        records << answer(200 + k, 1, {"A", "C"}, {"A", "C", "D"}, 2, k);
    for (int k = 0; k < 10; ++k) {
        QuestionResultData c(300 + k, 6);
        c.result = true;
        for (int s = 0; s < 3; ++s)
            c.subList << answer(400 + k * 3 + s, s == 2 ? 1 : 0, {"B"}, {"B"}, 2, s + k);
        records << c;
    }
    const int scoringRuns = 200;
    QList<double> scoring;
    double sink2 = 0;
    for (int r = 0; r < scoringRuns; ++r) {
        QElapsedTimer t;
        t.start();
        const RunScore s = RunScoring::score({}, records, paper);
        scoring << t.nsecsElapsed() / 1e6;
        sink2 += s.score;
    }
    const RunScore s = RunScoring::score({}, records, paper);
    std::printf("scoring a 100-question paper: score %.1f, %d right, %d wrong; median %.4f ms, max %.4f ms\n", s.score,
                s.success, s.error, median(scoring), *std::max_element(scoring.cbegin(), scoring.cend()));
    const bool ok = mOurs < 50.0 && median(scoring) < 5.0;
    std::printf(ok ? "goal met (assembly < 50 ms, scoring < 5 ms)\n" : "goal NOT met\n");
    testsupport::changeProgressContext([](ProgressContext &c) { c.records = nullptr; });
    snapshot.quitDatabaseInstance();
    return sink2 > 0 ? 0 : 0;
}
