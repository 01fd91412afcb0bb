#include "practice/builders/pool_reads.h"

#include "progress/snapshot/snapshot_database_provider.h"
#include "progress/snapshot/snapshot_database_service.h"
#include "progress/stores/store_support.h"

#include <QSet>
#include <algorithm>
#include <vector>
#include <sqlite3.h>

namespace PoolReads {

std::optional<qint64> paperOf(const BankSummary::Question &q)
{
    if (q.belong == 1 ? !q.hasPastPaper : !q.hasPaper)
        return std::nullopt;
    return q.belong == 1 ? q.firstPastPaper : q.firstPaper;
}

PoolRow rowOf(const BankSummary::Question &q)
{
    PoolRow r;
    r.questionId = q.questionId;
    r.dataId = q.rowId;
    r.type = q.type;
    if (q.hasLevel)
        r.level = q.level;
    r.belong = q.belong;
    r.com = q.com;
    r.success = q.success;
    r.paperId = paperOf(q);
    if (q.hasChapter)
        r.chapterId = q.firstChapter;
    return r;
}

PoolPlaces categoryPlaces(SqliteDatabase &bank, qint64 categoryId, const PoolQuery &query)
{
    PoolPlaces pool{BankSummary::of(bank), {}};
    if (query.limit && *query.limit <= 0)
        return pool;
    const std::vector<BankSummary::Question> &questions = pool.summary->questions();
    bool admitted[3] = {false, false, false};
    for (int belong : query.belongs)
        if (belong >= 0 && belong <= 2)
            admitted[belong] = true;
    // The bank's order is by sort, rows of one sort value as stored; one row per question id
    // (its first), a past-paper question only through a paper that exists and is no mock paper.
    const bool everyBelong = admitted[0] && admitted[1] && admitted[2];
    QList<quint32> &picked = pool.places;
    if (everyBelong && !query.limit) {
        const auto *rows = query.byType ? pool.summary->firstPerQuestionByType(categoryId)
                                        : pool.summary->firstPerQuestion(categoryId);
        if (rows)
            picked = QList<quint32>(rows->cbegin(), rows->cend());
        return pool;
    }
    const auto *rows = everyBelong ? pool.summary->firstPerQuestion(categoryId) : pool.summary->bySort(categoryId);
    if (!rows)
        return pool;
    QSet<qint64> seen;
    for (quint32 index : *rows) {
        if (query.limit && picked.size() >= *query.limit)
            break;
        const BankSummary::Question &q = questions[index];
        if (!admitted[q.belong] || (q.belong == 1 && !q.hasPastPaper))
            continue;
        if (!everyBelong) {
            if (seen.contains(q.questionId))
                continue;
            seen.insert(q.questionId);
        }
        picked.append(index);
    }
    if (query.byType)
        std::stable_sort(picked.begin(), picked.end(),
                         [&](quint32 a, quint32 b) { return questions[a].type < questions[b].type; });
    return pool;
}

QList<PoolRow> categoryPool(SqliteDatabase &bank, qint64 categoryId, const PoolQuery &query)
{
    const PoolPlaces pool = categoryPlaces(bank, categoryId, query);
    QList<PoolRow> out;
    out.reserve(pool.size());
    for (qsizetype i = 0; i < pool.size(); ++i)
        out.append(rowOf(pool.at(i)));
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
    sqlite3_stmt *h = st.handle();
    QList<qint64> out;
    // An integer is read from the column's value (the value accessors take no lock); any other
    // value as the row map reads it.
    while (st.step()) {
        sqlite3_value *topic = sqlite3_column_value(h, 0);
        if (sqlite3_value_type(topic) == SQLITE_INTEGER)
            out.append(sqlite3_value_int64(topic));
        else if (auto id = row.optInt(0))
            out.append(*id);
    }
    co_return out;
}

QList<qint64> historyTopicIdsAmong(qint64 categoryId, int practiceType, const QList<qint64> &topicIds)
{
    QList<qint64> out;
    if (topicIds.isEmpty())
        return out;
    // The rows historyTopicIds reads, sought by question through the question index (which
    // carries the category and the filtered columns) and grouped in its order.
    std::string list;
    list.reserve(size_t(topicIds.size()) * 9 + 2);
    list += '[';
    for (qsizetype i = 0; i < topicIds.size(); ++i) {
        if (i)
            list += ',';
        list += std::to_string(topicIds[i]);
    }
    list += ']';
    SqliteStatement st = SnapshotDatabaseProvider::db().database().prepare(QStringLiteral(
        "SELECT topic_id FROM app_user_result WHERE deleted_at IS NULL AND +category_id = ? AND is_history = 1"
        " AND paper_type = ? AND topic_id IN (SELECT value FROM json_each(?)) GROUP BY topic_id"));
    st.bind(1, std::int64_t(categoryId)).bind(2, practiceType);
    sqlite3_bind_text(st.handle(), 3, list.data(), int(list.size()), SQLITE_TRANSIENT);
    const StoreSupport::StatementRow row(st);
    out.reserve(std::min<qsizetype>(topicIds.size(), 1024));
    while (st.step())
        if (auto id = row.optInt(0))
            out.append(*id);
    return out;
}

QCoro::Task<QList<AnswerCount>> answerCounts(qint64 categoryId, qsizetype expected)
{
    // One row per answered question, in the order of its id: integers ascending, then texts,
    // then byte strings. A real number is no question id, and a text counts as the integer it
    // spells, if it spells one. The file keeps the counts per question up to date with its
    // answers (SnapshotSchema::kAnswerCountTable); without them (or for every category at once,
    // -1) the answers are counted here, grouped in the order of the question index.
    auto &provider = SnapshotDatabaseProvider::db();
    SqliteDatabase &db = provider.database();
    const bool kept = categoryId != -1 && provider.keepsAnswerCounts();
    auto st = kept ? db.prepare(QStringLiteral("SELECT topic_id, com, wrong FROM local_answer_counts"
                                              " WHERE category_id = ? ORDER BY topic_id"))
                  : SnapshotDatabaseService::resultStatement(
                        Json{{"category_id", categoryId},
                             {"fields", "topic_id,count(1) as com,SUM(CASE WHEN result = 0 THEN 1 ELSE 0 END) as wrong"},
                             {"group_by", "topic_id"}});
    if (kept)
        st.bind(1, std::int64_t(categoryId));
    sqlite3_stmt *h = st.handle();
    QList<AnswerCount> out;
    out.reserve(std::max<qsizetype>(0, expected));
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
