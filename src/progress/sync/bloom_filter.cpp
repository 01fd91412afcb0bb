#include "progress/sync/bloom_filter.h"

// The direct MD5 routines are marked deprecated in OpenSSL 3 but stay part of libcrypto.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>

#include <algorithm>
#include <charconv>
#include <cmath>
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
        if (MD5_Init(&m_ctx) != 1 || MD5_Update(&m_ctx, data.data(), data.size()) != 1 || MD5_Final(digest, &m_ctx) != 1)
            throw std::runtime_error("MD5 failed");
        static constexpr char digits[] = "0123456789abcdef";
        for (int i = 0; i < 16; ++i) {
            out[2 * i] = digits[digest[i] >> 4];
            out[2 * i + 1] = digits[digest[i] & 0xf];
        }
    }

private:
    MD5_CTX m_ctx;
};

// The probes are stringHash(md5hex + decimal i); the hash runs over the common prefix once.
template<typename F> void probes(const char hex[32], int k, std::uint32_t m, F &&f)
{
    std::uint32_t prefix = 0;
    for (int i = 0; i < 32; ++i)
        prefix = mix(prefix, std::uint32_t(uchar(hex[i])));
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
    for (char c : s)
        if (uchar(c) >= 0x80)
            return false;
    return true;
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

// The key text of a row in UTF-8 (see rowKeyText), into out.
void keyText(std::string &out, const Json &row, const std::vector<std::string> &columns)
{
    out.clear();
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i)
            out += '|';
        const Json *v = nullptr;
        if (row.is_object()) {
            auto it = row.find(columns[i]);
            if (it != row.end())
                v = &*it;
        }
        appendText(out, v);
    }
}

} // namespace

void BloomFilter::add(const QString &key)
{
    Md5Hex md5;
    char hex[32];
    md5.hex(key.toStdString(), hex);
    probes(hex, m_k, std::uint32_t(m_slots.size()), [this](size_t slot) { m_slots[slot] = 1; });
}

bool BloomFilter::mayContain(const QString &key) const
{
    Md5Hex md5;
    char hex[32];
    md5.hex(key.toStdString(), hex);
    bool all = true;
    probes(hex, m_k, std::uint32_t(m_slots.size()), [&](size_t slot) { all = all && m_slots[slot] != 0; });
    return all;
}

void BloomFilter::addRows(const std::vector<const Json *> &rows, const QStringList &keyColumns)
{
    std::vector<std::string> columns;
    columns.reserve(size_t(keyColumns.size()));
    for (const QString &c : keyColumns)
        columns.push_back(c.toStdString());
    const std::uint32_t m = std::uint32_t(m_slots.size());
    // Digests dominate; large filters spread them over a few threads, each marking its own
    // share of the rows; their marks are applied to the one slot array afterwards.
    const size_t n = rows.size();
    const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
    const size_t threads = n < 20000 ? 1 : std::min<size_t>(std::min(hw, 4u), n / 10000);
    auto work = [&](size_t from, size_t to, std::vector<std::uint32_t> &marks) {
        Md5Hex md5;
        std::string key;
        char hex[32];
        for (size_t i = from; i < to; ++i) {
            keyText(key, *rows[i], columns);
            md5.hex(key, hex);
            probes(hex, m_k, m, [&](size_t slot) { marks.push_back(std::uint32_t(slot)); });
        }
    };
    if (threads <= 1) {
        std::vector<std::uint32_t> marks;
        marks.reserve(n * size_t(m_k));
        work(0, n, marks);
        for (std::uint32_t slot : marks)
            m_slots[slot] = 1;
        return;
    }
    std::vector<std::vector<std::uint32_t>> marks(threads);
    std::vector<std::exception_ptr> errors(threads);
    std::vector<std::thread> pool;
    pool.reserve(threads);
    for (size_t t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            try {
                marks[t].reserve((n / threads + 1) * size_t(m_k));
                work(n * t / threads, n * (t + 1) / threads, marks[t]);
            } catch (...) {
                errors[t] = std::current_exception();
            }
        });
    }
    for (std::thread &th : pool)
        th.join();
    for (const std::exception_ptr &e : errors)
        if (e)
            std::rethrow_exception(e);
    for (const auto &list : marks)
        for (std::uint32_t slot : list)
            m_slots[slot] = 1;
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
    const size_t whole = m_slots.size() / 3 * 3;
    for (size_t s = 0; s < whole; s += 3) {
        const std::uint32_t a = std::uint32_t(m_slots[s]), b = std::uint32_t(m_slots[s + 1]),
                            c = std::uint32_t(m_slots[s + 2]);
        // bytes a0 a1 a2 a3 b0 b1 b2 b3 c0 c1 c2 c3, a0 the lowest byte of a
        put(((a & 0xff) << 16) | (((a >> 8) & 0xff) << 8) | ((a >> 16) & 0xff));
        put(((a >> 24) << 16) | ((b & 0xff) << 8) | ((b >> 8) & 0xff));
        put((((b >> 16) & 0xff) << 16) | ((b >> 24) << 8) | (c & 0xff));
        put((((c >> 8) & 0xff) << 16) | (((c >> 16) & 0xff) << 8) | (c >> 24));
    }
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

using RowsByTable = std::unordered_map<std::string, std::vector<const Json *>>;

// The rows of [from, to) by their "_table_name". They come table by table, so the last table's
// list is kept at hand.
void groupRows(const Json &rows, size_t from, size_t to, RowsByTable &out)
{
    const std::string *lastName = nullptr;
    std::vector<const Json *> *last = nullptr;
    for (size_t i = from; i < to; ++i) {
        const Json &row = rows[i];
        const Json *t = json::find(row, "_table_name");
        if (!t || !t->is_string())
            continue;
        const std::string &name = t->get_ref<const std::string &>();
        if (!lastName || name != *lastName) {
            last = &out[name];
            lastName = &name;
        }
        last->push_back(&row);
    }
}

} // namespace

Json buildBlacklist(const Json &changedRows, const SnapshotKeyMap &keyMap)
{
    RowsByTable byTable;
    if (changedRows.is_array()) {
        // Reading a hundred thousand rows is bound by memory latency: large lists are grouped in
        // a few slices at once, then joined in order.
        const size_t n = changedRows.size();
        const size_t slices = n < 20000 ? 1 : std::min<size_t>(4, n / 10000);
        if (slices <= 1) {
            groupRows(changedRows, 0, n, byTable);
        } else {
            std::vector<RowsByTable> parts(slices);
            std::vector<std::thread> pool;
            std::vector<std::exception_ptr> errors(slices);
            pool.reserve(slices - 1);
            for (size_t t = 1; t < slices; ++t)
                pool.emplace_back([&, t] {
                    try {
                        groupRows(changedRows, n * t / slices, n * (t + 1) / slices, parts[t]);
                    } catch (...) {
                        errors[t] = std::current_exception();
                    }
                });
            try {
                groupRows(changedRows, 0, n / slices, parts[0]);
            } catch (...) {
                errors[0] = std::current_exception();
            }
            for (std::thread &th : pool)
                th.join();
            for (const std::exception_ptr &e : errors)
                if (e)
                    std::rethrow_exception(e);
            byTable = std::move(parts[0]);
            for (size_t t = 1; t < slices; ++t)
                for (auto &[name, list] : parts[t]) {
                    auto &into = byTable[name];
                    into.insert(into.end(), list.begin(), list.end());
                }
        }
    }
    Json out = Json::object();
    for (const auto &[table, keys] : keyMap) {
        const std::string name = table.toStdString();
        auto it = byTable.find(name);
        if (it == byTable.end() || it->second.empty())
            continue;
        BloomFilter filter(qint64(it->second.size()));
        filter.addRows(it->second, keys);
        out[name] = filter.base64Text();
        out[name + "_num"] = filter.hashCount();
    }
    return out;
}

} // namespace snapshot_sync
