/*
 * Times the search for the last free handle in a nearly full generator and reports the share of
 * searches that found none.
 */
#include "core/ToolList.h"
#include "handles/FuncClasses.h"

#include <benchmark/benchmark.h>

using namespace kestrix;

namespace {

// 4999 of 5000 handles in use: each call tests up to 4999 random candidates.
void BM_AllocateHandleAlmostFull(benchmark::State& state) {
    THandleGenerator g = kestrix::makeToolHandleGenerator();
    for (std::uint32_t h = 1; h <= 5000; ++h)
        if (h != 2500)
            g.RegisterHandle(h);
    std::int64_t failures = 0;
    for (auto _ : state) {
        // Releasing the found handle leaves 2500 free again for the next iteration; 0 means
        // failure, with nothing to release.
        const auto h = g.AllocateHandle();
        if (h == 0)
            ++failures;
        else
            g.ReleaseHandle(h);
    }
    state.counters["failure_rate"] =
        static_cast<double>(failures) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_AllocateHandleAlmostFull)->Unit(benchmark::kMicrosecond);

} // namespace
