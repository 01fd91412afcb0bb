// bench_practice_run [--size QUESTIONS:ANSWERS]... [--runs R] [--default-heap] [--any-cpu]
//
// 1. Assembly of a 200-question chapter run, at each size (default 30000:100000, today's, and
//    120000:400000, a heavy user's): the chapter-practice history of the chapter from a snapshot
//    of that many answer rows, the chapter's first 200 questions with their options from a
//    synthetic bank of that many questions, keying, grouping and initQuestionList (with the
//    paper record lookup and insert into the snapshot). The statements it ran on both files
//    (reads and writes, PRAGMAs left out) are captured and stepped again by the floor
//    (bench/support/sqlite_floor) with the application's tuning and, on the snapshot, its
//    connection settings, warm, one repetition after each of our runs; the history read alone
//    likewise. The floor writes the same paper record with the same statements, in the same
//    transaction, and deletes the paper records again before each repetition (untimed,
//    uncounted), so that each of its repetitions inserts the record afresh, as each of our runs
//    inserts its own. Printed: medians, ours / floor, and for the last size against the first
//    the growth of the history read, of its floor and of the history rows.
// 2. Scoring a 100-question paper (60 single, 30 multiple, 10 case questions with 3 children).
// Goals: assembly under 50 ms; the history read at most 1.2x its floor, growing no faster than
// its rows; scoring under 5 ms (medians). Under valgrind --tool=callgrind --collect-atstart=no
// only the timed assembly runs are counted (bench/count_instructions sets them against the
// floor's count of the same statements). The heap and the processor are set up as
// bench/support/bench_process.h says (--default-heap, --any-cpu).
#include "../../tests/support/progress_wiring.h"
#include "bank_writer.h"
#include "bench_size.h"
#include "counted_work.h"
#include "floor_copy.h"
#include "floor_reference.h"
#include "bench_process.h"
#include "bank/query/question_queries.h"
#include "core/paths.h"
#include "core/preferences.h"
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

using benchfloor::median;

using benchsupport::NullSink;

struct Phases
{
    QList<double> history, bank, init;
};
Phases phases;
qsizetype historyRows = 0;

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
        historyRows = rows.size();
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

using benchsize::Size;

struct Measured
{
    qsizetype historyRows = 0;
    double assembly = 0, assemblyFloor = 0, history = 0, historyFloor = 0;
};

// The chapter run at one size, in a directory of its own.
std::optional<Measured> measureSize(const Size &size, int runs)
{
    QTemporaryDir tmp;
    tmp.setAutoRemove(!benchfloor::keepingScripts());
    const QString bankPath = tmp.filePath(QStringLiteral("questions_900.db"));
    {
        QElapsedTimer t;
        t.start();
        bankgen::writeLargeBank(bankPath, size.questions);
        std::printf("wrote a bank of %d questions in %lld ms\n", size.questions, (long long)t.elapsed());
    }

    // A signed-in snapshot of chapter-practice answers spread over the 30 chapters.
    AppPaths::setRoot(tmp.path());
    Preferences::resetShared();
    auto &snapshot = SnapshotDatabaseProvider::db();
    snapshot.quitDatabaseInstance();
    snapshot.setUserIdResolver([]() -> std::optional<qint64> { return 7; });
    snapshot.setBundleIdResolver([] { return QStringLiteral("com.example.bundle"); });
    SqliteDatabase &sdb = snapshot.database();
    {
        SqliteTransaction tx(sdb);
        auto ins = sdb.prepare(QStringLiteral(
            "INSERT INTO app_user_result (uuid, user_id, bundle_id, category_id, paper_type, chapter_id, topic_id, data_id,"
            " type, parent_id, result, checked, is_history, is_error, created_at) VALUES (?,?,?,?,?,?,?,?,?,0,?,?,1,?,?)"));
        for (int k = 0; k < size.answers; ++k) {
            const int i = int((qint64(k) * 7919) % size.questions);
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
    // No ANALYZE: the application never runs one on the snapshot, so its plans are made
    // without statistics, and so are these.
    // The floor reads copies made now, which our runs' paper records never touch: one for the
    // whole run, which writes its paper record, and one for the history read alone, whose page
    // cache that write would otherwise empty before each of its repetitions.
    const QString floorSnapshot = tmp.filePath(QStringLiteral("floor_snapshot.db"));
    const QString floorHistorySnapshot = tmp.filePath(QStringLiteral("floor_history_snapshot.db"));
    if (!benchfloor::copySnapshotForFloor(sdb, sdb.path(), floorSnapshot)
        || !benchfloor::copySnapshotForFloor(sdb, sdb.path(), floorHistorySnapshot))
        return std::nullopt;
    // Opened as the app opens the current bank: read-only, one thread, tuned.
    SqliteDatabase bank = QuestionQueries::openBank(bankPath);
    SqliteDatabase *bankPtr = &bank;
    testsupport::changeProgressContext([&](ProgressContext &c) {
        c.bank = testsupport::borrowedBank(*bankPtr);
        c.category = testsupport::fixedCategory(9001);
    });
    const RunContext runContext = benchsupport::runContext(1);

    benchfloor::StatementCapture capture(benchfloor::StatementCapture::Kept::ReadsAndWrites);
    capture.attach(bank.handle());
    capture.attach(sdb.handle());

    const qint64 chapter = 901000;
    // The history read alone, then a warm-up run: what they run.
    capture.on = true;
    QCoro::waitFor(HistoryDatabase::getWithChapterIds({chapter}));
    capture.on = false;
    const QList<benchfloor::Statement> historyReads = capture.statements;
    capture.statements.clear();
    capture.on = true;
    phases = {};
    QuestionHandler *first = QCoro::waitFor(assembleChapterRun(bankPtr, chapter, 0, runContext));
    capture.on = false;
    const int questions = first ? first->questionCount() : 0;
    int restored = 0;
    for (const auto &q : first->questionList())
        restored += q.hasResult ? 1 : 0;
    delete first;
    if (qEnvironmentVariableIsSet("BENCH_VERBOSE"))
        for (const benchfloor::Statement &st : capture.statements)
            std::printf("  SQL: %s\n", qPrintable(st.sql.left(400)));

    // The floor, on both files: the whole run's statements (the paper record's lookup, insert and
    // transaction included) and the history read's, each a repetition after each of our runs, so
    // that all three meet the same load. Each run of ours inserts the record of a run not yet
    // recorded; the floor repeats the warm-up's insert, so it deletes that record again first.
    const char *kCase = "chapter run assembly";
    auto floorScript = [&](const QString &snapshotCopy, const QList<benchfloor::Statement> &statements,
                           const char *caseName, const QList<benchfloor::Statement> &reset) {
        return benchfloor::Script{{{bankPath, QuestionQueries::tuningStatements(), false},
                                   {snapshotCopy, SnapshotDatabaseProvider::connectionSettings(), true}},
                                  statements,
                                  QString::fromUtf8(caseName),
                                  reset};
    };
    const QList<benchfloor::Statement> noPapers = {{1, QStringLiteral("DELETE FROM app_user_paper")}};
    benchfloor::FloorProcess floorRun(floorScript(floorSnapshot, capture.statements, kCase, noPapers));
    benchfloor::FloorProcess floorHistoryRead(floorScript(floorHistorySnapshot, historyReads, "", {}));
    phases = {};
    QList<double> ours, floorAll, floorHistory;
    for (int r = 1; r <= runs; ++r) {
        QElapsedTimer t;
        t.start();
        benchfloor::countOn();
        QuestionHandler *h = QCoro::waitFor(assembleChapterRun(bankPtr, chapter, r, runContext));
        benchfloor::countOff();
        ours << t.nsecsElapsed() / 1e6;
        delete h;
        floorAll << floorRun.runOnce();
        floorHistory << floorHistoryRead.runOnce();
    }
    benchfloor::countDump(kCase);

    Measured m;
    m.historyRows = historyRows;
    m.assembly = median(ours);
    m.assemblyFloor = median(floorAll);
    m.history = median(phases.history);
    m.historyFloor = median(floorHistory);
    std::printf("chapter run assembly: %d questions (%d restored), %lld statements, %lld history rows\n", questions,
                restored, (long long)capture.statements.size(), (long long)historyRows);
    std::printf("  ours   median %8.2f ms  max %8.2f ms\n", m.assembly, *std::max_element(ours.cbegin(), ours.cend()));
    std::printf("  phases (median ms): history read %.2f, bank read %.2f, keying + initQuestionList + paper record %.2f\n",
                m.history, median(phases.bank), median(phases.init));
    std::printf("  floor, same statements warm, median %8.2f ms; ratio %.2f\n", m.assemblyFloor,
                m.assemblyFloor > 0 ? m.assembly / m.assemblyFloor : 0.0);
    std::printf("  history read %8.2f ms, its floor %8.2f ms; ratio %.2f\n", m.history, m.historyFloor,
                m.historyFloor > 0 ? m.history / m.historyFloor : 0.0);
    testsupport::changeProgressContext([](ProgressContext &c) { c.bank = testsupport::noBank(); });
    snapshot.quitDatabaseInstance();
    return m;
}

} // namespace

int main(int argc, char **argv)
{
    benchsupport::setUpProcess(argc, argv);
    QCoreApplication app(argc, argv);
    QStringList args = benchsupport::withoutProcessOptions(app.arguments());
    int runs = 20;
    QList<Size> sizes;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--size")) {
            const auto s = benchsize::parse(args[i + 1]);
            if (!s) {
                std::fprintf(stderr, "--size takes QUESTIONS:ANSWERS\n");
                return 2;
            }
            sizes << *s;
        }
    }
    if (sizes.isEmpty())
        sizes = {{30000, 100000}, {120000, 400000}};
    NullSink sink;
    testsupport::changeProgressContext([&](ProgressContext &c) { c.records = &sink; });

    QList<Measured> all;
    bool ok = true;
    for (const Size &size : sizes) {
        std::printf("== %d questions, %d answers\n", size.questions, size.answers);
        const auto m = measureSize(size, runs);
        if (!m)
            return 1;
        all << *m;
        ok = ok && m->assembly < 50.0 && m->history <= 1.2 * m->historyFloor;
    }
    if (all.size() > 1) {
        const Measured &a = all.first(), &b = all.last();
        const double rowGrowth = benchfloor::growth(double(a.historyRows), double(b.historyRows));
        std::printf("growth, %d:%d against %d:%d: history read %.2f, its floor %.2f, history rows %.2f;"
                    " assembly %.2f, its floor %.2f\n",
                    sizes.last().questions, sizes.last().answers, sizes.first().questions, sizes.first().answers,
                    benchfloor::growth(a.history, b.history), benchfloor::growth(a.historyFloor, b.historyFloor),
                    rowGrowth, benchfloor::growth(a.assembly, b.assembly),
                    benchfloor::growth(a.assemblyFloor, b.assemblyFloor));
        ok = ok && benchfloor::growth(a.history, b.history) <= rowGrowth * 1.2;
    }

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
    ok = ok && median(scoring) < 5.0;
    std::printf(ok ? "goal met (assembly < 50 ms, history read <= 1.2x its floor and growing no faster than its rows,"
                     " scoring < 5 ms)\n"
                   : "goal NOT met (assembly < 50 ms, history read <= 1.2x its floor and growing no faster than its"
                     " rows, scoring < 5 ms)\n");
    testsupport::changeProgressContext([](ProgressContext &c) { c.records = nullptr; });
    return ok && sink2 > 0 ? 0 : 1;
}
