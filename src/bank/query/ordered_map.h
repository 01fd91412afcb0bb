#pragma once
// A map that keeps its keys in the order of first insertion (the order of the rows it is
// filled from).
#include <QHash>
#include <QList>

template <typename K, typename V>
class OrderedMap
{
public:
    // The value at key, inserted default-constructed (at the end) when missing.
    V &operator[](const K &key)
    {
        auto it = m_index.find(key);
        if (it != m_index.end())
            return m_values[*it];
        m_index.insert(key, m_keys.size());
        m_keys.append(key);
        m_values.append(V{});
        return m_values.last();
    }
    bool contains(const K &key) const { return m_index.contains(key); }
    V value(const K &key, const V &fallback = V{}) const
    {
        auto it = m_index.find(key);
        return it == m_index.end() ? fallback : m_values[*it];
    }
    const V *find(const K &key) const
    {
        auto it = m_index.find(key);
        return it == m_index.end() ? nullptr : &m_values[*it];
    }
    const QList<K> &keys() const { return m_keys; }
    const QList<V> &values() const { return m_values; }
    qsizetype size() const { return m_keys.size(); }
    bool isEmpty() const { return m_keys.isEmpty(); }

private:
    QList<K> m_keys;
    QList<V> m_values;
    QHash<K, qsizetype> m_index;
};
