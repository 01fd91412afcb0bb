/*
 * Favourites are written as change records and read back from the snapshot, while questions per
 * chapter or paper come from the question bank. Both writes end in submitCollectRecord, so a
 * refused record reaches the caller as an exception. The four bank reads follow one path: take the
 * bank handle, fetch the favourite ids through getCollectIdsByCategoryId, put them into an IN list
 * and run one statement on the bank. The id list is all that passes between the two databases, and
 * nothing is kept from one call to the next.
 */
#include "progress/stores/collect_database.h"

#include "bank/query/bank_sql.h"
#include "progress/snapshot/snapshot_database_provider.h"
#include "progress/snapshot/snapshot_database_service.h"
#include "progress/stores/record_sink.h"
#include "progress/stores/store_support.h"

#include <QSet>
#include <sqlite3.h>

using namespace StoreSupport;

namespace {

// Applies one record to the snapshot and queues it; a record the snapshot refuses is not queued.
void submitCollectRecord(const char *type, const Json &properties)
{
    if (!RecordSink::current().addRecord(properties, QString::fromLatin1(type)))
        throw SqliteError(SQLITE_ERROR, std::string("the ") + type + " record could not be applied");
}

// Expects the id in column 0. The joins repeat a question for each link row it has, so repeats are
// dropped here while the order of first appearance stays: rows 7, 3, null, 7 give 7, 3.
QList<qint64> distinctIds(SqliteDatabase &db, const BankSql &sql)
{
    QList<qint64> out;
    QSet<qint64> seen;
    auto st = sql.prepare(db);
    while (st.step()) {
        if (st.isNull(0))
            continue;
        const qint64 id = st.int64(0);
        if (!seen.contains(id)) {
            seen.insert(id);
            out.append(id);
        }
    }
    return out;
}

} // namespace

QCoro::Task<void> CollectDatabase::insert(Json question)
{
    // Anything that is not an object becomes an empty one, so the record then carries only a null
    // question_id.
    Json properties = question.is_object() ? question : Json::object();
    // The id must be copied before the key is erased. {"id": 12, "paper_type": 3} becomes
    // {"paper_type": 3, "question_id": 12}; without an id the new key holds null.
    Json id = properties.contains("id") ? properties["id"] : Json();
    properties.erase("id");
    properties["question_id"] = id;
    submitCollectRecord("add_collect", properties);
    co_return;
}

QCoro::Task<void> CollectDatabase::deleteWithId(qint64 questionId)
{
    const Json properties{{"question_id", questionId}};
    submitCollectRecord("del_collect", properties);
    co_return;
}

QCoro::Task<QList<qint64>> CollectDatabase::getCollectIdsByCategoryId(qint64 categoryId)
{
    QList<qint64> ids;
    const Reply reply = SnapshotDatabaseService::getCollectQuestionIds(categoryId);
    // When rowsOf yields nothing the list stays empty, so the caller sees the same result as for a
    // category without favourites. One unreadable row is logged and costs only itself.
    if (const Json *rows = rowsOf(reply)) {
        for (const Json &row : *rows) {
            if (auto id = optInt(row, "question_id"))
                ids.append(*id);
            else
                logSkipped("favourite", RowError("question_id is not an integer"), row);
        }
    }
    co_return ids;
}

QCoro::Task<int> CollectDatabase::getCollectTotalByCategoryId(qint64 categoryId)
{
    // Counts the rows as they come, without the integer check of getCollectIdsByCategoryId: five
    // rows, one with an unreadable question_id, give 5 here and four ids there.
    const Reply reply = SnapshotDatabaseService::getCollectQuestionIds(categoryId);
    const Json *rows = rowsOf(reply);
    co_return rows ? int(rows->size()) : 0;
}

// The four reads below take the bank first (no bank is a failure even without favourites) and
// keep the handle across the favourites' read: when the bank was switched or replaced
// meanwhile, *db throws the handle's error; statements are prepared only after the last await.
QCoro::Task<QList<qint64>> CollectDatabase::getCollectByPaperId(qint64 categoryId, qint64 paperId)
{
    BankHandle db = co_await bank();
    const QList<qint64> ids = co_await getCollectIdsByCategoryId(categoryId);
    if (ids.isEmpty())
        co_return QList<qint64>();
    // Favourites match on q.questionId, but the link table joins on q.id; the two keys are not
    // interchangeable. The condition on pq.paperId drops the rows for which the left join found no
    // link.
    BankSql sql("select q.questionId as id from app_question as q left join app_paper_question as pq on pq.questionId = q.id"
                " left join app_paper as p on p.id = pq.paperId where q.questionId in (");
    sql.ids(ids) << ") and pq.paperId = " << paperId << " and q.parentId = 0";
    sql.questionsOnly("q");
    co_return distinctIds(*db, sql);
}

QCoro::Task<QList<qint64>> CollectDatabase::getCollectQuestionIdsWithChapterIds(qint64 categoryId, QList<qint64> chapterIds)
{
    BankHandle db = co_await bank();
    if (chapterIds.isEmpty())
        co_return QList<qint64>();
    const QList<qint64> ids = co_await getCollectIdsByCategoryId(categoryId);
    if (ids.isEmpty())
        co_return QList<qint64>();
    // A question linked to two of the given chapters comes back twice from this join and is
    // reduced to one by distinctIds.
    BankSql sql("select q.questionId as id from app_question as q left join app_topic_question as tq on tq.questionId = q.id"
                " where q.questionId in (");
    sql.ids(ids) << ") and tq.chapterId in(";
    sql.ids(chapterIds) << ") and q.parentId = 0";
    sql.questionsOnly("q");
    co_return distinctIds(*db, sql);
}

QCoro::Task<QList<CollectPaperTotal>> CollectDatabase::getTotalCollectGroupByPaper(qint64 categoryId)
{
    BankHandle db = co_await bank();
    QList<CollectPaperTotal> out;
    const QList<qint64> ids = co_await getCollectIdsByCategoryId(categoryId);
    if (ids.isEmpty())
        co_return out;
    // Grouping by name merges papers that share one: if two such papers hold favourites {1, 2} and
    // {2, 3}, a single entry with total 3 results, and its id is that of either paper.
    BankSql sql("select count(DISTINCT q.questionId) as total,p.name as name,p.id as id from app_question as q"
                " left join app_paper_question as pq on pq.questionId = q.id left join app_paper as p on p.id = pq.paperId"
                " where q.questionId in (");
    sql.ids(ids) << ") and pq.paperId is not null and p.type = 3 and q.parentId = 0";
    sql.questionsOnly("q") << " group by p.name";
    auto st = sql.prepare(*db);
    while (st.step()) {
        CollectPaperTotal t;
        t.total = st.int64(0);
        t.name = st.isNull(1) ? QString() : st.text(1);
        t.id = st.int64(2);
        out.append(t);
    }
    co_return out;
}

QCoro::Task<QMap<qint64, qint64>> CollectDatabase::getTotalCollectQuestionByChapterIds(qint64 categoryId,
                                                                                       QList<qint64> chapterIds)
{
    BankHandle db = co_await bank();
    QMap<qint64, qint64> out;
    if (chapterIds.isEmpty())
        co_return out;
    const QList<qint64> ids = co_await getCollectIdsByCategoryId(categoryId);
    if (ids.isEmpty())
        co_return out;
    // A question linked to two of the chapters counts in both, so the sum over the map can exceed
    // the number of favourites. A chapter without favourites gets no entry rather than a zero.
    BankSql sql("select count(DISTINCT tq.questionId) as com,tq.chapterId as chapter_id from app_question as q"
                " left join app_topic_question as tq on tq.questionId = q.id where q.questionId in (");
    sql.ids(ids) << ") and tq.chapterId in (";
    sql.ids(chapterIds) << ") and q.parentId = 0";
    sql.questionsOnly("q") << " group by tq.chapterId";
    auto st = sql.prepare(*db);
    while (st.step())
        if (!st.isNull(1))
            out.insert(st.int64(1), st.int64(0));
    co_return out;
}
