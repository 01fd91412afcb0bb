#pragma once
// The order RunEnvironment::shuffle gives a list of n items, settled only as far as it is read.
// The generator makes all the shuffle's draws at once, so it ends where a whole shuffle leaves
// it; the item at a position is found from the draws when it is first read, the settled part
// growing from the front. A caller that reads the first few positions of a long list (the first
// ten wrong answers among 400,000 rows) pays for the draws and one pass over them instead of the
// swaps of the whole list.
#include <QtGlobal>
#include <vector>

class RunEnvironment;

class ShuffledOrder
{
public:
    ShuffledOrder() = default;
    // The draws of a shuffle of n items, from env's generator.
    ShuffledOrder(RunEnvironment &env, quint32 n);

    quint32 size() const { return m_size; }
    // The item (its index in the list before the shuffle) at position k < size().
    quint32 at(quint32 k)
    {
        if (k >= m_front.size())
            settle(k + 1);
        return m_front[k];
    }
    // The positions of the given items after the shuffle, in their order (each item < size()).
    std::vector<quint32> positionsOf(const std::vector<quint32> &items) const;

private:
    // Settles at least the first `wanted` positions.
    void settle(quint32 wanted);

    quint32 m_size = 0;
    std::vector<quint32> m_draws; // m_draws[i] (i >= 1): the position swapped with position i
    std::vector<quint32> m_front; // the items of the first positions, settled
};
