// bench_bank_queries [--questions N]... [--bank FILE] [--runs R] [--only CASE] [--default-heap] [--any-cpu]
//
// On a synthetic bank of each size (default 30000 questions, today's, and 120000, a large
// bank's; with --bank FILE that bank alone): the questions of one chapter with their options,
// the counts by chapter of a category, the counts by type, and a paper's questions. Each is
// timed over R runs and compared with the statements it ran (captured with sqlite3_trace_v2),
// stepped by the floor (bench/support/sqlite_floor) on the same file, tuned as the application
// tunes it, in one warm process, a repetition after each of ours. Goal: ratio of our median to the floor's <= 1.2, median < 20 ms,
// and time growing with the rows. Also printed: the same statements only stepped in this process
// ("stmts"), and stepped with every value of every row read out as stored ("read"), and for the
// last size against the first the growth of our time, the floor's and the rows returned.
// The counts by chapter are read from the bank's summary, kept in memory after the warm-up's
// first use, while the floor steps the summary's statements every time: that row's ratio flatters
// ours and is printed with a note saying so.
// Ours and the floor run on one processor, the one this process starts on (the floor process
// inherits it; the two never run at once): on a busy machine some processors run the same
// statements far slower than others (a busy sibling thread), and two processes placed apart
// would compare those. --any-cpu leaves the placement to the system.
// With BENCH_DIGEST set, a digest of what each case returned in its warm-up (every field of
// every question, option and child, the texts as the pages read them) is printed, so that two
// versions of the queries can be shown to return the same.
// Under bench/count_instructions only our timed runs are counted, one count per case.
#include "bank_writer.h"
#include "counted_work.h"
#include "floor_reference.h"
#include "bench_process.h"
#include "bank/query/question_queries.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

struct Measured
{
    qsizetype rows = 0;
    double ours = 0, floor = 0;
};

const char *const kCaseNames[] = {"questions of one chapter with options", "counts by chapter of a category",
                                  "counts by type", "questions of a paper"};
constexpr int kCaseCount = 4;

// What a case returned, every value in order.
class ResultDigest
{
public:
    void add(qint64 v) { m_hash.addData(QByteArrayView(reinterpret_cast<const char *>(&v), sizeof v)); }
    void add(double v) { m_hash.addData(QByteArrayView(reinterpret_cast<const char *>(&v), sizeof v)); }
    template <typename T>
    void add(const std::optional<T> &v)
    {
        add(qint64(v.has_value()));
        if (v)
            add(*v);
    }
    void add(int v) { add(qint64(v)); }
    void add(const QString &s)
    {
        add(qint64(s.size()));
        m_hash.addData(QByteArrayView(reinterpret_cast<const char *>(s.utf16()), s.size() * 2));
    }
    void add(const BankText &t)
    {
        add(qint64(t.has_value()));
        if (t)
            add(*t);
    }
    void add(const QuestionOptionData &o) { add(o.seq), add(o.id), add(o.content), add(o.topicId); }
    void add(const QuestionListData &q)
    {
        add(q.id), add(q.dataId), add(q.topicId), add(q.parentId), add(q.categoryId), add(q.level);
        add(q.analysisText), add(q.answerOption), add(q.topicName), add(q.com), add(q.success), add(q.belong);
        add(q.sort), add(q.paperId), add(q.paperName), add(q.chapterId), add(q.chapterName), add(q.score);
        add(qint64(q.chapterPath.size()));
        for (qint64 v : q.chapterPath)
            add(v);
        add(q.type), add(q.content);
        add(qint64(q.optionList.size()));
        for (const QuestionOptionData &o : q.optionList)
            add(o);
        add(qint64(q.subList.size()));
        for (const QuestionListData &c : q.subList)
            add(c);
    }
    void add(const QList<QuestionListData> &list)
    {
        add(qint64(list.size()));
        for (const QuestionListData &q : list)
            add(q);
    }
    void add(const OrderedMap<qint64, qint64> &map)
    {
        for (qsizetype i = 0; i < map.size(); ++i)
            add(map.keys()[i]), add(map.values()[i]);
    }
    void add(const QList<TypeData> &list)
    {
        for (const TypeData &t : list)
            add(t.type), add(t.total), add(t.com);
    }
    QByteArray result() const { return m_hash.result().toHex().left(16); }

private:
    QCryptographicHash m_hash{QCryptographicHash::Sha1};
};

// The size of a case's result, added to the digest when one is given.
template <typename T>
qsizetype counted(const T &result, ResultDigest *digest)
{
    if (digest)
        digest->add(result);
    return result.size();
}

// timeGoal: the run's median must stay under 20 ms (today's size).
QList<std::optional<Measured>> measureBank(const QString &bankPath, int runs, int only, bool timeGoal, bool &ok)
{
    using benchfloor::median;
    // Opened as the application opens the bank.
    SqliteDatabase db = QuestionQueries::openBank(bankPath);
    benchfloor::StatementCapture capture(benchfloor::StatementCapture::Kept::Everything);
    capture.attach(db.handle());

    IdList chapterIds;
    {
        auto st = db.prepare(QStringLiteral("select id from app_chapter where categoryId = 9001"));
        while (st.step())
            chapterIds << st.int64(0);
    }
    const qint64 leaf = 901000;
    const qint64 paper = 90000;

    const std::function<qsizetype(ResultDigest *)> cases[kCaseCount] = {
        [&](ResultDigest *d) { return counted(QuestionQueries::getByChapterIds(db, {leaf}, 9001), d); },
        [&](ResultDigest *d) { return counted(QuestionQueries::getTotalByChapterIds(db, chapterIds, 9001), d); },
        [&](ResultDigest *d) { return counted(QuestionQueries::getTotalByCategoryIdGroupByType(db, 9001), d); },
        [&](ResultDigest *d) { return counted(QuestionQueries::getByPaperId(db, paper, 9001), d); },
    };
    const bool digests = qEnvironmentVariableIsSet("BENCH_DIGEST");

    std::printf("%-40s %6s %9s %9s %9s %9s %9s %6s %6s\n", "case", "rows", "ours ms", "max ms", "stmts ms", "read ms",
                "floor ms", "ratio", "read/fl");
    QList<std::optional<Measured>> out(kCaseCount);
    for (int ci = 0; ci < kCaseCount; ++ci) {
        if (only >= 0 && ci != only)
            continue;
        capture.statements.clear();
        capture.on = true;
        ResultDigest digest;
        const qsizetype rows = cases[ci](digests ? &digest : nullptr); // warm-up, and the statements it runs
        capture.on = false;
        if (digests)
            std::printf("digest %-40s %s\n", kCaseNames[ci], digest.result().constData());
        const QList<benchfloor::Statement> statements = capture.statements;
        if (qEnvironmentVariableIsSet("BENCH_STATEMENTS"))
            for (const benchfloor::Statement &st : statements)
                std::printf("  SQL: %s\n", qPrintable(st.sql));
        // Ours, the bare statements and the floor's repetition (in its warm process) alternate.
        // "read" also takes every value out of every row in the form it is stored in, the least a
        // reader of these rows has to do before building anything of its own.
        const benchfloor::Script script{{{bankPath, QuestionQueries::tuningStatements(), false}}, statements,
                                        QString::fromUtf8(kCaseNames[ci])};
        benchfloor::FloorProcess floorProcess(script);
        QList<double> ours, bare, read, floor;
        std::size_t sink = 0;
        for (int r = 0; r < runs; ++r) {
            QElapsedTimer t;
            t.start();
            benchfloor::countOn();
            cases[ci](nullptr);
            benchfloor::countOff();
            ours << t.nsecsElapsed() / 1e6;
            t.restart();
            for (const benchfloor::Statement &sql : statements) {
                auto st = db.prepare(sql.sql);
                while (st.step()) {
                }
            }
            bare << t.nsecsElapsed() / 1e6;
            t.restart();
            for (const benchfloor::Statement &sql : statements) {
                auto st = db.prepare(sql.sql);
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
            floor << floorProcess.runOnce();
        }
        benchfloor::countDump(kCaseNames[ci]);
        const double mTheirs = median(floor);
        const double worst = *std::max_element(ours.cbegin(), ours.cend());
        const double mOurs = median(ours);
        const double ratio = mTheirs > 0 ? mOurs / mTheirs : 0;
        std::printf("%-40s %6lld %9.2f %9.2f %9.2f %9.2f %9.2f %6.2f %6.2f%s\n", kCaseNames[ci], (long long)rows, mOurs,
                    worst, median(bare), median(read), mTheirs, ratio, mTheirs > 0 ? median(read) / mTheirs : 0.0,
                    sink ? "" : " ");
        if (ci == 1)
            std::printf("  (ours reads the bank's summary, kept in memory after its first use; the floor steps the\n"
                        "   summary's statements on every repetition, so this ratio does not compare the same work)\n");
        if ((timeGoal && mOurs >= 20.0) || mTheirs <= 0 || ratio > 1.2)
            ok = false;
        out[ci] = Measured{rows, mOurs, mTheirs};
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    benchsupport::setUpProcess(argc, argv);
    QCoreApplication app(argc, argv);
    QStringList args = benchsupport::withoutProcessOptions(app.arguments());
    QString bankPath;
    QList<int> sizes;
    int runs = 20, only = -1;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--bank"))
            bankPath = args[i + 1];
        else if (args[i] == QLatin1String("--questions"))
            sizes << std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--only"))
            only = args[i + 1].toInt();
    }
    if (sizes.isEmpty())
        sizes = {30000, 120000};
    bool ok = true;
    QList<QList<std::optional<Measured>>> all;
    if (!bankPath.isEmpty()) {
        std::printf("== %s\n", qPrintable(bankPath));
        all << measureBank(bankPath, runs, only, true, ok);
    } else {
        for (int questions : sizes) {
            QTemporaryDir tmp;
            const QString path = tmp.filePath(QStringLiteral("questions_900.db"));
            QElapsedTimer t;
            t.start();
            bankgen::writeLargeBank(path, questions);
            std::printf("== %d questions (bank written in %lld ms)\n", questions, (long long)t.elapsed());
            all << measureBank(path, runs, only, all.isEmpty(), ok);
        }
    }
    if (all.size() > 1) {
        std::printf("growth, %d questions against %d (time / time, rows / rows)\n", sizes.last(), sizes.first());
        std::printf("%-40s %9s %9s %9s\n", "case", "ours", "floor", "rows");
        for (int ci = 0; ci < kCaseCount; ++ci) {
            const auto &a = all.first()[ci], &b = all.last()[ci];
            if (!a || !b)
                continue;
            const double rowGrowth = benchfloor::growth(double(a->rows), double(b->rows));
            const double ourGrowth = benchfloor::growth(a->ours, b->ours);
            std::printf("%-40s %9.2f %9.2f %9.2f\n", kCaseNames[ci], ourGrowth, benchfloor::growth(a->floor, b->floor),
                        rowGrowth);
            if (ci == 0 && ourGrowth > 1.2 * rowGrowth)
                ok = false; // the chapter's questions grow with the chapter
        }
    }
    std::printf(ok ? "goal met (median ratio <= 1.2, median run < 20 ms at the first size, a chapter's questions linear)\n"
                   : "goal NOT met (median ratio <= 1.2, median run < 20 ms at the first size, a chapter's questions linear)\n");
    return ok ? 0 : 1;
}
