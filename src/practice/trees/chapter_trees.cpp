#include "practice/trees/chapter_trees.h"

#include "bank/query/bank_sql.h"
#include "bank/query/bank_summary.h"
#include "bank/query/question_queries.h"
#include "progress/stores/collect_database.h"
#include "progress/stores/error_question_database.h"
#include "progress/stores/history_database.h"
#include "progress/stores/store_support.h"

#include <QSet>
#include <algorithm>
#include <functional>

namespace {

IdList idsOf(const QList<ChapterData> &rows)
{
    IdList ids;
    for (const ChapterData &c : rows)
        if (c.id)
            ids.append(*c.id);
    return ids;
}

// The rows in the order their figures are rolled up: shallower chapters first (a chapter's
// ancestors are always entered before it), then by parent id, then table order.
QList<ChapterData> processingOrder(QList<ChapterData> rows)
{
    std::stable_sort(rows.begin(), rows.end(), [](const ChapterData &a, const ChapterData &b) {
        if (a.parentIds.size() != b.parentIds.size())
            return a.parentIds.size() < b.parentIds.size();
        return a.parentId.value_or(0) < b.parentId.value_or(0);
    });
    return rows;
}

// Enters every row into the map with its own figures (own(row)), then credits each ancestor
// already in the map (credit(ancestor, chapter)) and lists the chapter among its chapter ids.
OrderedMap<qint64, ChapterData> rollUp(const QList<ChapterData> &rows, const std::function<void(ChapterData &)> &own,
                                       const std::function<void(ChapterData &, const ChapterData &)> &credit)
{
    OrderedMap<qint64, ChapterData> map;
    for (ChapterData row : processingOrder(rows)) {
        if (!row.id || map.contains(*row.id))
            continue;
        const qint64 id = *row.id;
        own(row);
        row.chapterIds = {id};
        map[id] = row;
        const ChapterData &chapter = *map.find(id);
        for (qint64 ancestorId : chapter.parentIds) {
            if (ancestorId == id || !map.contains(ancestorId))
                continue;
            ChapterData &ancestor = map[ancestorId];
            credit(ancestor, chapter);
            ancestor.chapterIds.append(id);
        }
    }
    return map;
}

QList<ChapterData> bySort(QList<ChapterData> list)
{
    std::stable_sort(list.begin(), list.end(),
                     [](const ChapterData &a, const ChapterData &b) { return a.sort.value_or(0) < b.sort.value_or(0); });
    return list;
}

// The top-level chapters with a non-zero count, each with its counted children (by sort). A
// chapter whose parent is not in the map is dropped, and with it its descendants.
QList<ChapterData> buildTree(const OrderedMap<qint64, ChapterData> &map, const QList<ChapterData> &sorted)
{
    QHash<qint64, QList<qint64>> children;
    QList<qint64> top;
    for (const ChapterData &c : sorted) {
        if (c.questionCount == 0 || !c.id)
            continue;
        const qint64 parent = c.parentId.value_or(0);
        if (parent == 0)
            top.append(*c.id);
        else if (map.contains(parent))
            children[parent].append(*c.id);
    }
    std::function<ChapterData(qint64, int)> make = [&](qint64 id, int depth) {
        ChapterData c = *map.find(id);
        c.children.clear();
        if (depth < 64) // a cycle in the table cannot recurse forever
            for (qint64 child : children.value(id))
                c.children.append(make(child, depth + 1));
        return c;
    };
    QList<ChapterData> out;
    for (qint64 id : top)
        out.append(make(id, 0));
    return out;
}

// Chapter id -> question ids of the active top-level questions (belong 0 or 2, of the given
// types; none = every type; never a heading) filed there, in filing order, from the bank's
// summary (read once per bank, not per tree).
OrderedMap<qint64, IdList> questionIdsByChapter(SqliteDatabase &bank, const IdList &chapterIds, const QList<int> &typeList)
{
    OrderedMap<qint64, IdList> map;
    if (chapterIds.isEmpty())
        return map;
    const QSet<int> types(typeList.begin(), typeList.end());
    const std::shared_ptr<const BankSummary> summary = BankSummary::of(bank);
    const std::vector<BankSummary::Question> &questions = summary->questions();
    QList<qint64> chapters = chapterIds;
    std::sort(chapters.begin(), chapters.end());
    chapters.erase(std::unique(chapters.begin(), chapters.end()), chapters.end());
    for (qint64 chapterId : chapters) {
        const std::vector<quint32> *filed = summary->filedUnder(chapterId);
        if (!filed)
            continue;
        IdList ids;
        for (quint32 index : *filed) {
            const BankSummary::Question &q = questions[index];
            if (q.belong != 1 && q.hasQuestionId && (types.isEmpty() || (q.hasType && types.contains(q.type))))
                ids.append(q.questionId);
        }
        if (!ids.isEmpty())
            map[chapterId] = std::move(ids);
    }
    return map;
}

// The ids without repeats, each at its first place.
IdList distinctInOrder(const IdList &ids)
{
    IdList sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.cbegin(), sorted.cend()) == sorted.cend())
        return ids;
    IdList out;
    QSet<qint64> seen;
    for (qint64 q : ids)
        if (!seen.contains(q)) {
            seen.insert(q);
            out.append(q);
        }
    return out;
}

qsizetype distinctCount(IdList ids)
{
    std::sort(ids.begin(), ids.end());
    return std::unique(ids.begin(), ids.end()) - ids.begin();
}

ChapterCountTree countTree(const QList<ChapterData> &rows, const QMap<qint64, qint64> &counts)
{
    const auto map = rollUp(
        rows,
        [&](ChapterData &c) {
            c.ownCount = int(counts.value(*c.id, 0));
            c.questionCount = c.ownCount;
        },
        [](ChapterData &ancestor, const ChapterData &c) { ancestor.questionCount += c.questionCount; });
    QList<ChapterData> counted;
    for (const ChapterData &c : map.values())
        if (c.questionCount != 0)
            counted.append(c);
    ChapterCountTree out;
    out.list = bySort(counted);
    out.tree = buildTree(map, out.list);
    return out;
}

} // namespace

QList<ChapterData> ChapterTrees::readChapters(SqliteDatabase &bank, qint64 categoryId)
{
    BankSql sql("select * from app_chapter where categoryId = ");
    sql.param(categoryId);
    QList<ChapterData> rows;
    for (const Json &row : allRows(bank, sql))
        rows.append(ChapterData::fromJson(row));
    return rows;
}

QCoro::Task<QList<ChapterData>> ChapterTrees::getChapterData(qint64 categoryId, RunContext context)
{
    auto task = treeWith(categoryId, std::move(context), true);
    co_return co_await std::move(task);
}

QCoro::Task<QList<ChapterData>> ChapterTrees::getChapterShape(qint64 categoryId, RunContext context)
{
    auto task = treeWith(categoryId, std::move(context), false);
    co_return co_await std::move(task);
}

QCoro::Task<QList<ChapterData>> ChapterTrees::treeWith(qint64 categoryId, RunContext context, bool withAnswers)
{
    const QList<int> typeList = context.settings->chapter(categoryId).typeList;
    QList<ChapterData> rows;
    OrderedMap<qint64, IdList> questionIds;
    {
        BankHandle bank = co_await StoreSupport::bank();
        rows = readChapters(*bank, categoryId);
        questionIds = questionIdsByChapter(*bank, idsOf(rows), typeList);
    }
    // Tasks are made before they are awaited: GCC 12 destroys temporaries built inside a
    // co_await expression twice.
    QMap<qint64, AnswerTotals> answered;
    if (withAnswers) {
        auto answeredTask = HistoryDatabase::getTotalHistoryByChapterIds(idsOf(rows), typeList);
        answered = co_await std::move(answeredTask);
    }

    auto map = rollUp(
        rows,
        [&](ChapterData &c) {
            c.questionIds = distinctInOrder(questionIds.value(*c.id));
            c.questionCount = int(c.questionIds.size());
            const AnswerTotals t = answered.value(*c.id);
            c.com = int(t.com);
            c.correct = int(t.total);
        },
        [&](ChapterData &ancestor, const ChapterData &c) {
            // The chapter's own distinct ids: all its list holds when it is entered, before any
            // descendant's. The ancestor's count of distinct ids is taken once all are in.
            ancestor.questionIds.append(c.questionIds);
            const AnswerTotals t = answered.value(*c.id);
            ancestor.com += int(t.com);
            ancestor.correct += int(t.total);
        });
    for (qint64 id : map.keys())
        if (ChapterData &c = map[id]; c.chapterIds.size() > 1)
            c.questionCount = int(distinctCount(c.questionIds));
    co_return buildTree(map, bySort(map.values()));
}

QCoro::Task<OrderedMap<qint64, ChapterData>> ChapterTrees::getChapterMap(qint64 categoryId)
{
    auto task = mapWith(categoryId, true);
    co_return co_await std::move(task);
}

QCoro::Task<OrderedMap<qint64, ChapterData>> ChapterTrees::getChapterTotals(qint64 categoryId)
{
    auto task = mapWith(categoryId, false);
    co_return co_await std::move(task);
}

QCoro::Task<OrderedMap<qint64, ChapterData>> ChapterTrees::mapWith(qint64 categoryId, bool withAnswers)
{
    QList<ChapterData> rows;
    OrderedMap<qint64, qint64> totals;
    {
        BankHandle bank = co_await StoreSupport::bank();
        rows = readChapters(*bank, categoryId);
        totals = QuestionQueries::getTotalByChapterIds(*bank, idsOf(rows), categoryId);
    }
    // One count query for all chapters: the same figures as one query per chapter.
    QMap<qint64, AnswerTotals> answered;
    if (withAnswers) {
        auto answeredTask = HistoryDatabase::getTotalHistoryByChapterIds(idsOf(rows));
        answered = co_await std::move(answeredTask);
    }
    co_return rollUp(
        rows,
        [&](ChapterData &c) {
            c.ownCount = int(totals.value(*c.id, 0));
            c.questionCount = c.ownCount;
            c.com = int(answered.value(*c.id).com);
        },
        [](ChapterData &ancestor, const ChapterData &c) {
            ancestor.questionCount += c.ownCount;
            ancestor.com += c.com;
        });
}

QCoro::Task<ChapterCountTree> ChapterTrees::getChapterCollectWithCategoryId(qint64 categoryId)
{
    QList<ChapterData> rows;
    {
        BankHandle bank = co_await StoreSupport::bank();
        rows = readChapters(*bank, categoryId);
    }
    auto countTask = CollectDatabase::getTotalCollectQuestionByChapterIds(categoryId, idsOf(rows));
    const QMap<qint64, qint64> counts = co_await std::move(countTask);
    co_return countTree(rows, counts);
}

QCoro::Task<ChapterCountTree> ChapterTrees::getChapterErrorWithCategoryId(qint64 categoryId)
{
    QList<ChapterData> rows;
    {
        BankHandle bank = co_await StoreSupport::bank();
        rows = readChapters(*bank, categoryId);
    }
    auto countTask = ErrorQuestionDatabase::getTotalErrorQuestionByChapterIds(idsOf(rows));
    const QMap<qint64, qint64> counts = co_await std::move(countTask);
    co_return countTree(rows, counts);
}
