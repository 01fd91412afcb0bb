// The blacklist of 100,000 changed answer rows (goal: under 50 ms).
#include "progress/sync/bloom_filter.h"

#include <benchmark/benchmark.h>

static void BM_Blacklist100k(benchmark::State &state)
{
    Json rows = Json::array();
    for (int i = 0; i < 100000; ++i)
        rows.push_back({{"_table_name", "app_user_result"}, {"uuid", "4f1c2a9e-0000-4000-8000-" + std::to_string(i)},
                        {"user_id", 7}, {"data_id", i}, {"bundle_id", "com.plimb.tiku.vorlanex"}});
    const SnapshotKeyMap keys = {{"app_user_collect", {"question_id", "user_id", "bundle_id"}},
                                 {"app_user_paper", {"uuid", "user_id", "bundle_id"}},
                                 {"app_user_result", {"uuid", "user_id", "data_id", "bundle_id"}}};
    for (auto _ : state)
        benchmark::DoNotOptimize(snapshot_sync::buildBlacklist(rows, keys).dump());
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_Blacklist100k)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
