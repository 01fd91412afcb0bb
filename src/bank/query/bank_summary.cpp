#include "bank/query/bank_summary.h"

#include "bank/query/question_queries.h"

#include <QByteArray>
#include <QMutex>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <sqlite3.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>

namespace {

// What tells one state of a bank from another: the connection, the file behind it (another
// file put in its place has another inode or time), and the connection's own counters of
// commits by other connections, of its own changes and of schema changes. A database without a
// file (in memory) has no such stamp and is never kept.
struct BankStamp
{
    sqlite3 *connection = nullptr;
    QByteArray file;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    qint64 modifiedNs = 0;
    qint64 dataVersion = 0;
    qint64 schemaVersion = 0;
    qint64 ownChanges = 0;

    bool operator==(const BankStamp &) const = default;
};

qint64 pragmaValue(SqliteDatabase &db, const char *pragma)
{
    SqliteStatement st = db.prepare(QString::fromLatin1(pragma));
    return st.step() ? st.int64(0) : 0;
}

std::optional<BankStamp> stampOf(SqliteDatabase &db)
{
    BankStamp s;
    s.connection = db.handle();
    const char *file = sqlite3_db_filename(s.connection, "main");
    if (!file || !*file)
        return std::nullopt;
    s.file = QByteArray(file);
    struct stat st;
    if (::stat(file, &st) != 0)
        return std::nullopt;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.size = st.st_size;
    s.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.dataVersion = pragmaValue(db, "PRAGMA data_version");
    s.schemaVersion = pragmaValue(db, "PRAGMA schema_version");
    s.ownChanges = sqlite3_total_changes64(s.connection);
    return s;
}

// The file a stamp names, as it is now: the same file (device and inode) with the same size,
// time and schema.
bool sameFile(const BankStamp &a, const BankStamp &b)
{
    return a.file == b.file && a.device == b.device && a.inode == b.inode && a.size == b.size
           && a.modifiedNs == b.modifiedNs && a.schemaVersion == b.schemaVersion;
}

} // namespace

struct BankSummaryReadAhead::Job
{
    BankStamp start; // the bank as its connection saw it when the read was started
    BankSummary::ReadAheadHook hook;
    std::atomic<bool> stopping{false};

    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    std::shared_ptr<const BankSummary> summary; // none when stopped or failed

    std::mutex joining;
    std::thread worker;

    void join()
    {
        std::lock_guard<std::mutex> g(joining);
        if (worker.joinable())
            worker.join();
    }
    std::shared_ptr<const BankSummary> wait()
    {
        std::unique_lock<std::mutex> g(lock);
        finished.wait(g, [this] { return done; });
        return stopping.load() ? nullptr : summary;
    }
};

namespace {

// The one summary kept (of the last bank read), or the read ahead that will give it. At the
// process's end, reads still running are stopped and waited for.
struct KeptSummary
{
    QMutex lock;
    BankStamp stamp;
    std::shared_ptr<const BankSummary> summary;
    std::shared_ptr<BankSummaryReadAhead::Job> pending; // for stamp, while summary is none

    std::mutex runningLock;
    std::vector<std::weak_ptr<BankSummaryReadAhead::Job>> running;

    ~KeptSummary()
    {
        std::vector<std::shared_ptr<BankSummaryReadAhead::Job>> jobs;
        {
            std::lock_guard<std::mutex> g(runningLock);
            for (const auto &weak : running)
                if (auto job = weak.lock())
                    jobs.push_back(std::move(job));
        }
        for (const auto &job : jobs)
            job->stopping = true;
        for (const auto &job : jobs)
            job->join();
    }
};

KeptSummary &kept()
{
    static KeptSummary k;
    return k;
}

bool isInteger(sqlite3_stmt *h, int column) { return sqlite3_column_type(h, column) == SQLITE_INTEGER; }

} // namespace

std::shared_ptr<const BankSummary> BankSummary::of(SqliteDatabase &db)
{
    const std::optional<BankStamp> stamp = stampOf(db);
    KeptSummary &k = kept();
    if (stamp) {
        std::shared_ptr<BankSummaryReadAhead::Job> pending;
        {
            QMutexLocker locker(&k.lock);
            if (k.stamp == *stamp) {
                if (k.summary)
                    return k.summary;
                pending = k.pending;
            }
        }
        // Read ahead for the bank as it still is: what the worker reads (or read) is this
        // bank's summary.
        if (pending) {
            std::shared_ptr<const BankSummary> ahead = pending->wait();
            QMutexLocker locker(&k.lock);
            if (k.pending == pending) {
                k.pending.reset();
                if (ahead)
                    k.summary = ahead;
            }
            if (ahead)
                return ahead;
        }
    }
    auto summary = std::make_shared<BankSummary>();
    summary->read(db);
    if (stamp) {
        QMutexLocker locker(&k.lock);
        k.stamp = *stamp;
        k.summary = summary;
        k.pending.reset();
    }
    return summary;
}

std::unique_ptr<BankSummaryReadAhead> BankSummary::readAhead(SqliteDatabase &db, ReadAheadHook hook)
{
    // Inside a transaction the connection may see rows no other connection sees.
    if (!db.isOpen() || !sqlite3_get_autocommit(db.handle()))
        return nullptr;
    const std::optional<BankStamp> stamp = stampOf(db);
    if (!stamp)
        return nullptr;
    auto job = std::make_shared<BankSummaryReadAhead::Job>();
    job->start = *stamp;
    job->hook = std::move(hook);
    KeptSummary &k = kept();
    {
        // The summary of a bank read before is dropped: only one is kept.
        QMutexLocker locker(&k.lock);
        k.stamp = *stamp;
        k.summary.reset();
        k.pending = job;
    }
    {
        std::lock_guard<std::mutex> g(k.runningLock);
        std::erase_if(k.running, [](const auto &weak) { return weak.expired(); });
        k.running.push_back(job);
    }
    try {
        std::lock_guard<std::mutex> g(job->joining);
        job->worker = std::thread([job] { BankSummaryReadAhead::run(job); });
    } catch (const std::system_error &) {
        // No thread to be had: the first use reads in place.
        QMutexLocker locker(&k.lock);
        if (k.pending == job)
            k.pending.reset();
        return nullptr;
    }
    return std::make_unique<BankSummaryReadAhead>(job);
}

BankSummaryReadAhead::BankSummaryReadAhead(std::shared_ptr<Job> job) : m_job(std::move(job)) {}

BankSummaryReadAhead::~BankSummaryReadAhead()
{
    stop();
    m_job->join();
    KeptSummary &k = kept();
    QMutexLocker locker(&k.lock);
    if (k.pending == m_job)
        k.pending.reset();
}

void BankSummaryReadAhead::stop() { m_job->stopping = true; }

std::shared_ptr<const BankSummary> BankSummaryReadAhead::wait() const { return m_job->wait(); }

void BankSummaryReadAhead::run(const std::shared_ptr<Job> &job)
{
    std::shared_ptr<BankSummary> summary;
    try {
        SqliteDatabase db = QuestionQueries::openBank(QString::fromUtf8(job->start.file));
        // A stop interrupts a statement within a few thousand of its steps.
        sqlite3_progress_handler(
            db.handle(), 4096,
            [](void *stopping) { return static_cast<std::atomic<bool> *>(stopping)->load(std::memory_order_relaxed) ? 1 : 0; },
            &job->stopping);
        if (job->hook)
            job->hook("opened");
        if (!job->stopping) {
            // One read transaction: the file checked and every row read are of one state of it.
            db.exec(QStringLiteral("BEGIN"));
            const std::optional<BankStamp> now = stampOf(db);
            if (now && sameFile(*now, job->start)) {
                summary = std::make_shared<BankSummary>();
                summary->read(db);
            }
            db.exec(QStringLiteral("COMMIT"));
        }
        db.close();
        if (job->hook)
            job->hook("read");
    } catch (const std::exception &) {
        // Stopped, or the file cannot be read: of() reads in place and reports what fails.
        summary.reset();
    }
    std::lock_guard<std::mutex> g(job->lock);
    job->summary = std::move(summary);
    job->done = true;
    job->finished.notify_all();
}

void BankSummary::read(SqliteDatabase &db)
{
    // The questions, in stored order (the row id is the table's key, so the list is ordered by
    // it and a row is found by a binary search).
    {
        SqliteStatement count = db.prepare(QStringLiteral("select count(*) from app_question"));
        if (count.step())
            m_questions.reserve(size_t(std::max<qint64>(0, count.int64(0))));
    }
    {
        SqliteStatement st = db.prepare(QStringLiteral(
            "select id,questionId,categoryId,type,level,belong,com,success,sort from app_question"
            " where parentId = 0 and status = 1 and type IS NOT -1 and belong in (0,1,2) order by rowid"));
        sqlite3_stmt *h = st.handle();
        const auto intOr = [h](int column) {
            return sqlite3_column_type(h, column) == SQLITE_NULL ? 0 : sqlite3_column_int64(h, column);
        };
        std::vector<std::pair<qint64, quint32>> categoryOf; // (category, question) in stored order
        categoryOf.reserve(m_questions.capacity());
        while (st.step()) {
            Question q;
            q.rowId = sqlite3_column_int64(h, 0);
            q.hasQuestionId = sqlite3_column_type(h, 1) != SQLITE_NULL;
            q.questionId = intOr(1);
            q.hasType = sqlite3_column_type(h, 3) != SQLITE_NULL;
            q.type = int(intOr(3));
            q.hasLevel = sqlite3_column_type(h, 4) != SQLITE_NULL;
            q.level = int(intOr(4));
            q.belong = qint8(sqlite3_column_int64(h, 5));
            q.com = intOr(6);
            q.success = intOr(7);
            q.sort = intOr(8);
            if (isInteger(h, 2))
                categoryOf.emplace_back(sqlite3_column_int64(h, 2), quint32(m_questions.size()));
            m_questions.push_back(q);
        }
        for (const auto &[category, index] : categoryOf)
            m_categories[category].bySort.push_back(index);
    }
    placeIds();
    const auto find = [this](qint64 rowId) -> Question * {
        const auto it = std::lower_bound(m_questions.begin(), m_questions.end(), rowId,
                                         [](const Question &q, qint64 id) { return q.rowId < id; });
        return it != m_questions.end() && it->rowId == rowId ? &*it : nullptr;
    };
    // Paper links in stored order: a question's first, and its first through a paper that exists
    // and is no mock paper (type 4).
    {
        SqliteStatement st = db.prepare(QStringLiteral(
            "select pq.questionId,pq.paperId,ap.type from app_paper_question as pq"
            " left join app_paper as ap on ap.id = pq.paperId order by pq.rowid"));
        sqlite3_stmt *h = st.handle();
        while (st.step()) {
            if (!isInteger(h, 0) || sqlite3_column_type(h, 1) == SQLITE_NULL)
                continue;
            Question *q = find(sqlite3_column_int64(h, 0));
            if (!q)
                continue;
            const qint64 paperId = sqlite3_column_int64(h, 1);
            if (!q->hasPaper) {
                q->hasPaper = true;
                q->firstPaper = paperId;
            }
            if (!q->hasPastPaper && sqlite3_column_type(h, 2) != SQLITE_NULL && sqlite3_column_int64(h, 2) != 4) {
                q->hasPastPaper = true;
                q->firstPastPaper = paperId;
            }
        }
    }
    // Chapter filings in stored order.
    {
        SqliteStatement st = db.prepare(QStringLiteral("select questionId,chapterId from app_topic_question order by rowid"));
        sqlite3_stmt *h = st.handle();
        while (st.step()) {
            if (!isInteger(h, 0) || !isInteger(h, 1))
                continue;
            Question *q = find(sqlite3_column_int64(h, 0));
            if (!q)
                continue;
            const qint64 chapterId = sqlite3_column_int64(h, 1);
            if (!q->hasChapter) {
                q->hasChapter = true;
                q->firstChapter = chapterId;
            }
            Filings &filings = m_filings[chapterId];
            filings.rows.push_back(quint32(q - m_questions.data()));
            filings.questions.push_back(FiledQuestion{q->questionId, q->idPlace, q->type, q->belong, q->hasQuestionId, q->hasType});
        }
    }
    // Each category by sort, then one row per question id (its first), then that by type.
    std::vector<std::pair<qint64, quint32>> byId; // (question id, place in bySort)
    std::vector<char> first;
    for (Category &c : m_categories) {
        std::stable_sort(c.bySort.begin(), c.bySort.end(),
                         [this](quint32 a, quint32 b) { return m_questions[a].sort < m_questions[b].sort; });
        byId.clear();
        for (quint32 place = 0; place < c.bySort.size(); ++place) {
            const Question &q = m_questions[c.bySort[place]];
            if (q.belong != 1 || q.hasPastPaper)
                byId.emplace_back(q.questionId, place);
        }
        std::sort(byId.begin(), byId.end());
        first.assign(c.bySort.size(), 0);
        for (size_t i = 0; i < byId.size(); ++i)
            if (i == 0 || byId[i].first != byId[i - 1].first)
                first[byId[i].second] = 1;
        c.first.reserve(byId.size());
        for (quint32 place = 0; place < c.bySort.size(); ++place)
            if (first[place])
                c.first.push_back(c.bySort[place]);
        c.byQuestionId = c.bySort;
        std::sort(c.byQuestionId.begin(), c.byQuestionId.end(), [this](quint32 a, quint32 b) {
            return m_questions[a].questionId != m_questions[b].questionId ? m_questions[a].questionId < m_questions[b].questionId
                                                                          : a < b;
        });
        c.firstByType = c.first;
        std::stable_sort(c.firstByType.begin(), c.firstByType.end(),
                         [this](quint32 a, quint32 b) { return m_questions[a].type < m_questions[b].type; });
    }
}

void BankSummary::placeIds()
{
    // Question ids mostly rise with the row id: then the stored order is already the order of
    // the ids and no sort is needed.
    std::vector<std::pair<qint64, quint32>> ids;
    ids.reserve(m_questions.size());
    for (quint32 i = 0; i < m_questions.size(); ++i)
        ids.emplace_back(m_questions[i].questionId, i);
    if (!std::is_sorted(ids.begin(), ids.end()))
        std::sort(ids.begin(), ids.end());
    quint32 place = 0;
    for (size_t k = 0; k < ids.size(); ++k) {
        if (k > 0 && ids[k].first != ids[k - 1].first)
            ++place;
        m_questions[ids[k].second].idPlace = place;
    }
    m_distinctIds = ids.empty() ? 0 : place + 1;
}

const std::vector<quint32> *BankSummary::bySort(qint64 categoryId) const
{
    const auto it = m_categories.constFind(categoryId);
    return it == m_categories.cend() ? nullptr : &it->bySort;
}

const std::vector<quint32> *BankSummary::firstPerQuestion(qint64 categoryId) const
{
    const auto it = m_categories.constFind(categoryId);
    return it == m_categories.cend() ? nullptr : &it->first;
}

const std::vector<quint32> *BankSummary::firstPerQuestionByType(qint64 categoryId) const
{
    const auto it = m_categories.constFind(categoryId);
    return it == m_categories.cend() ? nullptr : &it->firstByType;
}

const std::vector<quint32> *BankSummary::byQuestionId(qint64 categoryId) const
{
    const auto it = m_categories.constFind(categoryId);
    return it == m_categories.cend() ? nullptr : &it->byQuestionId;
}

const std::vector<quint32> *BankSummary::filedUnder(qint64 chapterId) const
{
    const auto it = m_filings.constFind(chapterId);
    return it == m_filings.cend() ? nullptr : &it->rows;
}

const std::vector<BankSummary::FiledQuestion> *BankSummary::filedQuestions(qint64 chapterId) const
{
    const auto it = m_filings.constFind(chapterId);
    return it == m_filings.cend() ? nullptr : &it->questions;
}
