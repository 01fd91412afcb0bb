#pragma once
// A place (a position counted from 1) kept for each of a read's ids (row ids, topic ids), in one
// flat table probed in order: a look-up touches one or two neighbouring slots, and ids are added
// without a node of their own. A place of 0 is none.
#include <QtGlobal>

#include <vector>

class IdPlaces
{
public:
    // Room for `expected` ids before the table grows.
    explicit IdPlaces(qsizetype expected = 0) { resize(capacityFor(expected)); }

    // The place kept for id; 0 when none yet, and then the caller sets it through the reference
    // (an id only looked up goes through value()). The reference holds until the next call.
    qsizetype &operator[](qint64 id)
    {
        if (2 * (m_used + 1) > qsizetype(m_slots.size()))
            resize(m_slots.size() * 2);
        Slot *s = find(id);
        if (!s->place) {
            s->id = id;
            ++m_used;
        }
        return s->place;
    }

    qsizetype value(qint64 id) const
    {
        const Slot *s = const_cast<IdPlaces *>(this)->find(id);
        return s->place;
    }

private:
    struct Slot
    {
        qint64 id = 0;
        qsizetype place = 0; // 0: free
    };

    static size_t capacityFor(qsizetype expected)
    {
        size_t n = 16;
        while (n < size_t(expected) * 2)
            n *= 2;
        return n;
    }

    // The slot of id, or the free slot where it would go.
    Slot *find(qint64 id)
    {
        size_t i = size_t((quint64(id) * 0x9E3779B97F4A7C15ull) >> m_shift);
        for (;;) {
            Slot &s = m_slots[i];
            if (!s.place || s.id == id)
                return &s;
            i = (i + 1) & m_mask;
        }
    }

    void resize(size_t capacity)
    {
        std::vector<Slot> old;
        old.swap(m_slots);
        m_slots.assign(capacity, Slot{});
        m_mask = capacity - 1;
        m_shift = 64;
        for (size_t n = capacity; n > 1; n /= 2)
            --m_shift;
        m_used = 0;
        for (const Slot &s : old)
            if (s.place) {
                *find(s.id) = s;
                ++m_used;
            }
    }

    std::vector<Slot> m_slots;
    size_t m_mask = 0;
    int m_shift = 64;
    qsizetype m_used = 0;
};
