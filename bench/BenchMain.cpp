#include "bench/BenchReport.h"

#include <cstdlib>
#include <cstring>

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include "dvfx/shapers/WideKernels.h"

namespace fwbench
{
void registerEngineSuite();
void registerPluginBenchmarks();
} // namespace fwbench

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    // FENWARP_BENCH_AVX2_FORMS=1 measures the kernels' AVX2 forms (the paired eight lanes, the wave
    // folder's four lanes) on a processor that has AVX-512F, as processors without it run them.
    if (const char* avx2 = std::getenv ("FENWARP_BENCH_AVX2_FORMS"); avx2 != nullptr && std::strcmp (avx2, "1") == 0)
        if (dvfx::wideKernels::available() && dvfx::wideKernels::eightLanes)
            dvfx::wideKernels::eightLanesNative = false;
    fwbench::registerEngineSuite();
    fwbench::registerPluginBenchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    fwbench::BenchReport report;
    benchmark::RunSpecifiedBenchmarks(&report);
    benchmark::Shutdown();
    return 0;
}
