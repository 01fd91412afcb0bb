#include "practice/builders/quality_sets.h"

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

// Ascending right-answer ratio success/com; questions never answered (com 0) last. Compared
// by cross-multiplication, so no ratio of nothing answered is ever computed.
bool lowerRatio(const BankSummary::Question &a, const BankSummary::Question &b)
{
    if (a.com <= 0 || b.com <= 0)
        return a.com > 0 && b.com <= 0;
    return a.success * b.com < b.success * a.com;
}

} // namespace

QString QualitySets::prefKey(qint64 categoryId)
{
    return QStringLiteral("quality_question_ids_") + QString::number(categoryId);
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
    // N: the active top-level rows of belong 0 or 2 filed under a chapter (the pool holds each
    // row once); the pool is the first N questions by the bank's sort, then by type (stable).
    qint64 filed = 0;
    for (qsizetype i = 0; i < pool.size(); ++i)
        if (pool.at(i).belong != 1 && pool.at(i).hasChapter)
            ++filed;
    if (pool.size() > filed)
        pool.places.resize(filed);
    std::stable_sort(pool.places.begin(), pool.places.end(),
                     [&](quint32 a, quint32 b) { return pool.question(a).type < pool.question(b).type; });

    QList<quint32> picked;
    QSet<qint64> pickedIds;
    const auto take = [&](quint32 place) {
        picked.append(place);
        pickedIds.insert(pool.question(place).questionId);
    };
    const auto byLowerRatio = [&](quint32 a, quint32 b) { return lowerRatio(pool.question(a), pool.question(b)); };
    // The chapter candidates of every chapter, in pool order.
    QHash<qint64, QList<quint32>> byChapter;
    for (quint32 place : std::as_const(pool.places))
        if (const BankSummary::Question &q = pool.question(place); q.belong != 1 && q.hasChapter)
            byChapter[q.firstChapter].append(place);
    for (const ChapterData &chapter : chapters.values()) {
        QList<quint32> candidates;
        if (chapter.id)
            for (quint32 place : byChapter.value(*chapter.id))
                if (!pickedIds.contains(pool.question(place).questionId))
                    candidates.append(place);
        if (qint64(chapter.ownCount) * 10 > filed * 7)
            std::stable_sort(candidates.begin(), candidates.end(),
                             [&](quint32 a, quint32 b) { return pool.question(a).com > pool.question(b).com; });
        else if (chapter.ownCount > 5)
            std::stable_sort(candidates.begin(), candidates.end(), byLowerRatio);
        const qint64 n = chapterShare(candidates.size(), filed);
        for (qsizetype i = 0; i < candidates.size() && i < n; ++i)
            take(candidates[i]);
    }
    QList<quint32> pastPaper;
    for (quint32 place : std::as_const(pool.places))
        if (const BankSummary::Question &q = pool.question(place); q.belong == 1 && !pickedIds.contains(q.questionId))
            pastPaper.append(place);
    std::stable_sort(pastPaper.begin(), pastPaper.end(), byLowerRatio);
    for (qsizetype i = 0; i < pastPaper.size() && i < 50; ++i)
        take(pastPaper[i]);

    const int sets = setCount(picked.size());
    const qsizetype target = qsizetype(sets) * kSetSize + sets;
    if (picked.size() < qsizetype(sets) * kSetSize) {
        QList<quint32> rest;
        for (quint32 place : std::as_const(pool.places))
            if (!pickedIds.contains(pool.question(place).questionId))
                rest.append(place);
        // In random order, settled only as far as the sets take from it.
        ShuffledOrder order(context.env(), quint32(rest.size()));
        for (quint32 k = 0; k < order.size() && picked.size() < target; ++k)
            take(rest[order.at(k)]);
    } else if (picked.size() > target) {
        picked.resize(target);
    }

    QList<std::pair<qint64, int>> deal;
    for (quint32 place : std::as_const(picked))
        deal.append({pool.question(place).questionId, pool.question(place).type});
    QList<QualitySet> out;
    for (const QList<qint64> &ids : splitIntoSets(deal, sets))
        out.append(QualitySet{context.env().newUuid(), ids});
    storeSets(prefs, categoryId, out);
    co_return true;
}
