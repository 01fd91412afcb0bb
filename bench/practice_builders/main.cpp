// bench_practice_builders [--size QUESTIONS:ANSWERS]... [--bank FILE] [--runs R] [--only CASE] [--default-heap] [--any-cpu]
//
// At each size (default 30000:100000, today's, and 120000:400000, a heavy user's): a synthetic
// bank of that many questions (category 9001) and a snapshot of that many answer rows; the
// chapter tree with counts, a daily set from its stored task list, the daily set's first run of
// the day (which builds the task list from the chapter tree), a smart paper, the past-paper list
// with counts and the high-frequency sets. Each builder is run R times after one warm-up run;
// the statements of the warm-up (captured with sqlite3_trace_v2 on both connections) are stepped
// by the floor (bench/support/sqlite_floor) on the same two files with the application's tuning,
// warmed by one repetition, one timed repetition after each of our runs. The writes are stepped
// too: a daily set writes its run's paper record into the snapshot as it opens, and the floor
// writes the same row with the same statements, in the same transaction, on a connection set up
// as ours is; before each of its repetitions (untimed, uncounted) it deletes the paper records
// again, as the case's reset does before each of ours. Printed: medians, our worst run, the
// floor, ours / floor, and for the last size against the first the growth of our time, of the
// floor's and of the rows the statements return.
// With --bank FILE every size uses that bank (a sample bank, say) in its category with the most
// questions filed under chapters (9001 when it has any); a bank without such questions is refused.
// The bank's summary (bank/query/bank_summary), read once per bank connection at its first use,
// is timed before the cases on fresh connections, beside the floor stepping its statements: read
// at the first use, and read ahead from the opening on (what the first tree then waits for,
// asked at once and after 100 and 300 ms); the cases then read it from memory, as the
// application does after its first tree or set.
// The high-frequency sets compose from the summary in memory: the one statement they run reads
// the category's 30-odd chapter rows, so stepping what they ran compares their work with nothing
// like it. Their floor is instead what a C tool doing the same work would step to read the same
// inputs (highFrequencyReads: the category's chapters, the filings of those chapters, which give
// each question's chapter and what the chapters' totals count, and the pool rows with the columns
// the sets use; their answer figures com and success are bank columns, so the snapshot is not
// read), checked to return as many rows as the builder's pool holds. The statements the case ran
// are still stepped, and printed on the line below, labelled.
// With BENCH_DIGEST set, a digest of what each case made in its first two runs is printed.
// Goal: every median under 100 ms and at most 1.2x the floor.
// Under valgrind --tool=callgrind --collect-atstart=no only our timed runs are counted, one file
// per case; bench/count_instructions sets them against the floor's count of the same statements.
#include "../../tests/support/progress_wiring.h"
#include "bank_writer.h"
#include "bench_size.h"
#include "counted_work.h"
#include "floor_copy.h"
#include "floor_reference.h"
#include "bench_process.h"

#include "bank/query/bank_summary.h"
#include "bank/query/question_queries.h"
#include "core/models/app_state.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "core/settings/setting_provider.h"
#include "practice/builders/chapter_builders.h"
#include "practice/builders/paper_builders.h"
#include "practice/builders/pool_reads.h"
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
#include <QCryptographicHash>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <list>
#include <sched.h>
#include <unistd.h>
#include <sqlite3.h>

namespace {

using benchfloor::median;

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

// `answers` answer rows of the user in the category: chapter practice, daily sets, past-paper
// practice and exams (when the category has papers), and other runs, a tenth of them wrong and
// in the error book.
void seedSnapshot(SqliteDatabase &snap, SqliteDatabase &bank, qint64 category, int answers)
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
    for (int i = 0; i < answers; ++i) {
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

// What the high-frequency sets read, as a C tool would read it from the two files: the
// category's chapters (their order and roll-up), the filings of those chapters (each question's
// first chapter, and what the chapters' totals count) and the pool rows with the columns the sets
// use (type, belong and the answer figures com and success, which are bank columns), one row per
// question id: the first by the bank's sort, a question of belong 1 only through a paper that is
// no mock paper. The pool statement is last.
QList<benchfloor::Statement> highFrequencyReads(qint64 category)
{
    const QString c = QString::number(category);
    return {
        {0, QStringLiteral("select id, parentId, parentIds, sort from app_chapter where categoryId = %1").arg(c)},
        {0, QStringLiteral("select t.questionId, t.chapterId from app_topic_question t"
                           " where t.chapterId in (select id from app_chapter where categoryId = %1)").arg(c)},
        {0, QStringLiteral("select q.id, q.questionId, q.type, q.belong, q.com, q.success, min(q.sort) from app_question q"
                           " where q.categoryId = %1 and q.parentId = 0 and q.status = 1 and q.type is not -1"
                           " and q.belong in (0, 1, 2) and (q.belong <> 1 or exists (select 1 from app_paper_question pq"
                           " join app_paper p on p.id = pq.paperId where pq.questionId = q.id and p.type <> 4))"
                           " group by q.questionId").arg(c)},
    };
}

// The pool statement of highFrequencyReads must return the pool the sets are made from.
void checkPoolRows(const benchfloor::Script &pool, SqliteDatabase &bank, qint64 category)
{
    PoolQuery query;
    query.belongs = {0, 1, 2};
    query.byType = false;
    const qsizetype ours = PoolReads::categoryPlaces(bank, category, query).size();
    qint64 rows = -1;
    benchfloor::timedRunsMs(pool, 1, 0, &rows);
    std::printf("high-frequency pool: %lld rows, the floor's pool statement %lld%s\n", (long long)ours,
                (long long)rows, rows == ours ? "" : " (MISMATCH: the floor reads another pool)");
}

using benchsize::Size;

// With BENCH_DIGEST set, what each case's first run made (the questions and their order, the
// chapters and their figures, the sets) is printed as a digest, so that two versions of the
// builders can be shown to make the same sets on the same seeds.
struct ResultDigest
{
    bool on = qEnvironmentVariableIsSet("BENCH_DIGEST");
    QCryptographicHash hash{QCryptographicHash::Sha1};
    void add(qint64 v) { hash.addData(QByteArrayView(reinterpret_cast<const char *>(&v), sizeof v)); }
    void add(const QList<QuestionListData> &list)
    {
        for (const QuestionListData &q : list) {
            add(q.id.value_or(-1));
            add(q.dataId.value_or(-1));
            add(qint64(q.subList.size()));
        }
    }
    void add(const QList<ChapterData> &chapters)
    {
        for (const ChapterData &c : chapters) {
            add(c.id.value_or(-1));
            add(c.questionCount), add(c.com), add(c.correct), add(c.ownCount);
            for (qint64 id : c.questionIds)
                add(id);
            for (qint64 id : c.chapterIds)
                add(id);
            add(c.children);
        }
    }
    void print(const char *name)
    {
        if (on)
            std::printf("digest %-30s %s\n", name, hash.result().toHex().left(16).constData());
        hash.reset();
    }
};
ResultDigest g_digest;

// One case's figures at one size.
struct Measured
{
    qsizetype rows = 0;
    qint64 statementRows = 0;
    qsizetype statements = 0;
    double ours = 0, worst = 0, floor = 0;
    double ratio() const { return floor > 0 ? ours / floor : 0; }
};

struct Options
{
    QString bankPath;
    int runs = 11, only = -1;
};

const char *const kCaseNames[] = {"chapter tree with counts", "daily set (by chapter)", "daily set, first of the day",
                                  "smart paper", "past-paper list with counts", "high-frequency sets"};
constexpr int kCaseCount = int(std::size(kCaseNames));

// Measures every case at one size, in a directory of its own; empty on a refused bank.
std::optional<QList<std::optional<Measured>>> measureSize(const Size &size, const Options &o)
{
    QTemporaryDir tmp;
    tmp.setAutoRemove(!benchfloor::keepingScripts());
    QString bankPath = o.bankPath;
    if (bankPath.isEmpty()) {
        bankPath = tmp.filePath(QStringLiteral("questions_900.db"));
        QElapsedTimer t;
        t.start();
        bankgen::writeLargeBank(bankPath, size.questions);
        std::printf("wrote a bank of %d questions in %lld ms\n", size.questions, (long long)t.elapsed());
    }

    // The signed-in user's world.
    AppPaths::setRoot(tmp.path());
    Preferences::resetShared();
    auto &snapshots = SnapshotDatabaseProvider::db();
    snapshots.quitDatabaseInstance();
    snapshots.setUserIdResolver([]() -> std::optional<qint64> { return 7; });
    snapshots.setBundleIdResolver([] { return QStringLiteral("com.bench.bundle"); });
    // Opened as the app opens the current bank: read-only, one thread, tuned.
    SqliteDatabase bank = QuestionQueries::openBank(bankPath);
    const std::optional<qint64> chosen = chooseCategory(bank);
    if (!chosen) {
        std::fprintf(stderr, "%s holds no question filed under a chapter, which every builder starts from;"
                             " leave out --bank for the synthetic bank\n", qPrintable(bankPath));
        return std::nullopt;
    }
    const qint64 kCategory = *chosen;
    testsupport::changeProgressContext([&](ProgressContext &c) {
        c.bank = testsupport::borrowedBank(bank);
        c.category = testsupport::fixedCategory(kCategory);
    });
    SqliteDatabase &snap = snapshots.database();
    {
        QElapsedTimer t;
        t.start();
        seedSnapshot(snap, bank, kCategory, size.answers);
        std::printf("seeded %d answer rows in category %lld in %lld ms\n", size.answers, (long long)kCategory,
                    (long long)t.elapsed());
    }
    // The floor opens both files as our two connections do; the snapshot as a copy made now.
    const QString floorSnapshot = tmp.filePath(QStringLiteral("floor_snapshot.db"));
    if (!benchfloor::copySnapshotForFloor(snap, snapshots.filePath(), floorSnapshot))
        return std::nullopt;
    auto floorScript = [&](const QList<benchfloor::Statement> &statements, const char *caseName = "",
                           const QList<benchfloor::Statement> &reset = {}) {
        return benchfloor::Script{{{bankPath, QuestionQueries::tuningStatements(), false},
                                   {floorSnapshot, SnapshotDatabaseProvider::connectionSettings(), true}},
                                  statements,
                                  QString::fromUtf8(caseName),
                                  reset};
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

    benchfloor::StatementCapture capture(benchfloor::StatementCapture::Kept::ReadsAndWrites);
    capture.attach(bank.handle());
    capture.attach(snap.handle());

    const auto dropRun = [&](QuestionHandler *run) {
        if (run)
            run->discard();
        QCoreApplication::processEvents();
    };
    const auto dailySet = [&] {
        QuestionHandler *run = QCoro::waitFor(ChapterBuilders::getDailyQuestionByCategory({kCategory}, runContext));
        const qsizetype n = run ? run->questionList().size() : 0;
        if (run && g_digest.on)
            g_digest.add(run->questionList());
        dropRun(run);
        return n;
    };
    struct Case
    {
        std::function<qsizetype()> run;
        std::function<void()> reset; // before every run, not timed
        // When set, the floor is these statements (the reads of the case's inputs) instead of
        // the ones the case ran, which are still timed and printed beside it.
        std::function<QList<benchfloor::Statement>()> reads = {};
        // What the floor runs before each repetition to undo its writes, as reset does for ours.
        QList<benchfloor::Statement> floorReset = {};
    };
    // The daily set starts every run from the same stored task list (built by a first set); its
    // first run of the day finds neither today's set nor a task list.
    std::optional<QStringList> dailyTasks;
    const QString dailyKey = ChapterBuilders::taskListKey(kCategory);
    const QList<benchfloor::Statement> noPapers = {{1, QStringLiteral("DELETE FROM app_user_paper")}};
    const QList<Case> cases = {
        {[&] {
             const QList<ChapterData> tree = QCoro::waitFor(ChapterTrees::getChapterData(kCategory, runContext));
             if (g_digest.on)
                 g_digest.add(tree);
             return tree.size();
         },
         [] {}},
        {dailySet,
         [&] {
             snap.exec(QStringLiteral("DELETE FROM app_user_paper"));
             if (!dailyTasks) {
                 dailySet();
                 snap.exec(QStringLiteral("DELETE FROM app_user_paper"));
                 dailyTasks = prefs.getStringList(dailyKey);
             }
             prefs.setStringList(dailyKey, dailyTasks.value_or(QStringList()));
         },
         {},
         noPapers},
        {dailySet,
         [&] {
             snap.exec(QStringLiteral("DELETE FROM app_user_paper"));
             prefs.remove(dailyKey);
         },
         {},
         noPapers},
        {[&] {
             QuestionHandler *run = QCoro::waitFor(PaperBuilders::getUTiData({kCategory, true, 0, false, false, true, 30}, runContext));
             const qsizetype n = run ? run->questionList().size() : 0;
             if (run && g_digest.on)
                 g_digest.add(run->questionList());
             dropRun(run);
             return n;
         },
         [] {}},
        {[&] { return QCoro::waitFor(PaperBuilders::getZTiData(kCategory, runContext)).size(); }, [] {}},
        {[&] {
             QCoro::waitFor(QualitySets::generateQualityQuestionByCategory(kCategory, runContext));
             const QList<QualitySet> sets = QualitySets::storedSets(prefs, kCategory);
             if (g_digest.on)
                 for (const QualitySet &set : sets)
                     for (qint64 id : set.ids)
                         g_digest.add(id);
             return sets.size();
         },
         [&] { prefs.remove(QualitySets::prefKey(kCategory)); },
         [&] { return highFrequencyReads(kCategory); }},
    };

    std::printf("%-30s %6s %8s %6s %9s %9s %9s %6s\n", "case", "rows", "sql rows", "stmts", "ours ms", "max ms",
                "floor ms", "ratio");
    // The bank's summary, which the tree, the pools and the sets read, is read once per bank
    // connection, at its first use: timed on fresh connections opened as the application opens
    // the bank, against the floor's first repetition of its statements. Without the read ahead
    // the first tree reads it itself; with it (BankSummary::readAhead, started as the bank opens)
    // the first tree waits for the worker's read (the worker on any processor, this thread on its
    // own): asked for at once after the opening, and after 100 and 300 ms of other work on this
    // thread.
    {
        capture.statements.clear();
        capture.on = true;
        const std::size_t questions = BankSummary::of(bank)->questions().size();
        capture.on = false;
        // Ours reads the bank's pages through a mapping made for the first time; so does each of
        // three floor processes, timed on its first repetition.
        qint64 rows = 0;
        QList<double> firstRuns;
        // (One script is named after the case, for bench/count_instructions to count once.)
        for (int i = 0; i < 3; ++i)
            firstRuns << benchfloor::timedRunsMs(floorScript(capture.statements, i == 0 ? "bank summary" : ""), 1, 0, &rows);
        const double floorMs = median(firstRuns);
        // Every connection stays open to the end, so that none is opened where a closed one was
        // (the kept summary would pass for the new connection's).
        std::list<SqliteDatabase> opened;
        const int delays[] = {-1, 0, 100, 300};
        QList<double> waits[std::size(delays)], starts;
        for (int r = 0; r < o.runs; ++r) {
            for (size_t d = 0; d < std::size(delays); ++d) {
                SqliteDatabase &fresh = opened.emplace_back(QuestionQueries::openBank(bankPath));
                std::unique_ptr<BankSummaryReadAhead> ahead;
                if (delays[d] >= 0) {
                    // The worker goes where the system puts it, as in the application; this
                    // thread stays on its processor.
                    cpu_set_t pinned, any;
                    const bool wasPinned = sched_getaffinity(0, sizeof pinned, &pinned) == 0;
                    CPU_ZERO(&any);
                    for (long cpu = 0; cpu < CPU_SETSIZE && cpu < sysconf(_SC_NPROCESSORS_ONLN); ++cpu)
                        CPU_SET(cpu, &any);
                    if (wasPinned)
                        sched_setaffinity(0, sizeof any, &any);
                    QElapsedTimer t;
                    t.start();
                    ahead = BankSummary::readAhead(fresh);
                    starts << t.nsecsElapsed() / 1e6;
                    if (wasPinned)
                        sched_setaffinity(0, sizeof pinned, &pinned);
                    // The interface thread's other work meanwhile.
                    for (QElapsedTimer busy; busy.isValid() ? busy.elapsed() < delays[d] : (busy.start(), true);) {
                    }
                }
                QElapsedTimer t;
                t.start();
                if (delays[d] < 0)
                    benchfloor::countOn();
                BankSummary::of(fresh);
                if (delays[d] < 0)
                    benchfloor::countOff();
                waits[d] << t.nsecsElapsed() / 1e6;
            }
        }
        benchfloor::countDump("bank summary");
        BankSummary::of(bank); // the cases' connection reads it (from memory after this)
        for (size_t d = 0; d < std::size(delays); ++d) {
            const double ms = median(waits[d]);
            const QByteArray label = delays[d] < 0 ? QByteArray("bank summary, first use")
                                   : delays[d] == 0 ? QByteArray("  read ahead, asked at once")
                                                    : QByteArray("  read ahead, asked after ") + QByteArray::number(delays[d])
                                                          + " ms";
            std::printf("%-30s %6lld %8lld %6lld %9.2f %9.2f %9.2f %6.2f  %s\n", label.constData(), (long long)questions,
                        (long long)rows, (long long)capture.statements.size(), ms,
                        *std::max_element(waits[d].cbegin(), waits[d].cend()), floorMs, floorMs > 0 ? ms / floorMs : 0,
                        delays[d] < 0 ? "(once per bank: what the first tree waits for without the read ahead)"
                                      : "(what the first tree waits for)");
        }
        std::printf("%-30s %6s %8s %6s %9.2f %9.2f  (starting the read ahead, as the bank opens)\n",
                    "  read ahead, its start", "", "", "", median(starts), *std::max_element(starts.cbegin(), starts.cend()));
    }
    QList<std::optional<Measured>> out(kCaseCount);
    for (int ci = 0; ci < cases.size(); ++ci) {
        const Case &c = cases[ci];
        const char *name = kCaseNames[ci];
        if (o.only >= 0 && ci != o.only)
            continue;
        Measured m;
        c.reset();
        capture.statements.clear();
        capture.on = true;
        m.rows = c.run(); // warm-up, and the statements it runs
        capture.on = false;
        g_digest.print(name);
        const QList<benchfloor::Statement> statements = capture.statements;
        m.statements = statements.size();
        if (qEnvironmentVariableIsSet("BENCH_STATEMENTS"))
            for (const benchfloor::Statement &st : statements) {
                if (benchfloor::isTransactionControl(st.sql))
                    std::printf("  %8s     %s\n", "", qPrintable(st.sql));
                else
                    std::printf("  %8.2f ms  %s\n",
                                median(benchfloor::timedRunsMs(floorScript({st}, "", c.floorReset), 3)),
                                qPrintable(st.sql.left(160)));
            }
        // Our runs alternate with the floor's, so that both meet the same load.
        // A case with reads of its own is counted against those (bench/count_instructions
        // counts the kept scripts named after the case).
        benchfloor::FloorProcess floorProcess(floorScript(statements, c.reads ? "" : name, c.floorReset));
        const QList<benchfloor::Statement> reads = c.reads ? c.reads() : QList<benchfloor::Statement>();
        std::optional<benchfloor::FloorProcess> readsProcess;
        if (c.reads) {
            readsProcess.emplace(floorScript(reads, name));
            checkPoolRows(floorScript({reads.last()}), bank, kCategory);
        }
        QList<double> ours, floor, captured;
        qint64 capturedRows = 0;
        for (int r = 0; r < o.runs; ++r) {
            c.reset();
            QElapsedTimer t;
            t.start();
            benchfloor::countOn();
            c.run();
            benchfloor::countOff();
            if (r == 0)
                g_digest.print(name);
            else
                g_digest.hash.reset();
            ours << t.nsecsElapsed() / 1e6;
            if (readsProcess) {
                floor << readsProcess->runOnce(&m.statementRows);
                captured << floorProcess.runOnce(&capturedRows);
            } else {
                floor << floorProcess.runOnce(&m.statementRows);
            }
        }
        benchfloor::countDump(name);
        m.ours = median(ours);
        m.worst = *std::max_element(ours.cbegin(), ours.cend());
        m.floor = median(floor);
        if (readsProcess) {
            m.statements = reads.size();
            std::printf("%-30s %6lld %8lld %6lld %9.2f %9.2f %9.2f %6.2f  (floor: reading its inputs)\n", name,
                        (long long)m.rows, (long long)m.statementRows, (long long)m.statements, m.ours, m.worst, m.floor,
                        m.ratio());
            const double capturedMs = median(captured);
            std::printf("%-30s %6s %8lld %6lld %9s %9s %9.2f %6.2f  (floor: the statements it ran)\n", "", "",
                        (long long)capturedRows, (long long)statements.size(), "", "", capturedMs,
                        capturedMs > 0 ? m.ours / capturedMs : 0);
        } else {
            std::printf("%-30s %6lld %8lld %6lld %9.2f %9.2f %9.2f %6.2f\n", name, (long long)m.rows,
                        (long long)m.statementRows, (long long)m.statements, m.ours, m.worst, m.floor, m.ratio());
        }
        out[ci] = m;
    }
    testsupport::changeProgressContext([](ProgressContext &c) {
        c.bank = testsupport::noBank();
    });
    snapshots.quitDatabaseInstance();
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    benchsupport::setUpProcess(argc, argv);
    QCoreApplication app(argc, argv);
    QStringList args = benchsupport::withoutProcessOptions(app.arguments());
    Options o;
    QList<Size> sizes;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--bank"))
            o.bankPath = args[i + 1];
        else if (args[i] == QLatin1String("--runs"))
            o.runs = std::max(2, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--only"))
            o.only = args[i + 1].toInt();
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
    if (!o.bankPath.isEmpty() && !QFile::exists(o.bankPath)) {
        std::fprintf(stderr, "no bank at %s\n", qPrintable(o.bankPath));
        return 1;
    }
    NullSink sink;
    testsupport::changeProgressContext([&](ProgressContext &c) { c.records = &sink; });

    QList<QList<std::optional<Measured>>> all;
    for (const Size &size : sizes) {
        std::printf("== %d questions, %d answers\n", size.questions, size.answers);
        auto measured = measureSize(size, o);
        if (!measured)
            return 1;
        all << *measured;
    }
    bool ok = true;
    QStringList missed;
    for (const auto &size : std::as_const(all))
        for (int ci = 0; ci < kCaseCount; ++ci)
            if (size[ci] && (size[ci]->ours >= 100.0 || size[ci]->ratio() > 1.2)
                && !missed.contains(QString::fromLatin1(kCaseNames[ci]))) {
                ok = false;
                missed << QString::fromLatin1(kCaseNames[ci]);
            }
    if (all.size() > 1) {
        std::printf("growth, %d:%d against %d:%d (time / time, rows / rows)\n", sizes.last().questions,
                    sizes.last().answers, sizes.first().questions, sizes.first().answers);
        std::printf("%-30s %9s %9s %9s\n", "case", "ours", "floor", "sql rows");
        for (int ci = 0; ci < kCaseCount; ++ci) {
            const auto &a = all.first()[ci], &b = all.last()[ci];
            if (!a || !b)
                continue;
            std::printf("%-30s %9.2f %9.2f %9.2f\n", kCaseNames[ci], benchfloor::growth(a->ours, b->ours),
                        benchfloor::growth(a->floor, b->floor),
                        benchfloor::growth(double(a->statementRows), double(b->statementRows)));
        }
    }
    if (ok)
        std::printf("goal met (every median under 100 ms and at most 1.2x the floor)\n");
    else
        std::printf("goal NOT met (under 100 ms and at most 1.2x the floor) by: %s\n",
                    qPrintable(missed.join(QStringLiteral(", "))));
    testsupport::changeProgressContext([](ProgressContext &c) { c.records = nullptr; });
    return ok ? 0 : 1;
}
