// Making 1,000,000 unique keys: how fast, and that none repeats.
#include "db/UniqueKey.h"

#include <QSet>
#include <benchmark/benchmark.h>

namespace {

void newUniqueKeys(benchmark::State& state)
{
    const int count = int(state.range(0));
    for (auto _ : state) {
        QSet<QString> keys;
        keys.reserve(count);
        for (int i = 0; i < count; ++i)
            keys.insert(ek::newUniqueKey());
        // QSet drops repeats, so a size below count means some key was made twice; the round then
        // ends with an error.
        if (keys.size() != count) {
            state.SkipWithError("a unique key was made twice");
            return;
        }
        // This is reached only when the sizes match, so it records 0.
        state.counters["collisions"] = double(count - keys.size());
    }
    // For example, one round of 1,000,000 keys gives 1,000,000 items.
    state.SetItemsProcessed(state.iterations() * count);
}

} // namespace

BENCHMARK(newUniqueKeys)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
