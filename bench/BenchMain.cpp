#include "bench/BenchReport.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace fwbench
{
void registerEngineSuite();
void registerPluginBenchmarks();
} // namespace fwbench

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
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
