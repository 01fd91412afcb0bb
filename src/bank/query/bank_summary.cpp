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

// An integer column's value, 0 for NULL (as the statements that once served these reads read it).
qint64 intOr(sqlite3_value *v) { return sqlite3_value_type(v) == SQLITE_NULL ? 0 : sqlite3_value_int64(v); }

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
    std::optional<BankStamp> stamp;
    try {
        stamp = stampOf(db);
    } catch (const SqliteError &) {
        // A file that cannot be read: its first use reports it.
    }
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
    SqliteDatabase db;
    try {
        db = QuestionQueries::openBank(QString::fromUtf8(job->start.file));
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
        if (job->hook)
            job->hook("read");
    } catch (const std::exception &) {
        // Stopped, or the file cannot be read: of() reads in place and reports what fails.
        summary.reset();
    }
    {
        std::lock_guard<std::mutex> g(job->lock);
        job->summary = std::move(summary);
        job->done = true;
        job->finished.notify_all();
    }
    // Closed once the summary is handed over (its mapping of the file takes a while to undo);
    // the end of the read ahead waits for it.
    db.close();
}

void BankSummary::read(SqliteDatabase &db)
{
    // The questions, in stored order (the row id is the table's key, so the list is ordered by
    // it). Each column is read through its value, one call a column.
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
        // A category's rows in stored order; rows of one category mostly follow each other, so
        // its list is looked up again only where the category changes.
        Category *category = nullptr;
        qint64 categoryId = 0;
        while (st.step()) {
            Question q;
            q.rowId = sqlite3_value_int64(sqlite3_column_value(h, 0));
            sqlite3_value *v = sqlite3_column_value(h, 1);
            q.hasQuestionId = sqlite3_value_type(v) != SQLITE_NULL;
            q.questionId = q.hasQuestionId ? sqlite3_value_int64(v) : 0;
            v = sqlite3_column_value(h, 3);
            q.hasType = sqlite3_value_type(v) != SQLITE_NULL;
            q.type = q.hasType ? int(sqlite3_value_int64(v)) : 0;
            v = sqlite3_column_value(h, 4);
            q.hasLevel = sqlite3_value_type(v) != SQLITE_NULL;
            q.level = q.hasLevel ? int(sqlite3_value_int64(v)) : 0;
            q.belong = qint8(sqlite3_value_int64(sqlite3_column_value(h, 5)));
            q.com = intOr(sqlite3_column_value(h, 6));
            q.success = intOr(sqlite3_column_value(h, 7));
            q.sort = intOr(sqlite3_column_value(h, 8));
            v = sqlite3_column_value(h, 2);
            if (sqlite3_value_type(v) == SQLITE_INTEGER) {
                const qint64 id = sqlite3_value_int64(v);
                if (!category || id != categoryId) {
                    category = &m_categories[id];
                    categoryId = id;
                }
                category->bySort.push_back(quint32(m_questions.size()));
            }
            m_questions.push_back(q);
        }
    }
    placeIds();
    // A row by its id: through a table of places when the ids are dense enough (as a bank's
    // are), else by a binary search.
    std::vector<quint32> placeOfRow; // id - firstRow -> place + 1, 0 for none
    const qint64 firstRow = m_questions.empty() ? 0 : m_questions.front().rowId;
    const qint64 lastRow = m_questions.empty() ? 0 : m_questions.back().rowId;
    if (!m_questions.empty() && quint64(lastRow) - quint64(firstRow) <= 4 * quint64(m_questions.size()) + 4096) {
        placeOfRow.assign(size_t(quint64(lastRow) - quint64(firstRow)) + 1, 0);
        for (quint32 i = 0; i < m_questions.size(); ++i)
            placeOfRow[size_t(quint64(m_questions[i].rowId) - quint64(firstRow))] = i + 1;
    }
    const auto find = [&](qint64 rowId) -> Question * {
        if (!placeOfRow.empty()) {
            if (rowId < firstRow || rowId > lastRow)
                return nullptr;
            const quint32 place = placeOfRow[size_t(quint64(rowId) - quint64(firstRow))];
            return place ? &m_questions[place - 1] : nullptr;
        }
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
            sqlite3_value *question = sqlite3_column_value(h, 0), *paper = sqlite3_column_value(h, 1);
            if (sqlite3_value_type(question) != SQLITE_INTEGER || sqlite3_value_type(paper) == SQLITE_NULL)
                continue;
            Question *q = find(sqlite3_value_int64(question));
            if (!q)
                continue;
            const qint64 paperId = sqlite3_value_int64(paper);
            if (!q->hasPaper) {
                q->hasPaper = true;
                q->firstPaper = paperId;
            }
            if (!q->hasPastPaper) {
                sqlite3_value *type = sqlite3_column_value(h, 2);
                if (sqlite3_value_type(type) != SQLITE_NULL && sqlite3_value_int64(type) != 4) {
                    q->hasPastPaper = true;
                    q->firstPastPaper = paperId;
                }
            }
        }
    }
    // Files each question under its chapter, in the order given: (chapter, question).
    const auto groupFilings = [this](const std::vector<std::pair<qint64, quint32>> &filed) {
        const auto add = [this](Filings &f, quint32 i) {
            const Question &q = m_questions[i];
            f.rows.push_back(i);
            f.questions.push_back(FiledQuestion{q.questionId, q.idPlace, q.type, q.belong, q.hasQuestionId, q.hasType});
        };
        if (filed.empty())
            return;
        qint64 low = filed.front().first, high = low;
        for (const auto &[chapter, i] : filed) {
            low = std::min(low, chapter);
            high = std::max(high, chapter);
        }
        // Chapter ids close together (as a bank's are): each chapter's lists made at their size, in
        // a table by chapter id; else looked up by id for each filing.
        const quint64 span = quint64(high) - quint64(low);
        if (span > 4 * quint64(filed.size()) + 4096) {
            for (const auto &[chapter, i] : filed)
                add(m_filings[chapter], i);
            return;
        }
        std::vector<quint32> slot(size_t(span) + 1, 0); // filings of a chapter, then its group + 1
        for (const auto &[chapter, i] : filed)
            ++slot[size_t(quint64(chapter) - quint64(low))];
        std::vector<Filings> groups;
        for (quint32 &n : slot) {
            if (!n)
                continue;
            Filings &f = groups.emplace_back();
            f.rows.reserve(n);
            f.questions.reserve(n);
            n = quint32(groups.size());
        }
        for (const auto &[chapter, i] : filed)
            add(groups[slot[size_t(quint64(chapter) - quint64(low))] - 1], i);
        m_filings.reserve(qsizetype(groups.size()));
        for (size_t k = 0; k < slot.size(); ++k)
            if (slot[k])
                m_filings.insert(qint64(quint64(low) + k), std::move(groups[slot[k] - 1]));
    };
    // Chapter filings in stored order.
    {
        SqliteStatement st = db.prepare(QStringLiteral("select questionId,chapterId from app_topic_question order by rowid"));
        sqlite3_stmt *h = st.handle();
        std::vector<std::pair<qint64, quint32>> filed; // (chapter, question)
        filed.reserve(m_questions.size());
        while (st.step()) {
            sqlite3_value *question = sqlite3_column_value(h, 0), *chapter = sqlite3_column_value(h, 1);
            if (sqlite3_value_type(question) != SQLITE_INTEGER || sqlite3_value_type(chapter) != SQLITE_INTEGER)
                continue;
            Question *q = find(sqlite3_value_int64(question));
            if (!q)
                continue;
            const qint64 chapterId = sqlite3_value_int64(chapter);
            if (!q->hasChapter) {
                q->hasChapter = true;
                q->firstChapter = chapterId;
            }
            filed.emplace_back(chapterId, quint32(q - m_questions.data()));
        }
        groupFilings(filed);
    }
    // Each category by sort, then one row per question id (its first), then that by type. The
    // lists start in stored order, which is often the order wanted already.
    std::vector<char> seen(m_distinctIds, 0); // by question id place; cleared after each category
    std::vector<quint32> scratch;
    for (Category &c : m_categories) {
        c.byQuestionId = c.bySort;
        const auto byId = [this](quint32 a, quint32 b) {
            return m_questions[a].questionId != m_questions[b].questionId ? m_questions[a].questionId < m_questions[b].questionId
                                                                          : a < b;
        };
        if (!std::is_sorted(c.byQuestionId.begin(), c.byQuestionId.end(), byId))
            std::sort(c.byQuestionId.begin(), c.byQuestionId.end(), byId);
        const auto bySort = [this](quint32 a, quint32 b) { return m_questions[a].sort < m_questions[b].sort; };
        if (!std::is_sorted(c.bySort.begin(), c.bySort.end(), bySort))
            std::stable_sort(c.bySort.begin(), c.bySort.end(), bySort);
        scratch.clear();
        for (quint32 i : c.bySort) {
            const Question &q = m_questions[i];
            if ((q.belong != 1 || q.hasPastPaper) && !seen[q.idPlace]) {
                seen[q.idPlace] = 1;
                scratch.push_back(i);
            }
        }
        for (quint32 i : scratch)
            seen[m_questions[i].idPlace] = 0;
        c.first.assign(scratch.begin(), scratch.end());
        c.firstByType = byType(c.first);
    }
}

std::vector<quint32> BankSummary::byType(const std::vector<quint32> &rows) const
{
    // A stable counting sort when the types span a small range (as a bank's do).
    if (rows.empty())
        return {};
    int low = m_questions[rows.front()].type, high = low;
    for (quint32 i : rows) {
        low = std::min(low, m_questions[i].type);
        high = std::max(high, m_questions[i].type);
    }
    if (qint64(high) - qint64(low) >= 4096) {
        std::vector<quint32> sorted = rows;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [this](quint32 a, quint32 b) { return m_questions[a].type < m_questions[b].type; });
        return sorted;
    }
    std::vector<quint32> start(size_t(high - low) + 2, 0);
    for (quint32 i : rows)
        ++start[size_t(m_questions[i].type - low) + 1];
    for (size_t t = 1; t < start.size(); ++t)
        start[t] += start[t - 1];
    std::vector<quint32> sorted(rows.size());
    for (quint32 i : rows)
        sorted[start[size_t(m_questions[i].type - low)]++] = i;
    return sorted;
}

void BankSummary::placeIds()
{
    // Question ids mostly rise with the row id: then the stored order is already the order of
    // the ids and no sort is needed.
    const bool rising = std::is_sorted(m_questions.begin(), m_questions.end(),
                                       [](const Question &a, const Question &b) { return a.questionId < b.questionId; });
    if (rising) {
        quint32 place = 0;
        for (size_t k = 0; k < m_questions.size(); ++k) {
            if (k > 0 && m_questions[k].questionId != m_questions[k - 1].questionId)
                ++place;
            m_questions[k].idPlace = place;
        }
        m_distinctIds = m_questions.empty() ? 0 : place + 1;
        return;
    }
    std::vector<std::pair<qint64, quint32>> ids;
    ids.reserve(m_questions.size());
    for (quint32 i = 0; i < m_questions.size(); ++i)
        ids.emplace_back(m_questions[i].questionId, i);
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
