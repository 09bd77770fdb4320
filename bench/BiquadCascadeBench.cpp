// The cascade's block kernels against a plain sample-by-sample direct form loop over the same
// sections (the baseline of this file).

#include "dvfx/dsp/BiquadCascade.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

dvfx::SectionList<24> design (int sections)
{
    dvfx::SectionList<24> list;
    // The list holds 24 sections at most, so the benchmark arguments must not go beyond that.
    list.count = sections;
    for (int i = 0; i < sections; ++i)
    {
        // Gives each section different values: radius 0.9 and angle 0.05 for the first, 0.67 and
        // 2.35 for the 24th. The radius stays below 1 and the angle below pi throughout.
        const double r = 0.9 - 0.01 * i, theta = 0.05 + 0.1 * i;
        list.sections[(size_t) i] = { r * std::cos (theta), r * std::sin (theta), true, -0.5, 0.3, false, 0.1, false, false };
    }
    return list;
}

void fill (std::vector<double>& x)
{
    // Starts at phase zero on each call, so a refilled buffer holds the same input in every
    // iteration. The kernels work in place and would otherwise filter their own earlier output.
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = std::sin (0.01 * (double) i);
}

void BM_Cascade_PlainLoop (benchmark::State& state)
{
    const int sections = (int) state.range (0), n = 512;
    const auto list = design (sections);
    std::vector<dvfx::BiquadCoefficients> c;
    for (int i = 0; i < sections; ++i)
        c.push_back (dvfx::coefficientsFromSection (list.sections[(size_t) i]));
    // One state per section and channel, the channels one after the other: with 24 sections the
    // left uses 0 to 23 and the right 24 to 47. The states carry over between iterations, like
    // those of the cascades below.
    std::vector<dvfx::BiquadState> st ((size_t) (2 * sections));
    std::vector<double> l ((size_t) n), r ((size_t) n);

    for (auto _ : state)
    {
        fill (l);
        fill (r);
        for (int k = 0; k < n; ++k)
            for (int ch = 0; ch < 2; ++ch)
            {
                double x = ch == 0 ? l[(size_t) k] : r[(size_t) k];
                for (int i = 0; i < sections; ++i)
                {
                    auto& s = st[(size_t) (ch * sections + i)];
                    const auto& q = c[(size_t) i];
                    const double y = q.b0 * x + q.b1 * s.x1 + q.b2 * s.x2 - q.a1 * s.y1 - q.a2 * s.y2;
                    // The braces read the old x1 and y1 into a new state before s is assigned, so
                    // the delays shift by one without a temporary of their own.
                    s = { x, s.x1, y, s.y1 };
                    // The output of this section is the input of the next, which makes the
                    // sections a series.
                    x = y;
                }
                (ch == 0 ? l[(size_t) k] : r[(size_t) k]) = x;
            }
        benchmark::DoNotOptimize (l.data());
        benchmark::DoNotOptimize (r.data());
    }
    // Counts samples over both channels, 1024 per iteration, as the other benchmarks here do, so
    // the rates can be compared directly.
    state.SetItemsProcessed ((int64_t) state.iterations() * n * 2);
}
BENCHMARK (BM_Cascade_PlainLoop)->Arg (2)->Arg (24);

void BM_Cascade_Stereo (benchmark::State& state)
{
    const int n = 512;
    dvfx::BiquadCascade<24> cascade;
    cascade.setSections (design ((int) state.range (0)));
    cascade.reset();
    std::vector<double> l ((size_t) n), r ((size_t) n);
    // Both channels go through one cascade in a single call, in place.
    double* ch[2] = { l.data(), r.data() };

    for (auto _ : state)
    {
        fill (l);
        fill (r);
        cascade.process (ch, n, 2);
        benchmark::DoNotOptimize (l.data());
        benchmark::DoNotOptimize (r.data());
    }
    state.SetItemsProcessed ((int64_t) state.iterations() * n * 2);
}
BENCHMARK (BM_Cascade_Stereo)->Arg (2)->Arg (24);

void BM_Cascade_MonoTwice (benchmark::State& state)
{
    const int n = 512;
    // Each channel needs its own cascade, because the filter state lives in the object: a single
    // one called twice would carry the left channel's history into the right.
    dvfx::BiquadCascade<24> left, right;
    for (auto* c : { &left, &right })
    {
        c->setSections (design ((int) state.range (0)));
        c->reset();
    }
    std::vector<double> l ((size_t) n), r ((size_t) n);
    double* cl[1] = { l.data() };
    double* cr[1] = { r.data() };

    for (auto _ : state)
    {
        fill (l);
        fill (r);
        left.process (cl, n, 1);
        right.process (cr, n, 1);
        benchmark::DoNotOptimize (l.data());
        benchmark::DoNotOptimize (r.data());
    }
    state.SetItemsProcessed ((int64_t) state.iterations() * n * 2);
}
BENCHMARK (BM_Cascade_MonoTwice)->Arg (2)->Arg (24);

// Five sections (the size of the minimum phase correction) on two channels at the block sizes of
// the engine suite: the per-call cost shows as the difference between the two sizes per sample.
void BM_Cascade_StereoBlock (benchmark::State& state)
{
    const int n = (int) state.range (0);
    dvfx::BiquadCascade<24> cascade;
    cascade.setSections (design (5));
    cascade.reset();
    std::vector<double> source ((size_t) n), l ((size_t) n), r ((size_t) n);
    // The sine is computed once and only copied in the loop, which keeps std::sin out of the
    // figures and lets the cost of a call show at 64 samples.
    fill (source);
    double* ch[2] = { l.data(), r.data() };

    for (auto _ : state)
    {
        std::copy (source.begin(), source.end(), l.begin());
        std::copy (source.begin(), source.end(), r.begin());
        cascade.process (ch, n, 2);
        benchmark::DoNotOptimize (l.data());
        benchmark::DoNotOptimize (r.data());
    }
    state.SetItemsProcessed ((int64_t) state.iterations() * n * 2);
}
BENCHMARK (BM_Cascade_StereoBlock)->Arg (64)->Arg (512);

} // namespace
