#include "practice/builders/quality_sets.h"

#include "bank/file/bank_pref_keys.h"
#include "bank/query/question_queries.h"
#include "core/json.h"
#include "core/preferences.h"
#include "core/util/ratio.h"
#include "progress/stores/store_support.h"
#include "practice/builders/pool_reads.h"
#include "practice/run/run_environment.h"
#include "practice/run/shuffled_order.h"
#include "practice/trees/chapter_trees.h"

#include <QDebug>
#include <QSet>
#include <algorithm>

namespace {

constexpr int kSetSize = 100;

// One stored entry: the set, or the text as it was when it is not a set (kept, never lost).
struct Entry
{
    std::optional<QualitySet> set;
    QString raw;
};

std::optional<QualitySet> decode(const QString &text)
{
    const auto j = json::parse(text);
    if (!j || !j->is_object())
        return std::nullopt;
    const Json *uuid = json::find(*j, "uuid");
    const Json *ids = json::find(*j, "ids");
    if (!uuid || !uuid->is_string() || !ids || !ids->is_array())
        return std::nullopt;
    QualitySet set;
    set.uuid = json::q(uuid->get<std::string>());
    for (const Json &id : *ids) {
        if (!id.is_number_integer())
            return std::nullopt;
        set.ids.append(id.get<qint64>());
    }
    return set;
}

QString encode(const QualitySet &set)
{
    Json ids = Json::array();
    for (qint64 id : set.ids)
        ids.push_back(id);
    return json::dumpText(Json{{"uuid", json::s(set.uuid)}, {"ids", ids}});
}

QList<Entry> readEntries(const Preferences &prefs, qint64 categoryId)
{
    QList<Entry> out;
    for (const QString &text : prefs.getStringList(QualitySets::prefKey(categoryId)).value_or(QStringList())) {
        Entry e{decode(text), text};
        if (!e.set)
            qWarning("High-frequency set entry skipped: %s", qPrintable(text.left(80)));
        out.append(e);
    }
    return out;
}

// A pool question as the composition reads it, read once from the summary's row into a small
// record: its answer figures, its type and where it is a candidate (the place of its chapter
// in the chapter map, or kPastPaper, or kNowhere).
constexpr int kNowhere = -1;
constexpr int kPastPaper = -2;
struct PoolQuestion
{
    qint64 com = 0;
    qint64 success = 0;
    int type = 0;
    int group = kNowhere;
};

// A candidate: its answer figures and its place in pool order, side by side, so that a
// chapter's candidates are ordered in one compact array.
struct Candidate
{
    qint64 com = 0;
    qint64 success = 0;
    quint32 at = 0;
};

// Ascending right-answer ratio success/com; questions never answered (com 0) last. Compared
// by cross-multiplication, so no ratio of nothing answered is ever computed.
inline bool lowerRatio(const Candidate &a, const Candidate &b)
{
    if (a.com <= 0 || b.com <= 0)
        return a.com > 0 && b.com <= 0;
    return a.success * b.com < b.success * a.com;
}

// Puts the first n of [begin, end) as a stable sort by `less` would leave them at the front,
// in that order (the rest follow in no order). The range is in pool order, so ties go by the
// place in pool order, and only the n taken are sorted, however long the range.
template <typename It, typename Less>
void firstInOrder(It begin, It end, qsizetype n, Less less)
{
    const qsizetype size = end - begin;
    n = std::min(n, size);
    if (n <= 0)
        return;
    const auto total = [&less](const Candidate &a, const Candidate &b) {
        return less(a, b) || (!less(b, a) && a.at < b.at);
    };
    if (n < size)
        std::nth_element(begin, begin + n, end, total);
    std::sort(begin, begin + n, total);
}

// The indices of `rows` ordered by type, indices of one type ascending: counted out by type
// when the types span a small range (the question types are a few small numbers), else a
// stable sort.
std::vector<quint32> orderByType(const std::vector<PoolQuestion> &rows)
{
    std::vector<quint32> order(rows.size());
    if (rows.empty())
        return order;
    int low = rows.front().type, high = low;
    for (const PoolQuestion &r : rows) {
        low = std::min(low, r.type);
        high = std::max(high, r.type);
    }
    if (qint64(high) - low >= 4096) {
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = quint32(i);
        std::stable_sort(order.begin(), order.end(), [&](quint32 a, quint32 b) { return rows[a].type < rows[b].type; });
        return order;
    }
    std::vector<size_t> start(size_t(high - low) + 2, 0);
    for (const PoolQuestion &r : rows)
        ++start[size_t(r.type - low) + 1];
    for (size_t t = 1; t < start.size(); ++t)
        start[t] += start[t - 1];
    for (size_t i = 0; i < rows.size(); ++i)
        order[start[size_t(rows[i].type - low)]++] = quint32(i);
    return order;
}

// The questions picked for the sets of a pool in the bank's order (PoolQuery byType false),
// as (question id, type) in the order they are dealt, and how many sets they make.
QList<std::pair<qint64, int>> pickForSets(const PoolPlaces &pool, const QList<ChapterData> &chapterList,
                                          RunEnvironment &env, int &sets)
{
    // Where each chapter stands in the map: looked up in a table when the chapter ids span a
    // small range, else by a binary search over them.
    std::vector<std::pair<qint64, int>> chapterSlots;
    for (qsizetype c = 0; c < chapterList.size(); ++c)
        if (chapterList[c].id)
            chapterSlots.emplace_back(*chapterList[c].id, int(c));
    std::sort(chapterSlots.begin(), chapterSlots.end());
    std::vector<int> slotTable;
    const qint64 lowId = chapterSlots.empty() ? 0 : chapterSlots.front().first;
    if (!chapterSlots.empty() && quint64(chapterSlots.back().first) - quint64(lowId) < 65536) {
        slotTable.assign(size_t(chapterSlots.back().first - lowId) + 1, kNowhere);
        for (auto it = chapterSlots.rbegin(); it != chapterSlots.rend(); ++it) // the first of an id wins
            slotTable[size_t(it->first - lowId)] = it->second;
    }
    const auto slotOf = [&](qint64 chapterId) {
        if (!slotTable.empty()) {
            const quint64 offset = quint64(chapterId) - quint64(lowId);
            return offset < slotTable.size() ? slotTable[size_t(offset)] : kNowhere;
        }
        const auto it = std::lower_bound(chapterSlots.begin(), chapterSlots.end(), std::pair<qint64, int>(chapterId, -1));
        return it != chapterSlots.end() && it->first == chapterId ? it->second : kNowhere;
    };

    // N: the active top-level rows of belong 0 or 2 filed under a chapter (the pool holds each
    // question id once); the pool is the first N questions by the bank's sort, then by type
    // (stable). Each summary row is read once, into `rows`, in the bank's order.
    //
    // A chapter candidate is a candidate of the chapter it is first filed under only, so the
    // chapters' candidates are disjoint and none is picked before its own chapter comes.
    std::vector<PoolQuestion> rows(size_t(pool.size()));
    qint64 filed = 0;
    for (qsizetype i = 0; i < pool.size(); ++i) {
        const BankSummary::Question &q = pool.at(i);
        PoolQuestion &r = rows[size_t(i)];
        r.com = q.com;
        r.success = q.success;
        r.type = q.type;
        if (q.belong == 1) {
            r.group = kPastPaper;
        } else if (q.hasChapter) {
            ++filed;
            r.group = slotOf(q.firstChapter);
        }
    }
    if (qsizetype(rows.size()) > filed)
        rows.resize(size_t(filed));
    // Pool place p is the bank-order row byType[p].
    const std::vector<quint32> byType = orderByType(rows);
    const qsizetype poolSize = qsizetype(byType.size());

    // The candidates grouped by chapter, each chapter's in pool order, and the past-paper ones.
    std::vector<size_t> groupStart(size_t(chapterList.size()) + 1, 0);
    std::vector<Candidate> pastPaper;
    for (quint32 row : byType)
        if (const int group = rows[row].group; group >= 0)
            ++groupStart[size_t(group) + 1];
    for (size_t c = 1; c < groupStart.size(); ++c)
        groupStart[c] += groupStart[c - 1];
    std::vector<Candidate> candidates(groupStart.back());
    {
        std::vector<size_t> next(groupStart.begin(), groupStart.end() - 1);
        for (qsizetype p = 0; p < poolSize; ++p) {
            const PoolQuestion &r = rows[byType[size_t(p)]];
            if (r.group >= 0)
                candidates[next[size_t(r.group)]++] = Candidate{r.com, r.success, quint32(p)};
            else if (r.group == kPastPaper)
                pastPaper.push_back(Candidate{r.com, r.success, quint32(p)});
        }
    }

    QList<quint32> picked; // pool places
    std::vector<char> isPicked(size_t(poolSize), 0);
    const auto take = [&](quint32 at) {
        picked.append(at);
        isPicked[at] = 1;
    };
    const auto byRatio = [](const Candidate &a, const Candidate &b) { return lowerRatio(a, b); };
    for (qsizetype c = 0; c < chapterList.size(); ++c) {
        const ChapterData &chapter = chapterList[c];
        const auto begin = candidates.begin() + qsizetype(groupStart[size_t(c)]);
        const auto end = candidates.begin() + qsizetype(groupStart[size_t(c) + 1]);
        const qint64 n = QualitySets::chapterShare(end - begin, filed);
        if (qint64(chapter.ownCount) * 10 > filed * 7)
            firstInOrder(begin, end, n, [](const Candidate &a, const Candidate &b) { return a.com > b.com; });
        else if (chapter.ownCount > 5)
            firstInOrder(begin, end, n, byRatio);
        for (auto it = begin; it != end && it - begin < n; ++it)
            take(it->at);
    }
    firstInOrder(pastPaper.begin(), pastPaper.end(), 50, byRatio);
    for (qsizetype i = 0; i < qsizetype(pastPaper.size()) && i < 50; ++i)
        take(pastPaper[size_t(i)].at);

    sets = QualitySets::setCount(picked.size());
    const qsizetype target = qsizetype(sets) * kSetSize + sets;
    if (picked.size() < qsizetype(sets) * kSetSize) {
        std::vector<quint32> rest;
        rest.reserve(size_t(poolSize - picked.size()));
        for (qsizetype p = 0; p < poolSize; ++p)
            if (!isPicked[size_t(p)])
                rest.push_back(quint32(p));
        // In random order, settled only as far as the sets take from it.
        ShuffledOrder order(env, quint32(rest.size()));
        for (quint32 k = 0; k < order.size() && picked.size() < target; ++k)
            take(rest[order.at(k)]);
    } else if (picked.size() > target) {
        picked.resize(target);
    }

    QList<std::pair<qint64, int>> deal;
    deal.reserve(picked.size());
    for (quint32 at : std::as_const(picked)) {
        const BankSummary::Question &q = pool.at(byType[at]);
        deal.append({q.questionId, q.type});
    }
    return deal;
}

} // namespace

QString QualitySets::prefKey(qint64 categoryId)
{
    return BankPrefKeys::qualitySets(categoryId);
}

int QualitySets::setCount(qint64 picked) { return int(Ratio::share(picked, kSetSize, 1)); }

qint64 QualitySets::chapterShare(qint64 n, qint64 filed)
{
    return filed <= 1000 ? Ratio::share(n, 10, 4, Ratio::Rounding::Up) : Ratio::share(n, filed, 700, Ratio::Rounding::Up);
}

QList<QList<qint64>> QualitySets::splitIntoSets(const QList<std::pair<qint64, int>> &picked, int sets)
{
    QList<int> types;
    QHash<int, qint64> perType;
    for (const auto &[id, type] : picked) {
        if (!perType.contains(type))
            types.append(type);
        ++perType[type];
    }
    QList<QList<qint64>> out;
    QList<std::pair<qint64, int>> remaining = picked;
    for (int s = 0; s < sets; ++s) {
        QList<qint64> setIds;
        for (int t : types) {
            const qint64 quota = Ratio::share(perType.value(t), sets, 1, Ratio::Rounding::Up);
            qint64 n = 0;
            for (const auto &[id, type] : remaining) {
                if (n >= quota)
                    break;
                if (type == t) {
                    setIds.append(id);
                    ++n;
                }
            }
        }
        if (setIds.size() > kSetSize)
            setIds.resize(kSetSize);
        const QSet<qint64> inSet(setIds.begin(), setIds.end());
        remaining.removeIf([&](const std::pair<qint64, int> &q) { return inSet.contains(q.first); });
        // A short set borrows the first remaining questions (they may appear again later).
        for (qsizetype i = 0; setIds.size() < kSetSize && i < remaining.size(); ++i)
            setIds.append(remaining[i].first);
        out.append(setIds);
    }
    return out;
}

QList<QualitySet> QualitySets::storedSets(const Preferences &prefs, qint64 categoryId)
{
    QList<QualitySet> out;
    for (const Entry &e : readEntries(prefs, categoryId))
        if (e.set)
            out.append(*e.set);
    return out;
}

void QualitySets::storeSets(Preferences &prefs, qint64 categoryId, const QList<QualitySet> &sets)
{
    QStringList texts;
    for (const QualitySet &s : sets)
        texts << encode(s);
    prefs.setStringList(prefKey(categoryId), texts);
}

QCoro::Task<bool> QualitySets::generateQualityQuestionByCategory(qint64 categoryId, RunContext context)
{
    Preferences &prefs = context.preferences();
    if (prefs.contains(prefKey(categoryId))) {
        // Top up the short sets; each keeps its uuid.
        QList<Entry> entries = readEntries(prefs, categoryId);
        IdList held;
        qint64 missing = 0;
        for (const Entry &e : entries)
            if (e.set) {
                held += e.set->ids;
                missing += std::max<qint64>(0, kSetSize - e.set->ids.size());
            }
        if (missing == 0)
            co_return true;
        QList<QuestionListData> fetched;
        {
            BankHandle db = co_await StoreSupport::bank();
            CategoryQueryOptions query;
            query.limit = int(missing);
            query.disableIds = held;
            query.currBelong = QList<int>{0, 2};
            query.isRandom = true;
            query.isGroup = true;
            fetched = QuestionQueries::getByCategoryId(*db, categoryId, query);
        }
        QSet<qint64> heldSet(held.begin(), held.end());
        qsizetype next = 0;
        QStringList texts;
        for (Entry &e : entries) {
            if (e.set)
                while (e.set->ids.size() < kSetSize && next < fetched.size()) {
                    const qint64 id = fetched[next++].id.value_or(0);
                    if (heldSet.contains(id))
                        continue;
                    heldSet.insert(id);
                    e.set->ids.append(id);
                }
            texts << (e.set ? encode(*e.set) : e.raw);
        }
        prefs.setStringList(prefKey(categoryId), texts);
        co_return true;
    }

    // The chapters' own totals decide their order of questions; answered counts are not needed.
    const OrderedMap<qint64, ChapterData> chapters = co_await ChapterTrees::getChapterTotals(categoryId);
    PoolPlaces pool;
    {
        BankHandle db = co_await StoreSupport::bank();
        PoolQuery query;
        query.belongs = {0, 1, 2};
        query.byType = false;
        pool = PoolReads::categoryPlaces(*db, categoryId, query);
    }
    int sets = 0;
    const QList<std::pair<qint64, int>> deal = pickForSets(pool, chapters.values(), context.env(), sets);
    QList<QualitySet> out;
    for (const QList<qint64> &ids : splitIntoSets(deal, sets))
        out.append(QualitySet{context.env().newUuid(), ids});
    storeSets(prefs, categoryId, out);
    co_return true;
}
