// Cost of the shaper kernels per oversampled sample and channel: the plain curve and the first-
// and second-order antiderivative modes of each clip shape and of the steps shaper, stereo, in
// blocks of 512 at a ramp step of 4 (4x oversampling). Compare with BM_Baseline_TanhLoop.

#include "dvfx/dsp/ClipShapes.h"
#include "dvfx/shapers/Steps.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
template <class Shaper>
void runKernel (benchmark::State& state, Shaper& shaper)
{
    const int order = (int) state.range (0);
    const int n = 512;
    std::vector<double> source ((size_t) n), left ((size_t) n), right ((size_t) n);
    for (int i = 0; i < n; ++i)
        source[(size_t) i] = 1.5 * std::sin (0.037 * i);
    double* ch[2] = { left.data(), right.data() };
    for (auto _ : state)
    {
        std::copy (source.begin(), source.end(), left.begin());
        std::copy (source.begin(), source.end(), right.begin());
        shaper.process (order, ch, 2, n, 4);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }
    state.SetItemsProcessed ((int64_t) state.iterations() * 2 * n);
}

template <class Shaper>
void BM_ShaperKernel (benchmark::State& state)
{
    Shaper shaper;
    shaper.recomputeCoefficients();
    shaper.reset ((int) state.range (0));
    runKernel (state, shaper);
}

#define SHAPER_KERNEL_ORDERS ->Arg (0)->Arg (1)->Arg (2)->Arg (24)
BENCHMARK_TEMPLATE (BM_ShaperKernel, dvfx::SoftSaturatorKnee<2, dvfx::nonlinearFunctions::TanhFnc>) SHAPER_KERNEL_ORDERS;
BENCHMARK_TEMPLATE (BM_ShaperKernel, dvfx::SoftSaturatorKnee<2, dvfx::nonlinearFunctions::TapeSatFnc>) SHAPER_KERNEL_ORDERS;
BENCHMARK_TEMPLATE (BM_ShaperKernel, dvfx::SoftSaturatorKnee<2, dvfx::nonlinearFunctions::DistortionFnc>) SHAPER_KERNEL_ORDERS;
BENCHMARK_TEMPLATE (BM_ShaperKernel, dvfx::SoftSaturatorKnee<2, dvfx::nonlinearFunctions::HyperboloidFnc>) SHAPER_KERNEL_ORDERS;
BENCHMARK_TEMPLATE (BM_ShaperKernel, dvfx::ClipLogLog<2>) SHAPER_KERNEL_ORDERS;
BENCHMARK_TEMPLATE (BM_ShaperKernel, dvfx::Steps<2>) SHAPER_KERNEL_ORDERS;
} // namespace
