// bench_sync_bloom [COUNT]...
// The blacklist of COUNT changed answer rows (default 100,000, goal under 50 ms and at most 1.2x,
// and 400,000), against a plain C loop doing the same work on keys built beforehand: OpenSSL's
// MD5, the same probes, the slot array and EVP_EncodeBlock for the Base64. Prints medians of
// paired runs and their ratio.
#include "progress/sync/bloom_filter.h"

#include <openssl/evp.h>

#include <QElapsedTimer>
#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::uint32_t mix(std::uint32_t x, std::uint32_t c)
{
    x += c;
    x += x << 10;
    x ^= x >> 6;
    return x;
}

// The reference: the same scheme as a plain loop, keys ready as C strings.
size_t plainLoop(const std::vector<std::string> &keys, int m, int k)
{
    std::vector<std::int32_t> slotArray(size_t(m), 0);
    static const char hexDigits[] = "0123456789abcdef";
    for (const std::string &key : keys) {
        unsigned char d[16];
        unsigned int len = 0;
        EVP_Digest(key.data(), key.size(), d, &len, EVP_md5(), nullptr);
        std::uint32_t prefix = 0;
        for (int i = 0; i < 16; ++i) {
            prefix = mix(prefix, std::uint32_t(uint8_t(hexDigits[d[i] >> 4])));
            prefix = mix(prefix, std::uint32_t(uint8_t(hexDigits[d[i] & 15])));
        }
        for (int i = 0; i < k; ++i) {
            std::uint32_t x = mix(prefix, std::uint32_t('0' + i)); // k < 10 here
            x += x << 3;
            x ^= x >> 11;
            x += x << 15;
            x &= (1u << 30) - 1u;
            slotArray[(x == 0 ? 1u : x) % std::uint32_t(m)] = 1;
        }
    }
    std::vector<unsigned char> out(slotArray.size() * 4 / 3 * 4 + 8);
    const int n = EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char *>(slotArray.data()), int(slotArray.size() * 4));
    return size_t(n);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int measure(int count)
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
    BloomFilter sizing(count);

    std::vector<double> ours, plain;
    size_t sink = 0;
    for (int r = 0; r < 11; ++r) {
        QElapsedTimer t;
        t.start();
        const Json blacklist = snapshot_sync::buildBlacklist(rows, keyMap);
        sink += blacklist.size();
        ours.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        sink += plainLoop(keys, sizing.slotCount(), sizing.hashCount());
        plain.push_back(t.nsecsElapsed() / 1e6);
    }
    const double a = median(ours), b = median(plain);
    std::printf("blacklist of %d rows: %.1f ms%s, plain C loop %.1f ms, ratio %.2f (goal <= 1.2)%s\n", count, a,
                count == 100000 ? " (goal < 50)" : "", b, b > 0 ? a / b : 0.0, sink ? "" : " ");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(std::max(1, std::atoi(argv[i])));
    if (counts.empty())
        counts = {100000, 400000};
    for (int count : counts)
        measure(count);
    return 0;
}
