#include "practice/builders/pool_reads.h"

#include "progress/snapshot/snapshot_database_service.h"
#include "progress/stores/store_support.h"

#include <QSet>
#include <algorithm>

namespace PoolReads {

QList<PoolRow> categoryPool(SqliteDatabase &bank, qint64 categoryId, const PoolQuery &query)
{
    if (query.limit && *query.limit <= 0)
        return {};
    // Three plain reads joined here: the category's question rows, every paper link (with the
    // paper's type) and every chapter filing, each in the table's own row order (rowid: link
    // and filing tables carry no id column of their own), so that "first" means first stored.
    struct Link { qint64 paperId; std::optional<qint64> paperType; };
    QHash<qint64, QList<Link>> papers;
    {
        SqliteStatement st = bank.prepare(QStringLiteral(
            "select pq.questionId,pq.paperId,ap.type from app_paper_question as pq"
            " left join app_paper as ap on ap.id = pq.paperId order by pq.rowid"));
        while (st.step())
            if (!st.isNull(0) && !st.isNull(1))
                papers[st.int64(0)].append(Link{st.int64(1), st.isNull(2) ? std::nullopt : std::optional<qint64>(st.int64(2))});
    }
    QHash<qint64, qint64> chapters;
    {
        SqliteStatement st = bank.prepare(QStringLiteral("select questionId,chapterId from app_topic_question order by rowid"));
        while (st.step())
            if (!st.isNull(0) && !st.isNull(1) && !chapters.contains(st.int64(0)))
                chapters.insert(st.int64(0), st.int64(1));
    }
    BankSql sql("select id,questionId,type,level,belong,com,success,sort from app_question where parentId = 0 and categoryId = ");
    sql << categoryId << " and status = 1 and belong in (";
    sql.ids(query.belongs) << ")";
    SqliteStatement st = sql.prepare(bank);
    struct Sorted { qint64 sort; PoolRow row; };
    QList<Sorted> rows;
    while (st.step()) {
        PoolRow r;
        r.dataId = st.int64(0);
        r.questionId = st.int64(1);
        r.type = int(st.int64(2));
        if (!st.isNull(3))
            r.level = int(st.int64(3));
        r.belong = int(st.int64(4));
        r.com = st.isNull(5) ? 0 : st.int64(5);
        r.success = st.isNull(6) ? 0 : st.int64(6);
        // A past-paper question counts only through a paper that exists and is no mock paper
        // (type 4); any other question takes its first paper link, if it has one.
        for (const Link &l : papers.value(r.dataId))
            if (r.belong != 1 || (l.paperType && *l.paperType != 4)) {
                r.paperId = l.paperId;
                break;
            }
        if (r.belong == 1 && !r.paperId)
            continue;
        if (auto it = chapters.constFind(r.dataId); it != chapters.cend())
            r.chapterId = *it;
        rows.append(Sorted{st.isNull(7) ? 0 : st.int64(7), r});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Sorted &a, const Sorted &b) { return a.sort < b.sort; });
    QList<PoolRow> out;
    QSet<qint64> seen;
    for (const Sorted &s : rows) {
        if (query.limit && out.size() >= *query.limit)
            break;
        if (seen.contains(s.row.questionId))
            continue;
        seen.insert(s.row.questionId);
        out.append(s.row);
    }
    if (query.byType)
        std::stable_sort(out.begin(), out.end(), [](const PoolRow &a, const PoolRow &b) { return a.type < b.type; });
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
    const Reply reply = SnapshotDatabaseService::getResultWithCategoryId(
        Json{{"category_id", categoryId}, {"is_history", 1}, {"paper_type", practiceType}, {"fields", "topic_id"},
             {"group_by", "topic_id"}});
    QList<qint64> out;
    if (const Json *rows = StoreSupport::rowsOf(reply))
        for (const Json &row : *rows)
            if (auto id = StoreSupport::optInt(row, "topic_id"))
                out.append(*id);
    co_return out;
}

QCoro::Task<QList<std::pair<qint64, int>>> answerResults(qint64 categoryId)
{
    // Counted per question by the database, then spread out again: one entry per answer row.
    const Reply reply = SnapshotDatabaseService::getResultWithCategoryId(
        Json{{"category_id", categoryId},
             {"fields", "topic_id,count(1) as com,SUM(CASE WHEN result = 0 THEN 1 ELSE 0 END) as wrong"},
             {"group_by", "topic_id"}});
    QList<std::pair<qint64, int>> out;
    if (const Json *rows = StoreSupport::rowsOf(reply))
        for (const Json &row : *rows) {
            const auto id = StoreSupport::optInt(row, "topic_id");
            if (!id)
                continue;
            const qint64 com = StoreSupport::intOr(row, "com", 0);
            const qint64 wrong = std::min(com, StoreSupport::intOr(row, "wrong", 0));
            for (qint64 i = 0; i < com; ++i)
                out.append({*id, i < wrong ? 0 : 1});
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
