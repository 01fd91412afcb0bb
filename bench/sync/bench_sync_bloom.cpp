// bench_sync_bloom [COUNT]... [--default-heap]
// The blacklist of COUNT changed answer rows (default 100,000, goal under 50 ms and at most 1.2x,
// and 400,000), against a plain C loop doing the same work on the same parsed rows: each row's
// table name found and compared, its key columns found and written as text joined by "|", the MD5
// of that text through libcrypto's direct routines (as ours digests), the same probes, the slot
// array and EVP_EncodeBlock for the Base64. The loop digests its rows in as many threads as ours
// does for that many rows (one below 20,000 rows, else up to four), so that the ratio compares the
// work and not the number of threads; it is also timed on one thread. Also printed, for
// comparison: the loop of earlier versions, which skipped reading the rows (keys built as C
// strings beforehand) and digested through EVP_Digest. Prints medians of runs taken in turn and
// the ratios.
#include "progress/sync/bloom_filter.h"
#include "core/util/heap.h"

// The direct MD5 routines are marked deprecated in OpenSSL 3 but stay part of libcrypto.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/evp.h>
#include <openssl/md5.h>

#include <QElapsedTimer>
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

std::uint32_t mix(std::uint32_t x, std::uint32_t c)
{
    x += c;
    x += x << 10;
    x ^= x >> 6;
    return x;
}

// The digest's prefix hash: the hex text of the digest folded one character at a time.
std::uint32_t prefixOf(const unsigned char d[16])
{
    static const char hexDigits[] = "0123456789abcdef";
    std::uint32_t prefix = 0;
    for (int i = 0; i < 16; ++i) {
        prefix = mix(prefix, std::uint32_t(uint8_t(hexDigits[d[i] >> 4])));
        prefix = mix(prefix, std::uint32_t(uint8_t(hexDigits[d[i] & 15])));
    }
    return prefix;
}

// The probes of one key's prefix into the slot array.
void markPrefix(std::uint32_t prefix, std::vector<std::int32_t> &slotArray, int m, int k)
{
    for (int i = 0; i < k; ++i) {
        std::uint32_t x = mix(prefix, std::uint32_t('0' + i)); // k < 10 here
        x += x << 3;
        x ^= x >> 11;
        x += x << 15;
        x &= (1u << 30) - 1u;
        slotArray[(x == 0 ? 1u : x) % std::uint32_t(m)] = 1;
    }
}

void mark(const unsigned char d[16], std::vector<std::int32_t> &slotArray, int m, int k)
{
    markPrefix(prefixOf(d), slotArray, m, k);
}

size_t encode(const std::vector<std::int32_t> &slotArray)
{
    std::vector<unsigned char> out(slotArray.size() * 4 / 3 * 4 + 8);
    const int n = EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char *>(slotArray.data()), int(slotArray.size() * 4));
    return size_t(n);
}

void appendNumber(std::string &out, long long v)
{
    char buf[24];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// The reference: the same work as a plain loop written for the one table and its known columns,
// on the same parsed rows, digesting with libcrypto's direct MD5 routines (for keys this short the
// one-shot MD5() and EVP_Digest look the algorithm up again on every call and take two to three
// times as long). Rows [begin, end) are digested into their prefixes.
void plainDigests(const Json &rows, size_t begin, size_t end, std::vector<std::uint32_t> &prefixes)
{
    std::string key;
    MD5_CTX ctx;
    for (size_t i = begin; i < end; ++i) {
        const Json &row = rows[i];
        const auto table = row.find("_table_name");
        if (table == row.end() || table->get_ref<const std::string &>() != "app_user_result")
            continue;
        key.clear();
        key += row.find("uuid")->get_ref<const std::string &>();
        key += '|';
        appendNumber(key, row.find("user_id")->get<long long>());
        key += '|';
        appendNumber(key, row.find("data_id")->get<long long>());
        key += '|';
        key += row.find("bundle_id")->get_ref<const std::string &>();
        unsigned char d[16];
        MD5_Init(&ctx);
        MD5_Update(&ctx, key.data(), key.size());
        MD5_Final(d, &ctx);
        prefixes.push_back(prefixOf(d));
    }
}

// The plain loop over `slices` threads, each digesting a contiguous share of the rows, as many
// as the application's list uses for this many rows; the probes are marked afterwards.
size_t plainLoop(const Json &rows, int m, int k, size_t slices)
{
    const size_t n = rows.size();
    std::vector<std::vector<std::uint32_t>> prefixes(slices);
    std::vector<std::thread> pool;
    for (size_t t = 1; t < slices; ++t)
        pool.emplace_back([&, t] { plainDigests(rows, n * t / slices, n * (t + 1) / slices, prefixes[t]); });
    plainDigests(rows, 0, n / slices, prefixes[0]);
    for (std::thread &th : pool)
        th.join();
    std::vector<std::int32_t> slotArray(size_t(m), 0);
    for (const auto &part : prefixes)
        for (std::uint32_t p : part)
            markPrefix(p, slotArray, m, k);
    return encode(slotArray);
}

// The loop of earlier versions: keys ready as C strings, digested through EVP_Digest.
size_t keysReadyLoop(const std::vector<std::string> &keys, int m, int k)
{
    std::vector<std::int32_t> slotArray(size_t(m), 0);
    for (const std::string &key : keys) {
        unsigned char d[16];
        unsigned int len = 0;
        EVP_Digest(key.data(), key.size(), d, &len, EVP_md5(), nullptr);
        mark(d, slotArray, m, k);
    }
    return encode(slotArray);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool measure(int count)
{
    Json rows = Json::array();
    std::vector<std::string> keys;
    for (int i = 0; i < count; ++i) {
        const std::string uuid = "4f1c2a9e-0000-4000-8000-" + std::to_string(i);
        rows.push_back({{"_table_name", "app_user_result"}, {"uuid", uuid}, {"user_id", 7}, {"data_id", i},
                        {"bundle_id", "com.plimb.tiku.vorlanex"}});
        keys.push_back(uuid + "|7|" + std::to_string(i) + "|com.plimb.tiku.vorlanex");
    }
    const SnapshotKeyMap keyMap = {{"app_user_collect", {"question_id", "user_id", "bundle_id"}},
                                   {"app_user_paper", {"uuid", "user_id", "bundle_id"}},
                                   {"app_user_result", {"uuid", "user_id", "data_id", "bundle_id"}}};
    const int m = BloomFilter::slotCountFor(count), k = BloomFilter::hashCountFor(count);

    // As many slices as the application's list digests this many rows in.
    const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
    const size_t slices = count < 20000 ? 1 : std::min<size_t>(std::min(hw, 4u), size_t(count) / 10000);

    std::vector<double> ours, plain, plainOne, ready;
    size_t sink = 0;
    for (int r = 0; r < 11; ++r) {
        QElapsedTimer t;
        t.start();
        const Json blacklist = snapshot_sync::buildBlacklist(rows, keyMap);
        sink += blacklist.size();
        ours.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        sink += plainLoop(rows, m, k, slices);
        plain.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        sink += plainLoop(rows, m, k, 1);
        plainOne.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        sink += keysReadyLoop(keys, m, k);
        ready.push_back(t.nsecsElapsed() / 1e6);
    }
    const double a = median(ours), b = median(plain), b1 = median(plainOne), c = median(ready);
    std::printf("blacklist of %d rows: %.1f ms%s; plain C loop on the rows in %zu slice%s as ours %.1f ms, "
                "ratio %.2f (goal <= 1.2); the plain loop on one thread %.1f ms (ratio %.2f); keys ready, "
                "EVP %.1f ms (ratio %.2f)%s\n",
                count, a, count == 100000 ? " (goal < 50)" : "", slices, slices == 1 ? "" : "s", b,
                b > 0 ? a / b : 0.0, b1, b1 > 0 ? a / b1 : 0.0, c, c > 0 ? a / c : 0.0, sink ? "" : " ");
    // Met: at most 1.2x the plain loop, and under 50 ms at 100,000 rows.
    return (b <= 0 || a / b <= 1.2) && (count != 100000 || a < 50);
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<int> counts;
    bool defaultHeap = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--default-heap") == 0)
            defaultHeap = true;
        else
            counts.push_back(std::max(1, std::atoi(argv[i])));
    }
    // The heap as the application's main sets it up (with --default-heap, as the C library
    // leaves it).
    if (!defaultHeap)
        Heap::keepFreedMemory();
    if (counts.empty())
        counts = {100000, 400000};
    bool met = true;
    for (int count : counts)
        met = measure(count) && met;
    std::printf(met ? "goal met\n" : "goal NOT met\n");
    return met ? 0 : 1;
}
