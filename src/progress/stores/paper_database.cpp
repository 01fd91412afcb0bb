/*
 * Stores and reads the user's practice runs through the snapshot service. A write is cleaned into
 * a property map, handed to a record sink and only then flushed; a refusal by the sink ends the
 * write with an exception before the flush. A read asks the service for rows, rewrites their
 * question ids to comma text and turns them into objects, dropping rows that lack a required
 * field. Reads that are given no category use the current one and find nothing when there is none.
 * Clearing the runs of type 11 goes straight to the snapshot service and involves no sink.
 */
#include "progress/stores/paper_database.h"

#include "progress/snapshot/snapshot_database_provider.h"
#include "progress/snapshot/snapshot_database_service.h"
#include "progress/stores/record_sink.h"
#include "progress/stores/store_support.h"
#include "progress/wiring/progress_context.h"

#include <sqlite3.h>

using namespace StoreSupport;

namespace {

QDateTime nowLocal() { return ProgressContext::current().clockOrSystem().now(); }

// Integers of a question-id list given as a list, as a JSON list text or as "1,2,3";
// a piece that is not a number counts as 0, as the service expects one entry per question.
Json questionIdList(const Json &value)
{
    Json items = Json::array();
    Json source;
    if (value.is_array()) {
        source = value;
    } else {
        // Text such as "[4,5]" decodes to an array and is used as it is. "4,5" does not decode,
        // and a lone "4" decodes to a number and not an array, so both are split at the commas.
        const QString text = json::text(value).trimmed();
        if (auto decoded = json::parse(text); decoded && decoded->is_array()) {
            source = *decoded;
        } else {
            source = Json::array();
            if (!text.isEmpty())
                for (const QString &piece : text.split(QLatin1Char(',')))
                    source.push_back(json::s(piece));
        }
    }
    for (const Json &item : source) {
        bool ok = false;
        // A bad piece keeps its place: "7,x,9" becomes 7, 0, 9.
        const qint64 v = json::text(item).trimmed().toLongLong(&ok, 10);
        items.push_back(ok ? v : 0);
    }
    return items;
}

// Hands one record to the sink (the stores' when none is given), which applies it to the
// snapshot and queues it; a record the snapshot refuses is not queued. The sink is flushed next.
RecordSink &submit(const char *type, const Json &properties, const std::shared_ptr<RecordSink> &given)
{
    RecordSink &sink = given ? *given : RecordSink::current();
    // Throwing here leaves the caller's coroutine before its flush, so a refused record surfaces
    // as an error instead of looking stored.
    if (!sink.addRecord(properties, QString::fromLatin1(type)))
        throw SqliteError(SQLITE_ERROR, std::string("the ") + type + " record could not be applied");
    return sink;
}

} // namespace

std::optional<qint64> PaperDatabase::resolveCategoryId() { return currentCategoryId(); }

// The first required field that is missing or malformed throws, so a caller gets a whole paper or
// none. The scores, total and used_sec fall back to 0, while the other optional fields stay none.
Paper Paper::fromMap(const Json &row)
{
    Paper p;
    p.id = optInt(row, "id");
    p.uuid = requireText(row, "uuid");
    p.name = optText(row, "name");
    p.type = int(requireInt(row, "type"));
    p.score = realOrZero(row, "score");
    p.lastScore = realOrZero(row, "last_score");
    p.total = intOr(row, "total", 0);
    p.success = requireInt(row, "success");
    p.error = requireInt(row, "error");
    p.usedSec = intOr(row, "used_sec", 0);
    p.paperName = optText(row, "paper_name");
    p.paperId = optInt(row, "paper_id");
    p.chapterName = optText(row, "chapter_name");
    p.chapterId = optInt(row, "chapter_id");
    QList<qint64> ids;
    if (auto text = optText(row, "question_ids"))
        for (const QString &piece : text->split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            // Only comma text splits properly here, which is why buildPaperList normalizes the row
            // first: "[1,2]" would split into "[1" and "2]", and both would be dropped.
            if (auto id = strictInteger(Json(piece.trimmed().toStdString())))
                ids.append(*id);
        }
    // Set even when the column is null or absent, so a paper read from a row holds an empty list
    // and not none.
    p.questionIds = ids;
    p.createdAt = requireTime(row, "created_at");
    p.completeAt = optTime(row, "complete_at");
    return p;
}

Json PaperDatabase::cleaned(const Json &paper)
{
    // A paper that is not an object yields an empty map, so the steps below have an object to work
    // on.
    Json copy = paper.is_object() ? paper : Json::object();
    for (const char *key : {"last_index", "project_name", "project_id", "category_name"})
        copy.erase(key);
    // A null stays null. Any other form ends as list text: "1,2" and [1,2] are both stored as
    // "[1,2]".
    if (auto it = copy.find("question_ids"); it != copy.end() && !it->is_null())
        *it = questionIdList(*it).dump();
    return copy;
}

Json PaperDatabase::normalizePaperRecord(Json row)
{
    auto it = row.find("question_ids");
    if (it == row.end())
        return row;
    // An empty text is later split by fromMap into no ids.
    if (it->is_null()) {
        *it = "";
        return row;
    }
    const QString text = json::text(*it);
    auto decoded = json::parse(text);
    if (!decoded)
        return row; // already "1,2,3"
    // "[1,2,3]" turns into "1,2,3" and "[]" into an empty text. A lone "7" also decodes, as a
    // number, and the other branch writes it back as "7".
    if (decoded->is_array()) {
        QStringList items;
        for (const Json &item : *decoded)
            items << json::text(item);
        *it = json::s(items.join(QLatin1Char(',')));
    } else {
        *it = json::s(json::text(*decoded));
    }
    return row;
}

QList<Paper> PaperDatabase::buildPaperList(const Json *rows)
{
    QList<Paper> out;
    if (!rows)
        return out;
    // Each row is tried by itself, so a malformed one costs only that row. Errors other than
    // RowError still leave the method.
    for (const Json &row : *rows) {
        try {
            out.append(Paper::fromMap(normalizePaperRecord(row)));
        } catch (const RowError &e) {
            logSkipped("paper", e, row);
        }
    }
    return out;
}

// The given sink stays alive in the coroutine's frame while its flush is awaited.
QCoro::Task<void> PaperDatabase::insert(Json paper, std::shared_ptr<RecordSink> sink)
{
    const Json properties = cleaned(paper);
    co_await submit("add_paper", properties, sink).flush();
}

QCoro::Task<void> PaperDatabase::updateWithId(QString uuid, Json changes, std::shared_ptr<RecordSink> sink)
{
    Json properties{{"uuid", json::s(uuid)}};
    const Json clean = cleaned(changes);
    // The uuid argument names the run; a uuid among the changes is skipped so that it cannot turn
    // the edit to another run.
    for (auto it = clean.begin(); it != clean.end(); ++it)
        if (it.key() != "uuid")
            properties[it.key()] = it.value();
    co_await submit("edit_paper", properties, sink).flush();
}

QCoro::Task<void> PaperDatabase::deleteWithUuid(QString uuid, std::shared_ptr<RecordSink> sink)
{
    const Json properties{{"uuid", json::s(uuid)}};
    co_await submit("del_paper", properties, sink).flush();
}

QCoro::Task<void> PaperDatabase::deleteWithType(qint64 categoryId)
{
    // The work is done by the time this call returns; the co_return only gives the method the same
    // awaitable form as the others.
    SnapshotDatabaseService::delPaperWithCategoryId(Json{{"category_id", categoryId}, {"type", 11}});
    co_return;
}

QCoro::Task<std::optional<Paper>> PaperDatabase::getWithUuid(QString uuid)
{
    const auto category = resolveCategoryId();
    if (!category)
        co_return std::nullopt;
    // One uuid (the usual call) is read through the kept statement; a list of them, or none,
    // through the filter, which reads every uuid named, or any paper.
    const QString one = uuid.trimmed();
    const Reply reply = !one.isEmpty() && !one.contains(QLatin1Char(','))
                            ? SnapshotDatabaseService::paperWithUuid(*category, one)
                            : SnapshotDatabaseService::getPaperWithCategoryId(
                                  Json{{"category_id", *category}, {"uuids", json::s(uuid)}, {"limit", 1}});
    const QList<Paper> list = buildPaperList(rowsOf(reply));
    co_return list.isEmpty() ? std::nullopt : std::optional<Paper>(list.first());
}

QCoro::Task<QList<Paper>> PaperDatabase::getWithType(int type, std::optional<qint64> categoryId, bool todayOnly)
{
    const auto category = categoryId ? categoryId : resolveCategoryId();
    if (!category)
        co_return QList<Paper>();
    const Reply reply = SnapshotDatabaseService::papersOfType(*category, type);
    QList<Paper> list = buildPaperList(rowsOf(reply));
    if (todayOnly) {
        const QDate today = nowLocal().date();
        // A run without complete_at is dropped too. All runs are compared with one reading of the
        // clock, so midnight passing during the loop cannot split the list.
        list.removeIf([&](const Paper &p) { return !p.completeAt || p.completeAt->date() != today; });
    }
    co_return list;
}

QCoro::Task<std::optional<Paper>> PaperDatabase::getPrev(QDateTime before, qint64 categoryId)
{
    // The time is cut to whole seconds, the form in which rows hold their times, so milliseconds
    // in `before` play no part.
    const Reply reply = SnapshotDatabaseService::getPaperWithCategoryId(
        Json{{"category_id", categoryId},
             {"_time_before", json::s(before.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))},
             {"limit", 1},
             {"type", 2}});
    const QList<Paper> list = buildPaperList(rowsOf(reply));
    co_return list.isEmpty() ? std::nullopt : std::optional<Paper>(list.first());
}

QCoro::Task<std::optional<Paper>> PaperDatabase::getWithPaperId(qint64 paperId, bool examOnly)
{
    const auto category = resolveCategoryId();
    if (!category)
        co_return std::nullopt;
    Json filter{{"category_id", *category}, {"paper_ids", json::s(QString::number(paperId))}, {"limit", 1}};
    // Without examOnly the filter names no type, so a run of the paper in another practice type
    // can match as well.
    if (examOnly)
        filter["type"] = 4;
    // One row is asked for. If buildPaperList drops it as malformed, the result is none and no
    // older run is tried.
    const Reply reply = SnapshotDatabaseService::getPaperWithCategoryId(filter);
    const QList<Paper> list = buildPaperList(rowsOf(reply));
    co_return list.isEmpty() ? std::nullopt : std::optional<Paper>(list.first());
}
