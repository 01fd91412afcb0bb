/*
 * Lists and counts wrongly answered questions from the snapshot's result rows, using the bank only
 * for paper names and for filing entries that name no chapter or paper. Full entries are read from
 * a statement through ErrorQuestionData, while id lists and counts ask getResultWithCategoryId for
 * chosen fields and walk the JSON rows. Each filter carries parent_id 0, so the parts of a
 * compound question are not counted beside it. getErrorFilings builds on getWithCategoryId; the
 * other reads stand alone, and none of them writes.
 */
#include "progress/stores/error_question_database.h"

#include "bank/query/question_queries.h"
#include "progress/snapshot/snapshot_database_service.h"
#include "progress/stores/store_support.h"

#include <QHash>
#include <QSet>

using namespace StoreSupport;

namespace {
// A missing key and a null both pass. fromMap calls this before optInt, so a malformed id raises
// an error there instead of reading as no id.
void requireIntOrNone(const Json &row, const char *key)
{
    const Json *v = json::find(row, key);
    if (v && !v->is_null() && !strictInteger(*v))
        throw RowError(std::string(key) + " is not an integer");
}
} // namespace

// "This week" is the week of this year: stamps are compared by year and week number.
const QString ErrorQuestionDatabase::kTotalFields = QStringLiteral(
    "count(DISTINCT topic_id) as com,"
    "COUNT(DISTINCT CASE WHEN is_error = 1 THEN topic_id END) AS total,"
    "COUNT(DISTINCT CASE WHEN is_error = 1 AND DATE(now()) = DATE(created_at) THEN topic_id END) AS todayTotal,"
    "COUNT(DISTINCT CASE WHEN is_error = 1 AND DATE_FORMAT(NOW(), '%Y-%W') = DATE_FORMAT(created_at, '%Y-%W') THEN topic_id END) AS weekTotal,"
    "COUNT(DISTINCT CASE WHEN is_error = 1 AND created_at >= DATE_SUB(CURDATE(), INTERVAL 7 DAY) THEN topic_id END) AS day7");

// The calls whose result is dropped are there for their exception: a row with a bad parent_id,
// category_id, created_at or data_id is refused although none of these values is kept.
ErrorQuestionData ErrorQuestionData::fromMap(const Json &row)
{
    ErrorQuestionData e;
    e.topicId = requireInt(row, "topic_id");
    requireInt(row, "parent_id");
    requireInt(row, "category_id");
    requireTime(row, "created_at");
    for (const char *key : {"data_id", "paper_id", "chapter_id"})
        requireIntOrNone(row, key);
    e.chapterId = optInt(row, "chapter_id");
    e.paperId = optInt(row, "paper_id");
    return e;
}

// Looks up the column positions once per statement, so that reading a row needs no search by name.
// A negative position stands for a column the statement does not have.
ErrorQuestionData::Columns::Columns(const StatementRow &row)
    : topicId(row.column("topic_id")), parentId(row.column("parent_id")), categoryId(row.column("category_id")),
      createdAt(row.column("created_at")), dataId(row.column("data_id")), paperId(row.column("paper_id")),
      chapterId(row.column("chapter_id"))
{
}

// Must accept and refuse the same rows as fromMap, since both describe one kind of entry; a check
// added to one belongs in the other too.
ErrorQuestionData ErrorQuestionData::fromStatement(const StatementRow &row, const Columns &c)
{
    ErrorQuestionData e;
    e.topicId = row.requireInt(c.topicId, "topic_id");
    row.requireInt(c.parentId, "parent_id");
    row.requireInt(c.categoryId, "category_id");
    row.requireTime(c.createdAt, "created_at");
    // The statement's form of requireIntOrNone: an absent column or a null passes, a value that
    // optInt cannot read throws. The position is tested first because a negative one must not be
    // used to read the row.
    for (const auto &[column, key] : {std::pair{c.dataId, "data_id"}, {c.paperId, "paper_id"}, {c.chapterId, "chapter_id"}})
        if (column >= 0 && !row.isNull(column) && !row.optInt(column))
            throw RowError(std::string(key) + " is not an integer");
    if (c.chapterId >= 0)
        e.chapterId = row.optInt(c.chapterId);
    if (c.paperId >= 0)
        e.paperId = row.optInt(c.paperId);
    return e;
}

QCoro::Task<QList<ErrorQuestionData>> ErrorQuestionDatabase::getWithCategoryId(qint64 categoryId, bool isToday,
                                                                               bool isWeek, bool isDay7)
{
    // The time flags enter the filter only when set, so a call with the defaults asks for the
    // whole error book of the category.
    Json filter{{"category_id", categoryId}, {"parent_id", 0}, {"is_error", 1}};
    if (isToday)
        filter["is_today"] = true;
    if (isWeek)
        filter["is_week"] = true;
    if (isDay7)
        filter["is_day7"] = true;
    // No co_await lies between opening the statement and reading it, so no other coroutine of this
    // thread can run in between.
    auto st = SnapshotDatabaseService::resultStatement(filter);
    co_return readStatement<ErrorQuestionData>(st, "error book");
}

QCoro::Task<QList<ErrorQuestionData>> ErrorQuestionDatabase::getErrorWithZti(qint64 categoryId, qint64 paperId)
{
    // The filter takes paper ids as a text list, so a single paper is sent as a list of one: 42
    // becomes "42".
    auto st = SnapshotDatabaseService::resultStatement(Json{
        {"category_id", categoryId}, {"paper_ids", json::s(QString::number(paperId))}, {"parent_id", 0}, {"is_error", 1}});
    co_return readStatement<ErrorQuestionData>(st, "error book");
}

QCoro::Task<QList<qint64>> ErrorQuestionDatabase::getErrorQuestionIdsWithChapterIds(qint64 categoryId,
                                                                                    QList<qint64> chapterIds)
{
    QList<qint64> out;
    if (chapterIds.isEmpty())
        co_return out;
    const Reply reply = SnapshotDatabaseService::getResultWithCategoryId(Json{{"category_id", categoryId},
                                                                              {"chapter_ids", json::s(joinIds(chapterIds))},
                                                                              {"parent_id", 0},
                                                                              {"is_error", 1},
                                                                              {"fields", "topic_id"}});
    QSet<qint64> seen;
    if (const Json *rows = rowsOf(reply))
        for (const Json &row : *rows) {
            const auto id = optInt(row, "topic_id");
            // A question can have several wrong rows, and topic 0 counts as no question: rows 5,
            // 0, 5, 9 give 5, 9.
            if (!id || *id == 0 || seen.contains(*id))
                continue;
            seen.insert(*id);
            out.append(*id);
        }
    co_return out;
}

QCoro::Task<QMap<qint64, qint64>> ErrorQuestionDatabase::getTotalErrorQuestionByChapterIds(QList<qint64> chapterIds)
{
    QMap<qint64, qint64> out;
    if (chapterIds.isEmpty())
        co_return out;
    // No category is set here; the chapter ids alone bound the count. Chapters without wrong
    // answers are missing from the map, so a caller has to read a missing key as 0.
    const Reply reply = SnapshotDatabaseService::getResultWithCategoryId(
        Json{{"chapter_ids", json::s(joinIds(chapterIds))},
             {"parent_id", 0},
             {"is_error", 1},
             {"fields", "count(DISTINCT topic_id) as com,chapter_id"},
             {"group_by", "chapter_id"}});
    if (const Json *rows = rowsOf(reply))
        for (const Json &row : *rows)
            if (auto chapter = optInt(row, "chapter_id"))
                out.insert(*chapter, intOr(row, "com", 0));
    co_return out;
}

QCoro::Task<std::optional<ErrorTotals>> ErrorQuestionDatabase::getTotalErrorWithCategoryId(qint64 categoryId)
{
    // is_error is left out of this filter on purpose of the field list: com counts all answered
    // questions, and the other fields test is_error themselves. With three questions answered and
    // one of them wrong, com is 3 and total is 1; filtering on is_error would make both 1.
    const Reply reply = SnapshotDatabaseService::getResultWithCategoryId(
        Json{{"category_id", categoryId}, {"parent_id", 0}, {"fields", json::s(kTotalFields)}});
    const Json *rows = rowsOf(reply);
    if (!rows || rows->empty())
        co_return std::nullopt;
    const Json &row = (*rows)[0];
    ErrorTotals t;
    t.com = intOr(row, "com", 0);
    t.total = intOr(row, "total", 0);
    t.todayTotal = intOr(row, "todayTotal", 0);
    t.weekTotal = intOr(row, "weekTotal", 0);
    t.day7 = intOr(row, "day7", 0);
    co_return t;
}

QCoro::Task<QList<ErrorFiling>> ErrorQuestionDatabase::getErrorFilings(qint64 categoryId)
{
    auto read = getWithCategoryId(categoryId);
    const QList<ErrorQuestionData> entries = co_await std::move(read);
    QList<ErrorFiling> out;
    out.reserve(entries.size());
    IdList unfiled;
    for (const ErrorQuestionData &e : entries) {
        ErrorFiling f;
        f.topicId = e.topicId;
        f.chapterId = e.chapterId.value_or(0);
        f.paperId = e.paperId.value_or(0);
        // None and 0 mean the same here, so value_or(0) folds them together before the test. An
        // entry with chapter 0 and no paper goes to the bank; one with paper 3 does not.
        f.byBank = f.chapterId == 0 && f.paperId == 0;
        if (f.byBank)
            unfiled.append(f.topicId);
        out.append(f);
    }
    if (unfiled.isEmpty())
        co_return out;
    // Declared outside the block below so that the result outlives the bank handle, which is
    // released before the entries are filled in.
    QHash<qint64, QuestionFiling> filings;
    {
        // All unfiled topics are looked up in one call. Without a usable bank the lookup is
        // skipped and those entries keep chapter 0 and paper 0 with byBank set, whereas
        // getErrorGroupByZti dereferences the handle untested and so fails.
        BankHandle db = co_await bank();
        if (db)
            filings = QuestionQueries::getFilingsByIds(*db, categoryId, unfiled);
    }
    for (ErrorFiling &f : out) {
        if (!f.byBank)
            continue;
        // Only one of the two ids is taken: a bank filing of chapter 12 and paper 4 sets chapterId
        // to 12 and leaves paperId at 0. A topic the bank did not return gets a default
        // QuestionFiling.
        const QuestionFiling b = filings.value(f.topicId);
        if (b.chapterId != 0)
            f.chapterId = b.chapterId;
        else
            f.paperId = b.paperId;
    }
    co_return out;
}

QCoro::Task<QList<ErrorPaperGroup>> ErrorQuestionDatabase::getErrorGroupByZti(qint64 categoryId)
{
    // The names are read from the bank before the snapshot is asked, and a listed paper without a
    // name gets the same placeholder as one the bank does not list.
    BankHandle db = co_await bank();
    QHash<qint64, QString> names;
    for (const PaperListData &paper : QuestionQueries::getAllPaperListWithCategoryId(*db, categoryId))
        if (paper.id)
            names.insert(*paper.id, paper.name.value_or(QStringLiteral("未知")));

    QList<ErrorPaperGroup> out;
    const Reply reply = SnapshotDatabaseService::getResultWithCategoryId(
        Json{{"category_id", categoryId}, {"parent_id", 0}, {"is_error", 1}, {"fields", "paper_id,chapter_id,topic_id"}});
    const Json *rows = rowsOf(reply);
    if (!rows)
        co_return out;
    // QHash keeps no order, so the papers are listed separately as they first appear. The sets
    // make the totals distinct: (paper 3, topic 10), (3, 10), (5, 11), (3, 12) give paper 3 with
    // 2, then paper 5 with 1.
    QList<qint64> order;
    QHash<qint64, QSet<qint64>> topics;
    for (const Json &row : *rows) {
        const qint64 paper = intOr(row, "paper_id", 0);
        const qint64 chapter = intOr(row, "chapter_id", 0);
        const qint64 topic = intOr(row, "topic_id", 0);
        if (paper == 0 || chapter != 0 || topic == 0)
            continue;
        if (!topics.contains(paper))
            order.append(paper);
        topics[paper].insert(topic);
    }
    for (qint64 paper : order)
        out.append(ErrorPaperGroup{paper, qint64(topics.value(paper).size()), names.value(paper, QStringLiteral("未知"))});
    co_return out;
}
