#include "progress/sync/bloom_filter.h"

// The direct MD5 routines are marked deprecated in OpenSSL 3 but stay part of libcrypto.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <unordered_map>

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
// MD5 digests through libcrypto's direct MD5 routines: for keys of a few dozen bytes the EVP
// layer's provider dispatch and locking cost more than the digest itself.
class Md5Hex
{
public:
    // The 32 lower-case hex characters of the digest of data.
    void hex(std::string_view data, char out[32])
    {
        unsigned char digest[MD5_DIGEST_LENGTH];
        this->digest(data, digest);
        for (int i = 0; i < 16; ++i) {
            out[2 * i] = kHexDigits[digest[i] >> 4];
            out[2 * i + 1] = kHexDigits[digest[i] & 0xf];
        }
    }

    // The one-at-a-time hash of those 32 characters, the start of every probe of the key.
    std::uint32_t prefix(std::string_view data)
    {
        unsigned char digest[MD5_DIGEST_LENGTH];
        this->digest(data, digest);
        std::uint32_t x = 0;
        for (int i = 0; i < 16; ++i) {
            x = mix(x, std::uint32_t(uchar(kHexDigits[digest[i] >> 4])));
            x = mix(x, std::uint32_t(uchar(kHexDigits[digest[i] & 0xf])));
        }
        return x;
    }

private:
    static constexpr char kHexDigits[] = "0123456789abcdef";

    void digest(std::string_view data, unsigned char out[MD5_DIGEST_LENGTH])
    {
        if (MD5_Init(&m_ctx) != 1 || MD5_Update(&m_ctx, data.data(), data.size()) != 1 || MD5_Final(out, &m_ctx) != 1)
            throw std::runtime_error("MD5 failed");
    }

    MD5_CTX m_ctx;
};

// The one-at-a-time hash of a key's 32 hex digest characters, the start of each of its probes.
std::uint32_t hexPrefix(const char hex[32])
{
    std::uint32_t prefix = 0;
    for (int i = 0; i < 32; ++i)
        prefix = mix(prefix, std::uint32_t(uchar(hex[i])));
    return prefix;
}

// The probes are stringHash(md5hex + decimal i); the hash runs over the common prefix once.
template<typename F> void probes(std::uint32_t prefix, int k, std::uint32_t m, F &&f)
{
    char digits[16];
    for (int i = 0; i < k; ++i) {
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

bool isAscii(const std::string &s)
{
    // Eight bytes at a time: a key's texts (ids, uuids, the bundle id) are a few dozen bytes.
    const char *p = s.data();
    size_t n = s.size();
    std::uint64_t high = 0;
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        high |= word;
    }
    for (; n > 0; ++p, --n)
        high |= uchar(*p);
    return (high & 0x8080808080808080ull) == 0;
}

// Appends the UTF-8 of json::text(v) (nothing for a missing value or null).
void appendText(std::string &out, const Json *v)
{
    if (!v || v->is_null())
        return;
    if (v->is_string()) {
        const auto &text = v->get_ref<const std::string &>();
        if (isAscii(text)) {
            out += text;
            return;
        }
    } else if (v->is_number_integer() || v->is_number_unsigned()) {
        char buf[24];
        const auto r = v->is_number_integer() ? std::to_chars(buf, buf + sizeof buf, v->get<long long>())
                                              : std::to_chars(buf, buf + sizeof buf, v->get<unsigned long long>());
        out.append(buf, r.ptr);
        return;
    }
    out += json::text(*v).toStdString();
}

// The value of key in a row's members, or null. The rows of one table have their members in one
// order, so the position where the key was last found is looked at first.
const Json *member(const Json::object_t &members, const std::string &key, size_t &position)
{
    if (position < members.size()) {
        const auto &at = members.begin()[std::ptrdiff_t(position)];
        if (at.first.size() == key.size() && std::memcmp(at.first.data(), key.data(), key.size()) == 0)
            return &at.second;
    }
    const auto it = members.find(key);
    if (it == members.end())
        return nullptr;
    position = size_t(it - members.begin());
    return &it->second;
}

// The key text of a row in UTF-8 (see rowKeyText), into out; positions as for member(), one
// for each column.
void keyText(std::string &out, const Json &row, const std::vector<std::string> &columns, std::vector<size_t> &positions)
{
    out.clear();
    const Json::object_t *members = row.is_object() ? &row.get_ref<const Json::object_t &>() : nullptr;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i)
            out += '|';
        appendText(out, members ? member(*members, columns[i], positions[i]) : nullptr);
    }
}

} // namespace

void BloomFilter::add(const QString &key)
{
    Md5Hex md5;
    char hex[32];
    md5.hex(key.toStdString(), hex);
    probes(hexPrefix(hex), m_k, std::uint32_t(m_slots.size()), [this](size_t slot) { m_slots[slot] = 1; });
}

bool BloomFilter::mayContain(const QString &key) const
{
    Md5Hex md5;
    char hex[32];
    md5.hex(key.toStdString(), hex);
    bool all = true;
    probes(hexPrefix(hex), m_k, std::uint32_t(m_slots.size()), [&](size_t slot) { all = all && m_slots[slot] != 0; });
    return all;
}

void BloomFilter::addPrefixes(const std::vector<std::uint32_t> &prefixes)
{
    const std::uint32_t m = std::uint32_t(m_slots.size());
    for (std::uint32_t prefix : prefixes)
        probes(prefix, m_k, m, [this](size_t slot) { m_slots[slot] = 1; });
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

std::string BloomFilter::base64Text() const
{
    // Base64 of the little-endian slot bytes, encoded straight from the slots: three slots are
    // twelve bytes, sixteen characters.
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const size_t byteCount = m_slots.size() * 4;
    std::string out;
    out.resize((byteCount + 2) / 3 * 4);
    char *o = out.data();
    auto put = [&o](std::uint32_t v) {
        *o++ = alphabet[(v >> 18) & 63];
        *o++ = alphabet[(v >> 12) & 63];
        *o++ = alphabet[(v >> 6) & 63];
        *o++ = alphabet[v & 63];
    };
    // Each slot is 0 or 1, so three of them are one of eight sixteen-character texts: bytes
    // a0 a1 a2 a3 b0 b1 b2 b3 c0 c1 c2 c3, a0 the lowest byte of a, each as 0 or 1.
    char groups[8][16];
    for (std::uint32_t g = 0; g < 8; ++g) {
        const std::uint32_t a = g & 1, b = (g >> 1) & 1, c = (g >> 2) & 1;
        const std::uint32_t words[4] = {a << 16, b << 8, c, 0};
        for (int w = 0; w < 4; ++w)
            for (int j = 0; j < 4; ++j)
                groups[g][4 * w + j] = alphabet[(words[w] >> (18 - 6 * j)) & 63];
    }
    const size_t whole = m_slots.size() / 3 * 3;
    const std::uint8_t *slot = m_slots.data();
    for (size_t s = 0; s < whole; s += 3, o += 16)
        std::memcpy(o, groups[slot[s] | (slot[s + 1] << 1) | (slot[s + 2] << 2)], 16);
    // The last one or two slots: four or eight bytes, with padding.
    auto byteAt = [this](size_t i) { return uchar((std::uint32_t(m_slots[i / 4]) >> (8 * (i % 4))) & 0xff); };
    size_t i = whole * 4;
    for (; i + 3 <= byteCount; i += 3)
        put((std::uint32_t(byteAt(i)) << 16) | (std::uint32_t(byteAt(i + 1)) << 8) | byteAt(i + 2));
    if (i < byteCount) {
        const bool two = i + 1 < byteCount;
        const std::uint32_t v = (std::uint32_t(byteAt(i)) << 16) | (two ? std::uint32_t(byteAt(i + 1)) << 8 : 0u);
        *o++ = alphabet[(v >> 18) & 63];
        *o++ = alphabet[(v >> 12) & 63];
        *o++ = two ? alphabet[(v >> 6) & 63] : '=';
        *o++ = '=';
    }
    return out;
}

QString BloomFilter::base64() const
{
    return QString::fromStdString(base64Text());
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

namespace {

// The rows of one table of the key map, digested.
struct TableKeys
{
    std::string name;
    std::vector<std::string> columns;
    std::vector<size_t> positions; // where each column was last found in a row (see member())
    std::vector<std::uint32_t> prefixes; // hexPrefix of each row's key digest, in row order
};

// Digests the key of every row of [from, to) whose table is in the map, into that table's
// prefixes. The rows come table by table, so the table of the row before is tried first.
void digestRows(const Json &rows, size_t from, size_t to, std::vector<TableKeys> &tables)
{
    Md5Hex md5;
    std::string key;
    const std::string *lastName = nullptr;
    TableKeys *last = nullptr;
    const std::string tableKey = "_table_name";
    size_t tablePosition = 0;
    for (size_t i = from; i < to; ++i) {
        const Json &row = rows[i];
        if (!row.is_object())
            continue;
        const Json *t = member(row.get_ref<const Json::object_t &>(), tableKey, tablePosition);
        if (!t || !t->is_string())
            continue;
        const std::string &name = t->get_ref<const std::string &>();
        if (!lastName || name != *lastName) {
            lastName = &name;
            last = nullptr;
            for (TableKeys &table : tables)
                if (table.name == name) {
                    last = &table;
                    break;
                }
        }
        if (!last)
            continue; // a table without keys is not filtered
        keyText(key, row, last->columns, last->positions);
        last->prefixes.push_back(md5.prefix(key));
    }
}

} // namespace

Json buildBlacklist(const Json &changedRows, const SnapshotKeyMap &keyMap)
{
    std::vector<TableKeys> tables;
    tables.reserve(keyMap.size());
    for (const auto &[table, keys] : keyMap) {
        TableKeys t;
        t.name = table.toStdString();
        for (const QString &c : keys)
            t.columns.push_back(c.toStdString());
        t.positions.assign(t.columns.size(), 0);
        tables.push_back(std::move(t));
    }
    // One pass over the rows: each key is digested as its row is met; the filters, sized by the
    // number of rows of their table, take the digests afterwards (a slot array does not depend on
    // the order its keys come in). Large lists are digested in a few slices at once.
    const size_t n = changedRows.is_array() ? changedRows.size() : 0;
    const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
    const size_t slices = n < 20000 ? 1 : std::min<size_t>(std::min(hw, 4u), n / 10000);
    std::vector<std::vector<TableKeys>> digested(slices, tables);
    if (slices == 1) {
        digestRows(changedRows, 0, n, digested[0]);
    } else if (slices > 1) {
        std::vector<std::exception_ptr> errors(slices);
        std::vector<std::thread> pool;
        pool.reserve(slices - 1);
        const auto slice = [&](size_t t) {
            try {
                digestRows(changedRows, n * t / slices, n * (t + 1) / slices, digested[t]);
            } catch (...) {
                errors[t] = std::current_exception();
            }
        };
        for (size_t t = 1; t < slices; ++t)
            pool.emplace_back(slice, t);
        slice(0);
        for (std::thread &th : pool)
            th.join();
        for (const std::exception_ptr &e : errors)
            if (e)
                std::rethrow_exception(e);
    }
    Json out = Json::object();
    for (size_t i = 0; i < tables.size(); ++i) {
        size_t count = 0;
        for (const auto &part : digested)
            count += part[i].prefixes.size();
        if (count == 0)
            continue;
        BloomFilter filter{qint64(count)};
        for (const auto &part : digested)
            filter.addPrefixes(part[i].prefixes);
        out[tables[i].name] = filter.base64Text();
        out[tables[i].name + "_num"] = filter.hashCount();
    }
    return out;
}

} // namespace snapshot_sync
