// Sorting a language pack's labels written in falling id order (the worst case of an
// exchange sort) with LanguageManager::SortById, against std::stable_sort of the same table
// in the same run. Counters: sort_ms, ref_ms (std::stable_sort), ratio = sort / ref.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "app/language_manager.h"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<app::LanguageEntry> FallingTable(int count) {
    std::vector<app::LanguageEntry> table;
    table.reserve(static_cast<size_t>(count));
    for (int id = count - 1; id >= 0; --id)
        table.push_back({id, u"label text " + std::u16string(1, char16_t(u'a' + id % 26))});
    return table;
}

void BM_SortFallingLabels(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::vector<app::LanguageEntry> falling = FallingTable(count);
    double sortMs = 0, refMs = 0;
    for (auto _ : state) {
        std::vector<app::LanguageEntry> a = falling, b = falling;
        auto start = Clock::now();
        app::LanguageManager::SortById(a);
        sortMs += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        start = Clock::now();
        std::stable_sort(b.begin(), b.end(), [](const app::LanguageEntry& x, const app::LanguageEntry& y) {
            return static_cast<uint32_t>(x.id) < static_cast<uint32_t>(y.id);
        });
        refMs += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        benchmark::DoNotOptimize(a.data());
        benchmark::DoNotOptimize(b.data());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["sort_ms"] = sortMs / n;
    state.counters["ref_ms"] = refMs / n;
    state.counters["ratio"] = sortMs / refMs;
}

} // namespace

BENCHMARK(BM_SortFallingLabels)->Arg(10000)->Arg(60000)->Unit(benchmark::kMillisecond)->Iterations(10);

BENCHMARK_MAIN();
