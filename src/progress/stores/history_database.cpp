/*
 * Turns stored answer rows into History objects, tallies them and deletes them by chapter, paper,
 * run or question. Lists pass through read, which builds each History on top of an AnswerRow;
 * tallies select aggregate fields and end in totalsOf, the one for a whole category being counted
 * on a background connection. Every delete comes down to deleteWithCategoryId, where the fields
 * set in a Narrowing become filter keys. The wrappers that take no category use the current one
 * and return false when there is none. Reads and deletes by chapter share paper_type 2, those by
 * paper share 3, and these numbers have to stay in step.
 */
#include "progress/stores/history_database.h"

#include "progress/snapshot/snapshot_database_service.h"
#include "progress/stores/store_support.h"

#include <QSet>
#include <algorithm>
#include <vector>

using namespace StoreSupport;

namespace {

// Empty text, text that does not parse and JSON other than an object all give no map, without an
// error, so a bad map does not cost the row. "{}" is different: it gives a map that is present but
// empty.
std::optional<QMap<QString, QString>> randMapOfText(const QByteArray &utf8)
{
    if (utf8.isEmpty())
        return std::nullopt;
    auto decoded = json::parse(utf8);
    if (!decoded || !decoded->is_object())
        return std::nullopt;
    QMap<QString, QString> map;
    for (auto it = decoded->begin(); it != decoded->end(); ++it)
        map.insert(json::q(it.key()), json::text(it.value()));
    return map;
}

// The value is turned into text and then parsed as JSON in its own right, so both overloads end in
// randMapOfText and agree on what counts as no map.
std::optional<QMap<QString, QString>> randMapOf(const Json &row)
{
    const Json *v = json::find(row, "rand_map");
    if (!v || v->is_null())
        return std::nullopt;
    return randMapOfText(json::text(*v).toUtf8());
}

// The column's text as the row map would hand it on: bytes that are not UTF-8 become
// replacement characters on the way.
std::optional<QMap<QString, QString>> randMapOf(const StatementRow &row, int column)
{
    std::optional<QByteArray> utf8 = row.optUtf8(column);
    if (!utf8)
        return std::nullopt;
    for (char c : std::as_const(*utf8))
        if (uchar(c) >= 0x80) {
            // Text of bytes below 0x80 is valid UTF-8 already and skips this conversion; the first
            // higher byte triggers it for the whole text. The break is required, because the
            // assignment replaces the buffer the loop is walking over.
            utf8 = QString::fromUtf8(*utf8).toUtf8();
            break;
        }
    return randMapOfText(*utf8);
}

// A field the query did not select reads as 0. kCountFields yields only com and total, so
// todayTotal and weekTotal are 0 in the tallies built on it.
AnswerTotals totalsOf(const Json &row)
{
    AnswerTotals t;
    t.com = intOr(row, "com", 0);
    t.total = intOr(row, "total", 0);
    t.todayTotal = intOr(row, "todayTotal", 0);
    t.weekTotal = intOr(row, "weekTotal", 0);
    return t;
}

} // namespace

const QString HistoryDatabase::kCountFields =
    QStringLiteral("count(1) as com,SUM(CASE WHEN result = 1 THEN 1 ELSE 0 END) as total");

// Reads an answer from a JSON row. Missing required fields throw, and the remaining ones stay
// unset, except type, which falls back to 0. Must give the same result as fromStatement for the
// same row.
AnswerRow AnswerRow::fromRow(const Json &row)
{
    AnswerRow a;
    // Required of every row, although only top-level case questions keep it below.
    const QString uuid = requireText(row, "uuid");
    a.topicId = requireInt(row, "topic_id");
    a.dataId = optInt(row, "data_id");
    a.parentId = requireInt(row, "parent_id");
    a.result = int(requireInt(row, "result"));
    a.type = int(intOr(row, "type", 0));
    a.randMap = randMapOf(row);
    // "A,C" becomes the list A, C. An empty text becomes a list with one empty string, which
    // differs from an absent value: that leaves checked unset.
    if (auto checked = optText(row, "checked"))
        a.checked = checked->split(QLatin1Char(','));
    a.paperId = optInt(row, "paper_id");
    a.paperName = optText(row, "paper_name");
    a.chapterId = optInt(row, "chapter_id");
    a.chapterName = optText(row, "chapter_name");
    a.answer = optText(row, "answer");
    if (a.parentId == 0 && a.type == QuestionType::Case)
        a.uuid = uuid;
    return a;
}

// Positions are looked up once per statement. The object also carries the last split answer, which
// fromStatement updates through a const reference, so one instance must not be used by two threads
// at once.
AnswerRow::Columns::Columns(const StatementRow &row)
    : uuid(row.column("uuid")), topicId(row.column("topic_id")), dataId(row.column("data_id")),
      parentId(row.column("parent_id")), result(row.column("result")), type(row.column("type")),
      randMap(row.column("rand_map")), checked(row.column("checked")), paperId(row.column("paper_id")),
      paperName(row.column("paper_name")), chapterId(row.column("chapter_id")),
      chapterName(row.column("chapter_name")), answer(row.column("answer"))
{
}

AnswerRow AnswerRow::fromStatement(const StatementRow &row, const Columns &c)
{
    AnswerRow a;
    // Checks the column without keeping its text; the text is fetched at the end for the rows that
    // need it.
    row.requireTextKind(c.uuid, "uuid");
    a.topicId = row.requireInt(c.topicId, "topic_id");
    a.dataId = row.optInt(c.dataId);
    a.parentId = row.requireInt(c.parentId, "parent_id");
    a.result = int(row.requireInt(c.result, "result"));
    a.type = int(row.intOr(c.type, 0));
    a.randMap = randMapOf(row, c.randMap);
    if (auto checked = row.optText(c.checked)) {
        // Consecutive rows with equal text share one split list: "A", "A", "B" split twice. The
        // isEmpty test marks the first use, as a split never gives an empty list. Without it an
        // empty text on the first row would equal the unset lastChecked and yield no items instead
        // of one empty string.
        if (c.lastCheckedList.isEmpty() || *checked != c.lastChecked) {
            c.lastChecked = *checked;
            c.lastCheckedList = checked->split(QLatin1Char(','));
        }
        a.checked = c.lastCheckedList;
    }
    a.paperId = row.optInt(c.paperId);
    a.paperName = row.optText(c.paperName);
    a.chapterId = row.optInt(c.chapterId);
    a.chapterName = row.optText(c.chapterName);
    a.answer = row.optText(c.answer);
    // A case question's record may be written again from a later run (its judgement follows
    // its children): the run it belongs to is kept. Other rows skip building the text.
    if (a.parentId == 0 && a.type == QuestionType::Case)
        a.uuid = row.requireText(c.uuid, "uuid");
    return a;
}

// Adds two positions to those of AnswerRow::Columns, so one statement has to supply the columns of
// both.
History::Columns::Columns(const StatementRow &row)
    : AnswerRow::Columns(row), createdAt(row.column("created_at")), categoryId(row.column("category_id"))
{
}

History History::fromStatement(const StatementRow &row, const Columns &c)
{
    History h;
    // Assigns only the AnswerRow part of h; c is passed on as its base class, so the cached split
    // carries over from row to row here too.
    static_cast<AnswerRow &>(h) = AnswerRow::fromStatement(row, c);
    h.createdAt = row.requireTime(c.createdAt, "created_at");
    // Checked for its exception only; the category is not stored in the History.
    row.requireInt(c.categoryId, "category_id");
    return h;
}

// The JSON counterpart of fromStatement, with the same two extra requirements, created_at and
// category_id.
History History::fromMap(const Json &row)
{
    History h;
    static_cast<AnswerRow &>(h) = AnswerRow::fromRow(row);
    h.createdAt = requireTime(row, "created_at");
    requireInt(row, "category_id");
    return h;
}

// Converts a stored answer into the form used for results, marked as history. A result of 1 or
// more counts as right, 0 or less as wrong. The score is set to 0.0 because the row supplies none,
// and the run, the parent and the paper are not carried over.
QuestionResultData History::toHistory() const
{
    QuestionResultData r(topicId, type);
    r.randMap = randMap;
    r.dataId = dataId;
    r.isHistory = true;
    r.checked = checked;
    r.result = result >= 1;
    r.chapterId = chapterId;
    r.score = 0.0;
    r.answer = answer;
    return r;
}

// The filter is taken by value so that the coroutine owns it. Rows come back in the statement's
// order; getWithIds and getWithCategoryId, which need another one, sort them afterwards.
QCoro::Task<QList<History>> HistoryDatabase::read(Json filter)
{
    auto st = SnapshotDatabaseService::resultStatement(filter);
    co_return readStatement<History>(st, "history");
}

// Looks at the first row only, which suits an aggregate without grouping. No rows gives nullopt,
// which callers can tell apart from a tally of zeros.
QCoro::Task<std::optional<AnswerTotals>> HistoryDatabase::firstTotals(Json filter)
{
    const Reply reply = SnapshotDatabaseService::getResultWithCategoryId(filter);
    const Json *rows = rowsOf(reply);
    if (!rows || rows->empty())
        co_return std::nullopt;
    co_return totalsOf((*rows)[0]);
}

QCoro::Task<QList<History>> HistoryDatabase::getWithIds(QList<qint64> ids, bool isDataId, std::optional<int> type,
                                                        std::optional<QString> uuid, std::optional<qint64> categoryId)
{
    if (ids.isEmpty())
        co_return QList<History>();
    // Row ids are looked up within a category, so a missing one is replaced by the current
    // category, and with neither the answer is empty. Topic ids are searched without a category
    // when none is given.
    if (!categoryId && isDataId)
        categoryId = currentCategoryId();
    if (!categoryId && isDataId)
        co_return QList<History>();
    Json filter{{"is_history", 1}};
    if (categoryId)
        filter["category_id"] = *categoryId;
    if (type)
        filter["paper_type"] = *type;
    if (uuid)
        filter["uuid"] = json::s(*uuid);
    filter[isDataId ? "data_ids" : "topic_ids"] = json::s(joinIds(ids));
    QList<History> rows = co_await read(std::move(filter));
    // Newest first, by the instants taken once per row (comparing local times converts both),
    // hour by hour where the clock runs evenly.
    std::vector<std::pair<qint64, qsizetype>> order;
    order.reserve(rows.size());
    LocalHours hours;
    // Sorts pairs of instant and index rather than the History objects, so rows stay in place
    // until the chosen ones are moved out.
    for (qsizetype i = 0; i < rows.size(); ++i)
        order.emplace_back(rows[i].createdAt.msecsSinceEpoch(hours), i);
    // Being stable, the sort leaves answers with the same instant in the order they were read, and
    // the earlier of them is the one kept.
    std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    // Each id keeps its newest answer; in the row-id mode rows without a row id share one key.
    QSet<qint64> seenIds;
    // A separate flag, because any number used as a key for "no row id" could collide with a real
    // id.
    bool seenNone = false;
    QList<History> out;
    for (const auto &[instant, index] : order) {
        History &h = rows[index];
        if (isDataId && !h.dataId) {
            if (seenNone)
                continue;
            seenNone = true;
        } else {
            // The first hit in newest-first order wins: topic 5 at 10:00, topic 9 at 11:00 and
            // topic 5 at 12:00 give the 12:00 answer to 5, then 9. The dereference relies on the
            // branch above having taken the rows without a dataId.
            const qint64 key = isDataId ? *h.dataId : h.topicId;
            if (seenIds.contains(key))
                continue;
            seenIds.insert(key);
        }
        out.append(std::move(h));
    }
    co_return out;
}

QCoro::Task<QList<History>> HistoryDatabase::getWithChapterIds(QList<qint64> chapterIds)
{
    if (chapterIds.isEmpty())
        co_return QList<History>();
    // No category is given, so the chapter ids and the paper type alone select the rows.
    Json filter = Json{{"chapter_ids", json::s(joinIds(chapterIds))}, {"is_history", 1}, {"paper_type", 2}};
    co_return co_await read(std::move(filter));
}

QCoro::Task<QList<History>> HistoryDatabase::getWithPaperId(qint64 paperId)
{
    Json filter = Json{{"paper_ids", json::s(QString::number(paperId))}, {"is_history", 1}, {"paper_type", 3}};
    co_return co_await read(std::move(filter));
}

QCoro::Task<QList<History>> HistoryDatabase::getWithUuid(QString uuid)
{
    // Without a paper_type, every history row of the run matches, whatever kind of run it was.
    Json filter = Json{{"uuid", json::s(uuid)}, {"is_history", 1}};
    co_return co_await read(std::move(filter));
}

QCoro::Task<QList<History>> HistoryDatabase::getWithCategoryId(qint64 categoryId, int paperType)
{
    Json filter{{"category_id", categoryId}, {"is_history", 1}, {"paper_type", paperType}};
    QList<History> rows = co_await read(std::move(filter));
    // Top-level rows have parent_id 0 and so come before the children. The stable sort keeps the
    // read order within a parent: parents 0, 7, 0, 5 become 0, 0, 5, 7.
    std::stable_sort(rows.begin(), rows.end(), [](const History &a, const History &b) { return a.parentId < b.parentId; });
    co_return rows;
}

QCoro::Task<QMap<qint64, AnswerTotals>> HistoryDatabase::getTotalHistoryByChapterIds(QList<qint64> chapterIds,
                                                                                     QList<int> typeList)
{
    QMap<qint64, AnswerTotals> out;
    if (chapterIds.isEmpty())
        co_return out;
    // count(1) tallies answer rows, not distinct questions, so a question stored twice counts
    // twice. parent_id 0 keeps the children of a compound question out, and chapter_id is selected
    // because it becomes the key of the map.
    Json filter{{"chapter_ids", json::s(joinIds(chapterIds))},
                {"parent_id", 0},
                {"is_history", 1},
                {"fields", json::s(QStringLiteral("chapter_id,") + kCountFields)},
                {"group_by", "chapter_id"},
                {"paper_type", 2}};
    // An empty list sets no type restriction at all; types 1 and 2 are sent as "1,2".
    if (!typeList.isEmpty()) {
        QStringList types;
        for (int t : typeList)
            types << QString::number(t);
        filter["type_list"] = json::s(types.join(QLatin1Char(',')));
    }
    const Reply reply = SnapshotDatabaseService::getResultWithCategoryId(filter);
    // A chapter without matching answers gets no entry, and a row whose chapter_id cannot be read
    // is passed over.
    if (const Json *rows = rowsOf(reply))
        for (const Json &row : *rows)
            if (auto chapter = optInt(row, "chapter_id"))
                out.insert(*chapter, totalsOf(row));
    co_return out;
}

QCoro::Task<std::optional<AnswerTotals>> HistoryDatabase::getTotalHistoryByChapterId(qint64 chapterId)
{
    // The same count as getTotalHistoryByChapterIds for a single chapter, but ungrouped, so
    // firstTotals can take the only row.
    Json filter = Json{{"chapter_ids", json::s(QString::number(chapterId))},
                                        {"is_history", 1},
                                        {"parent_id", 0},
                                        {"fields", json::s(kCountFields)},
                                        {"paper_type", 2}};
    co_return co_await firstTotals(std::move(filter));
}

QCoro::Task<std::optional<AnswerTotals>> HistoryDatabase::getTotalHistoryByCategoryId(qint64 categoryId)
{
    // A heavy user's category holds hundreds of thousands of answers: counted on a connection of
    // its own, off the interface thread.
    auto reading = SnapshotDatabaseProvider::db().readInBackground(
        [categoryId](SqliteDatabase &db) { return SnapshotDatabaseService::historyTotalsOn(db, categoryId); });
    // The lambda holds its own copy of categoryId and uses the connection handed to it, so it
    // shares no data with this coroutine while it runs. Unlike firstTotals, this path returns a
    // filled optional whenever it returns.
    const Json row = co_await std::move(reading);
    co_return totalsOf(row);
}

QCoro::Task<std::optional<AnswerTotals>> HistoryDatabase::getTotalHistoryByPaperId(qint64 paperId)
{
    Json filter = Json{{"paper_ids", json::s(QString::number(paperId))},
                                        {"parent_id", 0},
                                        {"is_history", 1},
                                        {"fields", json::s(kCountFields)},
                                        {"paper_type", 3}};
    co_return co_await firstTotals(std::move(filter));
}

// An empty list or unset field adds no key, so a Narrowing with nothing set addresses the whole
// category. Callers that mean "these ids" therefore have to deal with an empty list before
// calling.
QCoro::Task<bool> HistoryDatabase::deleteWithCategoryId(qint64 categoryId, Narrowing n)
{
    Json filter{{"category_id", categoryId}};
    if (!n.topicIds.isEmpty())
        filter["topic_ids"] = json::s(joinIds(n.topicIds));
    if (!n.chapterIds.isEmpty())
        filter["chapter_ids"] = json::s(joinIds(n.chapterIds));
    if (!n.paperIds.isEmpty())
        filter["paper_ids"] = json::s(joinIds(n.paperIds));
    if (n.paperType)
        filter["paper_type"] = *n.paperType;
    if (n.type)
        filter["type"] = *n.type;
    if (n.uuid)
        filter["uuid"] = json::s(*n.uuid);
    const Reply reply = co_await SnapshotDatabaseService::hisResultWithCategoryId(std::move(filter));
    // Reply code 0 means success; the caller gets no further detail.
    co_return reply.code == 0;
}

QCoro::Task<bool> HistoryDatabase::deleteWithChapterIds(QList<qint64> chapterIds)
{
    const auto category = currentCategoryId();
    if (!category)
        co_return false;
    // Without this return an empty list would leave only the category and paper_type 2 in the
    // filter, and all chapter answers of the category would match. Nothing to delete counts as
    // success, but only once a category is known.
    if (chapterIds.isEmpty())
        co_return true;
    Narrowing n;
    n.chapterIds = chapterIds;
    n.paperType = 2;
    co_return co_await deleteWithCategoryId(*category, n);
}

QCoro::Task<bool> HistoryDatabase::deleteWithPaperId(qint64 paperId)
{
    const auto category = currentCategoryId();
    if (!category)
        co_return false;
    Narrowing n;
    // The list always holds this one id, so the filter cannot widen to all papers.
    n.paperIds = {paperId};
    n.paperType = 3;
    co_return co_await deleteWithCategoryId(*category, n);
}

QCoro::Task<bool> HistoryDatabase::deleteWithUuid(QString uuid)
{
    const auto category = currentCategoryId();
    if (!category)
        co_return false;
    // No paper type is set, so the delete matches the same run that getWithUuid reads, within the
    // current category.
    Narrowing n;
    n.uuid = uuid;
    co_return co_await deleteWithCategoryId(*category, n);
}

QCoro::Task<bool> HistoryDatabase::deleteWithGroupType(qint64 categoryId, int type)
{
    Narrowing n;
    n.paperType = 8;
    // -2 stands for all types: the filter then holds just the category and paper_type 8. Any other
    // value, 0 and -1 included, is passed on as a type.
    if (type != -2)
        n.type = type;
    co_return co_await deleteWithCategoryId(categoryId, n);
}

QCoro::Task<bool> HistoryDatabase::deleteWithIds(QList<qint64> topicIds)
{
    const auto category = currentCategoryId();
    if (!category)
        co_return false;
    // As in deleteWithChapterIds, an empty list must stop here, or every answer with paper_type 11
    // in the category would match.
    if (topicIds.isEmpty())
        co_return true;
    Narrowing n;
    n.topicIds = topicIds;
    // Limits the delete to this paper type; answers to the same questions stored under another
    // type do not match the filter.
    n.paperType = 11;
    co_return co_await deleteWithCategoryId(*category, n);
}
