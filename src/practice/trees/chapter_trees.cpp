#include "practice/trees/chapter_trees.h"

#include "bank/query/bank_sql.h"
#include "bank/query/bank_summary.h"
#include "bank/query/question_queries.h"
#include "bank/query/question_rows.h"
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

bool hasCount(const ChapterData &c) { return c.questionCount != 0; }

// The top-level chapters shown (by default those with a non-zero count), each with its shown
// children (by sort). A chapter whose parent is not in the map is dropped, and with it its
// descendants.
QList<ChapterData> buildTree(const OrderedMap<qint64, ChapterData> &map, const QList<ChapterData> &sorted,
                             const std::function<bool(const ChapterData &)> &shown = hasCount)
{
    QHash<qint64, QList<qint64>> children;
    QList<qint64> top;
    for (const ChapterData &c : sorted) {
        if (!c.id || !shown(c))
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

// Which question types a tree counts: none listed = every type. Types 0-63 are looked up in a
// mask, any other in the list.
class TypeFilter
{
public:
    explicit TypeFilter(const QList<int> &types) : m_any(types.isEmpty())
    {
        for (int t : types) {
            if (t >= 0 && t < 64)
                m_mask |= quint64(1) << t;
            else
                m_other.append(t);
        }
    }
    bool accepts(const BankSummary::FiledQuestion &q) const
    {
        if (m_any)
            return true;
        if (!q.hasType)
            return false;
        if (q.type >= 0 && q.type < 64)
            return m_mask & (quint64(1) << q.type);
        return m_other.contains(q.type);
    }

private:
    bool m_any;
    quint64 m_mask = 0;
    QList<int> m_other;
};

// One bit per place of a question id in the bank's summary, set while a list is counted and
// cleared after it, so that one set of marks serves every chapter.
class PlaceMarks
{
public:
    explicit PlaceMarks(quint32 places) : m_words((places + 63) / 64, 0) {}
    // True when the place was not marked yet.
    bool mark(quint32 place)
    {
        quint64 &word = m_words[place >> 6];
        const quint64 bit = quint64(1) << (place & 63);
        if (word & bit)
            return false;
        word |= bit;
        return true;
    }
    void clear(quint32 place) { m_words[place >> 6] &= ~(quint64(1) << (place & 63)); }

private:
    std::vector<quint64> m_words;
};

// A chapter's own questions: the distinct question ids of the active top-level questions
// (belong 0 or 2, of the counted types, never a heading) filed under it, each at its first
// filing, with the places of those ids in the summary.
struct OwnQuestions
{
    IdList ids;
    std::vector<quint32> places;
};

struct ChapterQuestions
{
    QHash<qint64, OwnQuestions> own; // chapters with at least one question
    quint32 places = 0;              // the summary's number of distinct question ids
};

// Every chapter's own questions, from the bank's summary (read once per bank, not per tree).
ChapterQuestions questionsByChapter(SqliteDatabase &bank, const IdList &chapterIds, const QList<int> &typeList)
{
    ChapterQuestions out;
    if (chapterIds.isEmpty())
        return out;
    const TypeFilter types(typeList);
    const std::shared_ptr<const BankSummary> summary = BankSummary::of(bank);
    out.places = summary->distinctIds();
    PlaceMarks marks(out.places);
    for (qint64 chapterId : chapterIds) {
        const std::vector<BankSummary::FiledQuestion> *filed = summary->filedQuestions(chapterId);
        if (!filed || out.own.contains(chapterId))
            continue;
        // Written in place into lists as long as the filings, then cut to what was taken.
        OwnQuestions own;
        own.ids.resize(qsizetype(filed->size()));
        own.places.resize(filed->size());
        qint64 *ids = own.ids.data();
        quint32 *places = own.places.data();
        size_t taken = 0;
        for (const BankSummary::FiledQuestion &q : *filed)
            if (q.belong != 1 && q.hasQuestionId && types.accepts(q) && marks.mark(q.idPlace)) {
                ids[taken] = q.questionId;
                places[taken] = q.idPlace;
                ++taken;
            }
        own.ids.resize(qsizetype(taken));
        own.places.resize(taken);
        for (quint32 place : own.places)
            marks.clear(place);
        if (!own.ids.isEmpty())
            out.own.insert(chapterId, std::move(own));
    }
    return out;
}

// The chapters with at least one question of their own (as questionsByChapter takes them).
QSet<qint64> chaptersHoldingQuestions(SqliteDatabase &bank, const IdList &chapterIds, const QList<int> &typeList)
{
    QSet<qint64> out;
    if (chapterIds.isEmpty())
        return out;
    const TypeFilter types(typeList);
    const std::shared_ptr<const BankSummary> summary = BankSummary::of(bank);
    for (qint64 chapterId : chapterIds)
        if (const std::vector<BankSummary::FiledQuestion> *filed = summary->filedQuestions(chapterId))
            if (std::any_of(filed->cbegin(), filed->cend(), [&](const BankSummary::FiledQuestion &q) {
                    return q.belong != 1 && q.hasQuestionId && types.accepts(q);
                }))
                out.insert(chapterId);
    return out;
}

// The number of distinct question ids of the chapters' own lists together.
qsizetype distinctCount(const ChapterQuestions &questions, const QList<qint64> &chapterIds, PlaceMarks &marks)
{
    qsizetype count = 0;
    for (qint64 id : chapterIds)
        if (const auto it = questions.own.constFind(id); it != questions.own.cend())
            for (quint32 place : it->places)
                count += marks.mark(place);
    for (qint64 id : chapterIds)
        if (const auto it = questions.own.constFind(id); it != questions.own.cend())
            for (quint32 place : it->places)
                marks.clear(place);
    return count;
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
    SqliteStatement st = sql.prepare(bank);
    ChapterRowReader reader(st);
    QList<ChapterData> rows;
    while (st.step())
        rows.append(reader.read());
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

QCoro::Task<QList<ChapterData>> ChapterTrees::treeWith(qint64 categoryId, RunContext context, bool withCounts)
{
    const QList<int> typeList = context.settings->chapter(categoryId).typeList;
    QList<ChapterData> rows;
    ChapterQuestions questions;
    QSet<qint64> holding; // the outline's chapters with a question of their own
    {
        BankHandle bank = co_await StoreSupport::bank();
        rows = readChapters(*bank, categoryId);
        if (withCounts)
            questions = questionsByChapter(*bank, idsOf(rows), typeList);
        else
            holding = chaptersHoldingQuestions(*bank, idsOf(rows), typeList);
    }
    if (!withCounts) {
        // Chapter ids only: a chapter is shown when it or a descendant holds a question.
        const auto map = rollUp(rows, [](ChapterData &) {}, [](ChapterData &, const ChapterData &) {});
        co_return buildTree(map, bySort(map.values()), [&](const ChapterData &c) {
            return std::any_of(c.chapterIds.cbegin(), c.chapterIds.cend(), [&](qint64 id) { return holding.contains(id); });
        });
    }
    // Tasks are made before they are awaited: GCC 12 destroys temporaries built inside a
    // co_await expression twice.
    auto answeredTask = HistoryDatabase::getTotalHistoryByChapterIds(idsOf(rows), typeList);
    const QMap<qint64, AnswerTotals> answered = co_await std::move(answeredTask);

    auto map = rollUp(
        rows,
        [&](ChapterData &c) {
            if (const auto it = questions.own.constFind(*c.id); it != questions.own.cend())
                c.questionIds = it->ids;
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
    // An ancestor's list is its own ids followed by those of each chapter credited to it, in
    // the order of its chapter ids.
    PlaceMarks marks(questions.places);
    for (qint64 id : map.keys())
        if (ChapterData &c = map[id]; c.chapterIds.size() > 1)
            c.questionCount = int(distinctCount(questions, c.chapterIds, marks));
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
    ChapterQuestions questions; // every type: the map's totals follow no chapter setting
    {
        BankHandle bank = co_await StoreSupport::bank();
        rows = readChapters(*bank, categoryId);
        questions = questionsByChapter(*bank, idsOf(rows), {});
    }
    // One count query for all chapters: the same figures as one query per chapter.
    QMap<qint64, AnswerTotals> answered;
    if (withAnswers) {
        auto answeredTask = HistoryDatabase::getTotalHistoryByChapterIds(idsOf(rows));
        answered = co_await std::move(answeredTask);
    }
    auto map = rollUp(
        rows,
        [&](ChapterData &c) {
            if (const auto it = questions.own.constFind(*c.id); it != questions.own.cend())
                c.ownCount = int(it->ids.size());
            c.questionCount = c.ownCount;
            c.com = int(answered.value(*c.id).com);
            c.correct = int(answered.value(*c.id).total);
        },
        [](ChapterData &ancestor, const ChapterData &c) {
            ancestor.com += c.com;
            ancestor.correct += c.correct;
        });
    // A question id counts once in a chapter and its descendants together, as the chapter page
    // counts it: two rows sharing an id, filed under two sub-chapters, are one question.
    PlaceMarks marks(questions.places);
    for (qint64 id : map.keys())
        if (ChapterData &c = map[id]; c.chapterIds.size() > 1)
            c.questionCount = int(distinctCount(questions, c.chapterIds, marks));
    co_return map;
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
    // Each entry under the chapter the error book files it (an entry answered outside any
    // chapter, under its question's chapter in the bank), distinct questions per chapter.
    auto filingTask = ErrorQuestionDatabase::getErrorFilings(categoryId);
    const QList<ErrorFiling> filings = co_await std::move(filingTask);
    QHash<qint64, QSet<qint64>> topics;
    for (const ErrorFiling &f : filings)
        if (f.chapterId != 0)
            topics[f.chapterId].insert(f.topicId);
    QMap<qint64, qint64> counts;
    for (auto it = topics.cbegin(); it != topics.cend(); ++it)
        counts.insert(it.key(), it.value().size());
    co_return countTree(rows, counts);
}
