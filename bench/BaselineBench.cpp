// Baselines every other figure is reported against: a plain std::tanh loop.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{

void BM_Baseline_TanhLoop(benchmark::State& state)
{
    const auto n = (size_t) state.range(0);
    std::vector<double> buffer(n);
    for (size_t i = 0; i < n; ++i)
        buffer[i] = std::sin(0.01 * (double) i) * 4.0;
    for (auto _ : state)
    {
        for (auto& x : buffer)
            x = std::tanh(x);
        benchmark::DoNotOptimize(buffer.data());
        // The loop above overwrites its input, so the sine is written afresh. Otherwise each pass
        // would shape the previous output and the values would shrink towards zero: 4 gives
        // 0.9993, then 0.7613.
        for (size_t i = 0; i < n; ++i)
            buffer[i] = std::sin(0.01 * (double) i) * 4.0;
    }
    state.SetItemsProcessed((int64_t) state.iterations() * (int64_t) n);
}
BENCHMARK(BM_Baseline_TanhLoop)->Arg(64)->Arg(512);

} // namespace
