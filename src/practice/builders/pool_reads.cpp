#include "practice/builders/pool_reads.h"

#include "progress/snapshot/snapshot_database_service.h"
#include "progress/stores/store_support.h"

#include <QSet>
#include <algorithm>
#include <map>
#include <vector>
#include <sqlite3.h>

namespace PoolReads {

QList<PoolRow> categoryPool(SqliteDatabase &bank, qint64 categoryId, const PoolQuery &query)
{
    if (query.limit && *query.limit <= 0)
        return {};
    // Three plain reads joined here: the category's question rows, every paper link (with the
    // paper's type) and every chapter filing, each in the table's own row order (rowid: link
    // and filing tables carry no id column of their own), so that "first" means first stored.
    // Of a question's paper links only two matter: its first, and its first through a paper
    // that exists and is no mock paper (type 4).
    struct Links
    {
        std::optional<qint64> first, firstPast;
    };
    QHash<qint64, Links> papers;
    {
        SqliteStatement st = bank.prepare(QStringLiteral(
            "select pq.questionId,pq.paperId,ap.type from app_paper_question as pq"
            " left join app_paper as ap on ap.id = pq.paperId order by pq.rowid"));
        sqlite3_stmt *h = st.handle();
        while (st.step()) {
            if (sqlite3_column_type(h, 0) == SQLITE_NULL || sqlite3_column_type(h, 1) == SQLITE_NULL)
                continue;
            Links &l = papers[sqlite3_column_int64(h, 0)];
            const qint64 paperId = sqlite3_column_int64(h, 1);
            if (!l.first)
                l.first = paperId;
            if (!l.firstPast && sqlite3_column_type(h, 2) != SQLITE_NULL && sqlite3_column_int64(h, 2) != 4)
                l.firstPast = paperId;
        }
    }
    QHash<qint64, qint64> chapters;
    {
        SqliteStatement st = bank.prepare(QStringLiteral("select questionId,chapterId from app_topic_question order by rowid"));
        sqlite3_stmt *h = st.handle();
        while (st.step()) {
            if (sqlite3_column_type(h, 0) == SQLITE_NULL || sqlite3_column_type(h, 1) == SQLITE_NULL)
                continue;
            const qint64 questionRow = sqlite3_column_int64(h, 0);
            if (!chapters.contains(questionRow))
                chapters.insert(questionRow, sqlite3_column_int64(h, 1));
        }
    }
    // In row order: the category's rows are then read from the table in stored order (a
    // category index gives them so, without a sort), and rows of one sort value keep that order.
    BankSql sql("select id,questionId,type,level,belong,com,success,sort from app_question where parentId = 0 and categoryId = ");
    sql << categoryId << " and status = 1";
    sql.questionsOnly() << " and belong in (";
    sql.ids(query.belongs) << ") order by rowid";
    SqliteStatement st = sql.prepare(bank);
    sqlite3_stmt *h = st.handle();
    const auto intOr = [h](int column, qint64 none) {
        return sqlite3_column_type(h, column) == SQLITE_NULL ? none : sqlite3_column_int64(h, column);
    };
    QList<PoolRow> rows;
    std::vector<std::pair<qint64, qsizetype>> bySort; // (sort, row), ordered stably by sort
    while (st.step()) {
        PoolRow r;
        r.dataId = sqlite3_column_int64(h, 0);
        r.questionId = sqlite3_column_int64(h, 1);
        r.type = int(sqlite3_column_int64(h, 2));
        if (sqlite3_column_type(h, 3) != SQLITE_NULL)
            r.level = int(sqlite3_column_int64(h, 3));
        r.belong = int(sqlite3_column_int64(h, 4));
        r.com = intOr(5, 0);
        r.success = intOr(6, 0);
        // A past-paper question counts only through a paper that exists and is no mock paper;
        // any other question takes its first paper link, if it has one.
        if (auto it = papers.constFind(r.dataId); it != papers.cend())
            r.paperId = r.belong == 1 ? it->firstPast : it->first;
        if (r.belong == 1 && !r.paperId)
            continue;
        if (auto it = chapters.constFind(r.dataId); it != chapters.cend())
            r.chapterId = *it;
        bySort.emplace_back(intOr(7, 0), rows.size());
        rows.append(r);
    }
    const auto firstLess = [](const auto &a, const auto &b) { return a.first < b.first; };
    std::stable_sort(bySort.begin(), bySort.end(), firstLess);
    // One row per question id (its first by sort), the first `limit` of them.
    std::vector<std::pair<int, qsizetype>> picked; // (type, row)
    picked.reserve(bySort.size());
    QSet<qint64> seen;
    seen.reserve(rows.size());
    for (const auto &[sort, index] : bySort) {
        if (query.limit && qsizetype(picked.size()) >= *query.limit)
            break;
        const qint64 questionId = rows[index].questionId;
        if (seen.contains(questionId))
            continue;
        seen.insert(questionId);
        picked.emplace_back(rows[index].type, index);
    }
    if (query.byType)
        std::stable_sort(picked.begin(), picked.end(), firstLess);
    QList<PoolRow> out;
    out.reserve(qsizetype(picked.size()));
    for (const auto &[type, index] : picked)
        out.append(rows[index]);
    return out;
}

QList<PoolRow> firstByType(QList<PoolRow> pool, qint64 n)
{
    if (pool.size() > n)
        pool.resize(std::max<qint64>(0, n));
    std::stable_sort(pool.begin(), pool.end(), [](const PoolRow &a, const PoolRow &b) { return a.type < b.type; });
    return pool;
}

QCoro::Task<QList<qint64>> historyTopicIds(qint64 categoryId, int practiceType)
{
    // Straight from the statement: one row per question, read as the row map would read it.
    auto st = SnapshotDatabaseService::resultStatement(Json{{"category_id", categoryId},
                                                            {"is_history", 1},
                                                            {"paper_type", practiceType},
                                                            {"fields", "topic_id"},
                                                            {"group_by", "topic_id"}});
    const StoreSupport::StatementRow row(st);
    QList<qint64> out;
    while (st.step())
        if (auto id = row.optInt(0))
            out.append(*id);
    co_return out;
}

QCoro::Task<QList<AnswerCount>> answerCounts(qint64 categoryId)
{
    // Counted by the database, grouped in the order of the question index (which carries the
    // columns read): integers ascending, then texts, then byte strings. A real number is no
    // question id, and a text counts as the integer it spells, if it spells one.
    auto st = SnapshotDatabaseService::resultStatement(
        Json{{"category_id", categoryId},
             {"fields", "topic_id,count(1) as com,SUM(CASE WHEN result = 0 THEN 1 ELSE 0 END) as wrong"},
             {"group_by", "topic_id"}});
    sqlite3_stmt *h = st.handle();
    QList<AnswerCount> out;
    // One call per column: each call on the shared connection takes its lock, the value
    // accessors take none.
    while (st.step()) {
        sqlite3_value *topic = sqlite3_column_value(h, 0);
        std::optional<qint64> id;
        switch (sqlite3_value_type(topic)) {
        case SQLITE_INTEGER:
            id = sqlite3_value_int64(topic);
            break;
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
            const auto *p = static_cast<const char *>(sqlite3_value_blob(topic));
            id = StoreSupport::strictInteger(Json(std::string(p ? p : "", size_t(sqlite3_value_bytes(topic)))));
            break;
        }
        default:
            break;
        }
        if (id)
            out.append(AnswerCount{*id, sqlite3_value_int64(sqlite3_column_value(h, 1)),
                                   sqlite3_value_int64(sqlite3_column_value(h, 2))});
    }
    co_return out;
}

QCoro::Task<QMap<qint64, qint64>> pastPaperAnswered(QList<qint64> paperIds)
{
    QMap<qint64, qint64> out;
    if (paperIds.isEmpty())
        co_return out;
    const Reply reply = SnapshotDatabaseService::getResultWithCategoryId(
        Json{{"paper_ids", json::s(StoreSupport::joinIds(paperIds))}, {"parent_id", 0}, {"is_history", 1},
             {"paper_type", 3}, {"fields", "paper_id,count(1) as com"}, {"group_by", "paper_id"}});
    if (const Json *rows = StoreSupport::rowsOf(reply))
        for (const Json &row : *rows)
            if (auto id = StoreSupport::optInt(row, "paper_id"))
                out.insert(*id, StoreSupport::intOr(row, "com", 0));
    co_return out;
}

} // namespace PoolReads
