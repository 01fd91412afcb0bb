#include "practice/run/shuffled_order.h"

#include "practice/run/run_environment.h"

#include <QHash>
#include <algorithm>
#include <numeric>

namespace {

// The first settling covers at least this many positions; each later one at least quadruples
// them. Each is one pass over the draws above the settled front, however short the front.
constexpr quint32 kFirstSettled = 1024;

// A set of positions below n, one bit each.
class PositionSet
{
public:
    explicit PositionSet(quint32 n) : m_words((size_t(n) + 63) / 64, 0) {}
    bool contains(quint32 p) const { return (m_words[p >> 6] >> (p & 63)) & 1; }
    void insert(quint32 p) { m_words[p >> 6] |= quint64(1) << (p & 63); }
    void remove(quint32 p) { m_words[p >> 6] &= ~(quint64(1) << (p & 63)); }

private:
    std::vector<quint64> m_words;
};

} // namespace

ShuffledOrder::ShuffledOrder(RunEnvironment &env, quint32 n) : m_size(n)
{
    if (n < 2)
        return;
    // The draws of RunEnvironment::shuffle, in its order: position i swapped with one at or before it.
    m_draws.resize(n);
    env.shuffleDraws(n, m_draws.data());
}

void ShuffledOrder::settle(quint32 wanted)
{
    const quint32 n = m_size;
    const quint32 k = quint32(std::min<quint64>(n, std::max<quint64>({wanted, 4 * quint64(m_front.size()), kFirstSettled})));
    if (quint64(k) * 4 >= n) {
        // Most of the list: the swaps themselves.
        m_front.resize(n);
        std::iota(m_front.begin(), m_front.end(), quint32(0));
        for (quint32 i = n - 1; i > 0 && i < n; --i)
            std::swap(m_front[i], m_front[m_draws[i]]);
        return;
    }
    // The items in the first k positions once the swaps of positions n-1 down to k are made. A
    // position below k last changed at the first swap from k upwards that reached it, taking the
    // item then at that swap's upper position, which in turn last changed at the first swap
    // above it that reached it, and so on. Going up from k, each such first swap hands the
    // search on from the position it reached to its upper position; a position left at the end
    // was never reached, and keeps its own item. The search for front position p starts at p.
    std::vector<quint32> from(k);
    std::iota(from.begin(), from.end(), quint32(0));
    PositionSet open(n);
    for (quint32 p = 0; p < k; ++p)
        open.insert(p);
    // The positions from k up that the searches moved to, ascending (as they are reached), with
    // the front position each decides.
    std::vector<std::pair<quint32, quint32>> movedTo;
    movedTo.reserve(size_t(k) * 8);
    for (quint32 i = k; i < n; ++i) {
        const quint32 j = m_draws[i];
        if (!open.contains(j))
            continue;
        const quint32 slot = j < k ? j
                                   : std::lower_bound(movedTo.cbegin(), movedTo.cend(), std::pair<quint32, quint32>(j, 0))->second;
        open.remove(j);
        open.insert(i);
        movedTo.emplace_back(i, slot);
        from[slot] = i;
    }
    // Then the swaps below k, among the first k positions.
    m_front = std::move(from);
    for (quint32 i = k - 1; i > 0; --i)
        std::swap(m_front[i], m_front[m_draws[i]]);
}

std::vector<quint32> ShuffledOrder::positionsOf(const std::vector<quint32> &items) const
{
    std::vector<quint32> out(items.size());
    if (m_size < 2) {
        std::fill(out.begin(), out.end(), 0);
        return out;
    }
    // Each item followed through the swaps, from the last position down: an item at the
    // swap's upper position moves down to the other; one at the other moves up and stays there.
    QHash<quint32, qsizetype> trackerOf; // an item -> its place among the distinct items
    std::vector<quint32> where;          // a distinct item's position
    for (quint32 item : items)
        if (!trackerOf.contains(item)) {
            trackerOf.insert(item, qsizetype(where.size()));
            where.push_back(item);
        }
    PositionSet moving(m_size);
    QHash<quint32, qsizetype> atPosition; // a position -> the item there that can still move
    for (qsizetype t = 0; t < qsizetype(where.size()); ++t) {
        moving.insert(where[size_t(t)]);
        atPosition.insert(where[size_t(t)], t);
    }
    for (quint32 i = m_size - 1; i > 0 && !atPosition.isEmpty(); --i) {
        const quint32 j = m_draws[i];
        const bool upper = moving.contains(i), lower = j != i && moving.contains(j);
        if (!upper && !lower)
            continue;
        const qsizetype down = upper ? atPosition.take(i) : -1;
        if (upper)
            moving.remove(i);
        if (lower) {
            const qsizetype up = atPosition.take(j);
            moving.remove(j);
            where[size_t(up)] = i;
        }
        if (upper) {
            where[size_t(down)] = j;
            if (j != i) {
                moving.insert(j);
                atPosition.insert(j, down);
            }
        }
    }
    for (size_t x = 0; x < items.size(); ++x)
        out[x] = where[size_t(trackerOf.value(items[x]))];
    return out;
}
