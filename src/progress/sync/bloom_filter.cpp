#include "progress/sync/bloom_filter.h"

#include <QCryptographicHash>
#include <QHash>
#include <cmath>
#include <stdexcept>

int BloomFilter::slotCountFor(qint64 n)
{
    const double ln2 = std::log(2.0);
    return int(std::ceil((std::log(0.01) * double(n) * -1.0) / (ln2 * ln2)));
}

int BloomFilter::hashCountFor(qint64 n)
{
    const int m = slotCountFor(n);
    return int(std::ceil((double(m) / double(n)) * std::log(2.0)));
}

BloomFilter::BloomFilter(qint64 n)
{
    if (n < 1)
        throw std::invalid_argument("Number of items must be positive.");
    m_slots.assign(size_t(slotCountFor(n)), 0);
    m_k = hashCountFor(n);
}

std::uint32_t BloomFilter::stringHash(QStringView text)
{
    std::uint32_t x = 0;
    for (QChar ch : text) {
        x += ch.unicode();
        x += x << 10;
        x ^= x >> 6;
    }
    x += x << 3;
    x ^= x >> 11;
    x += x << 15;
    x &= (1u << 30) - 1u;
    return x == 0 ? 1u : x;
}

namespace {
inline std::uint32_t mix(std::uint32_t x, std::uint32_t c)
{
    x += c;
    x += x << 10;
    x ^= x >> 6;
    return x;
}
inline std::uint32_t finish(std::uint32_t x)
{
    x += x << 3;
    x ^= x >> 11;
    x += x << 15;
    x &= (1u << 30) - 1u;
    return x == 0 ? 1u : x;
}
} // namespace

// The probes are stringHash(md5hex + decimal i); the hash runs over the common prefix once.
template<typename F> void BloomFilter::forEachSlot(const QString &key, F &&f) const
{
    const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Md5).toHex();
    std::uint32_t prefix = 0;
    for (char c : digest)
        prefix = mix(prefix, std::uint32_t(uchar(c)));
    const std::uint32_t m = std::uint32_t(m_slots.size());
    char digits[16];
    for (int i = 0; i < m_k; ++i) {
        int len = 0;
        int v = i;
        do {
            digits[len++] = char('0' + v % 10);
            v /= 10;
        } while (v > 0);
        std::uint32_t x = prefix;
        while (len > 0)
            x = mix(x, std::uint32_t(uchar(digits[--len])));
        f(size_t(finish(x) % m));
    }
}

void BloomFilter::add(const QString &key)
{
    forEachSlot(key, [this](size_t slot) { m_slots[slot] = 1; });
}

bool BloomFilter::mayContain(const QString &key) const
{
    bool all = true;
    forEachSlot(key, [&](size_t slot) { all = all && m_slots[slot] != 0; });
    return all;
}

QByteArray BloomFilter::bytes() const
{
    QByteArray out(qsizetype(m_slots.size()) * 4, '\0');
    char *p = out.data();
    for (std::int32_t v : m_slots) {
        const auto u = std::uint32_t(v);
        *p++ = char(u & 0xff);
        *p++ = char((u >> 8) & 0xff);
        *p++ = char((u >> 16) & 0xff);
        *p++ = char((u >> 24) & 0xff);
    }
    return out;
}

QString BloomFilter::base64() const
{
    return QString::fromLatin1(bytes().toBase64());
}

namespace snapshot_sync {

QString rowKeyText(const Json &row, const QStringList &keyColumns)
{
    QStringList parts;
    parts.reserve(keyColumns.size());
    for (const QString &col : keyColumns) {
        const Json *v = json::find(row, col.toUtf8().constData());
        parts << (v ? json::text(*v) : QString());
    }
    return parts.join(QLatin1Char('|'));
}

Json buildBlacklist(const Json &changedRows, const SnapshotKeyMap &keyMap)
{
    QHash<QString, std::vector<const Json *>> byTable;
    if (changedRows.is_array()) {
        for (const Json &row : changedRows) {
            const Json *t = json::find(row, "_table_name");
            if (t && t->is_string())
                byTable[json::q(t->get<std::string>())].push_back(&row);
        }
    }
    Json out = Json::object();
    for (const auto &[table, keys] : keyMap) {
        auto it = byTable.constFind(table);
        if (it == byTable.constEnd() || it->empty())
            continue;
        BloomFilter filter(qint64(it->size()));
        for (const Json *row : *it)
            filter.add(rowKeyText(*row, keys));
        out[json::s(table)] = json::s(filter.base64());
        out[json::s(table + QStringLiteral("_num"))] = filter.hashCount();
    }
    return out;
}

} // namespace snapshot_sync
