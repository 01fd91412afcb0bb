#pragma once
// The Bloom filter that the incremental sync sends to the service ("blacklist_filters"):
// its sizing, its slot array of signed 32-bit integers, the MD5 of each row key and the
// 30-bit one-at-a-time string hash are fixed by the service's decoder.
#include "core/json.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Tables and their unique-key columns, in the order the sync walks them.
using SnapshotKeyMap = std::vector<std::pair<QString, QStringList>>;

class BloomFilter
{
public:
    // n items at a false-positive rate of 1 %. Throws std::invalid_argument for n < 1.
    explicit BloomFilter(qint64 itemCount);

    static int slotCountFor(qint64 itemCount);
    static int hashCountFor(qint64 itemCount);
    // Jenkins's one-at-a-time hash over UTF-16 code units, kept to 30 bits, never 0.
    static std::uint32_t stringHash(QStringView text);

    void add(const QString &key);
    // Adds keys digested beforehand, each given as the one-at-a-time hash of its digest's 32 hex
    // characters (the part every probe of the key starts from).
    void addPrefixes(const std::vector<std::uint32_t> &prefixes);
    bool mayContain(const QString &key) const;

    int slotCount() const { return int(m_slots.size()); }
    int hashCount() const { return m_k; }
    // The slots as the service reads them: 0 or 1 each.
    std::vector<std::int32_t> slotValues() const { return {m_slots.begin(), m_slots.end()}; }
    // Each slot as a 32-bit little-endian integer.
    QByteArray bytes() const;
    QString base64() const;
    std::string base64Text() const;

private:
    // A slot is only ever 0 or 1: kept in a byte, a quarter of the memory the probes would
    // otherwise scatter over; widened to 32 bits when encoded.
    std::vector<std::uint8_t> m_slots;
    int m_k = 0;
};

namespace snapshot_sync {

// The key text of one changed row: its key columns' values as text ("" for null) joined by "|".
QString rowKeyText(const Json &row, const QStringList &keyColumns);

// The "blacklist_filters" object for the changed rows (maps with "_table_name" and key columns):
// for each table with rows, in key-map order, <table>: Base64 of the slots, <table>_num: k.
Json buildBlacklist(const Json &changedRows, const SnapshotKeyMap &keyMap);

} // namespace snapshot_sync
