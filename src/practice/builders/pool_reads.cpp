#include "practice/builders/pool_reads.h"

#include "progress/snapshot/snapshot_database_service.h"
#include "progress/stores/store_support.h"

#include <QSet>
#include <algorithm>
#include <map>
#include <sqlite3.h>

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
    // The two columns of every answer row, counted per question here: a grouping by the
    // database walks the question index and reaches every row out of order. The questions come
    // in the grouping's order all the same (integers ascending, then texts, then byte strings),
    // and each is spread out again, one entry per answer row, the wrong ones first.
    struct Count
    {
        qint64 com = 0, wrong = 0;
    };
    std::map<qint64, Count> byInteger;
    std::map<QByteArray, Count> byText, byBytes;
    {
        auto st = SnapshotDatabaseService::resultStatement(Json{{"category_id", categoryId}, {"fields", "topic_id,result"}});
        sqlite3_stmt *h = st.handle();
        while (st.step()) {
            Count *c = nullptr;
            switch (sqlite3_column_type(h, 0)) {
            case SQLITE_INTEGER:
                c = &byInteger[sqlite3_column_int64(h, 0)];
                break;
            case SQLITE_TEXT:
                c = &byText[QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(h, 0)), sqlite3_column_bytes(h, 0))];
                break;
            case SQLITE_BLOB: {
                const auto *p = static_cast<const char *>(sqlite3_column_blob(h, 0));
                c = &byBytes[QByteArray(p ? p : "", sqlite3_column_bytes(h, 0))];
                break;
            }
            default:
                continue; // a real number is no question id
            }
            ++c->com;
            const int type = sqlite3_column_type(h, 1);
            if ((type == SQLITE_INTEGER || type == SQLITE_FLOAT) && sqlite3_column_double(h, 1) == 0.0)
                ++c->wrong;
        }
    }
    QList<std::pair<qint64, int>> out;
    const auto spread = [&](qint64 id, const Count &c) {
        for (qint64 i = 0; i < c.com; ++i)
            out.append({id, i < c.wrong ? 0 : 1});
    };
    for (const auto &[id, c] : byInteger)
        spread(id, c);
    for (const auto *texts : {&byText, &byBytes})
        for (const auto &[text, c] : *texts)
            if (auto id = StoreSupport::strictInteger(Json(text.toStdString())))
                spread(*id, c);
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
