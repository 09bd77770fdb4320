// Paint cost of a frequency display per frame (the analyzer repaints at the editor's timer rate):
// with the grid drawn from its cached image against drawing the grid (text layout of its labels)
// every time, the baseline of the same run; and the band paths of a 600-column spectrum.

#include "dvfx/gui/CurvePaths.h"
#include "dvfx/gui/FreqDisplay.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{

// Arguments: the cache (0 off, 1 on) and the editor's scale in percent.
void BM_FreqDisplay_PaintFrame(benchmark::State& state)
{
    dvfx::FreqDisplay display;
    display.setSize(600, 200);
    display.gridLines = true;
    display.cacheBackground = state.range(0) != 0;
    const float scale = (float) state.range(1) / 100.0f;
    juce::Image frame(juce::Image::RGB, juce::roundToInt(600 * scale), juce::roundToInt(200 * scale), true);
    for (auto _ : state)
    {
        juce::Graphics g(frame);
        g.addTransform(juce::AffineTransform::scale(scale));
        display.paint(g);
        benchmark::DoNotOptimize(frame.getPixelData());
    }
    state.SetLabel(display.cacheBackground ? "grid from the cached image" : "grid drawn every frame (baseline)");
}
BENCHMARK(BM_FreqDisplay_PaintFrame)
    ->Args({ 0, 100 })->Args({ 1, 100 })->Args({ 0, 125 })->Args({ 1, 125 })->Args({ 0, 200 })->Args({ 1, 200 })
    ->Unit(benchmark::kMicrosecond);

void BM_BandPaths_600Columns(benchmark::State& state)
{
    dvfx::FreqDisplay display;
    display.setSize(600, 200);
    std::vector<std::pair<float, float>> columns;
    for (int i = 0; i < 600; ++i)
    {
        const float level = -20.0f + 15.0f * std::sin((float) i * 0.05f);
        columns.push_back({ level + 3.0f, level - 3.0f });
    }
    juce::Path outline, fill, centre;
    for (auto _ : state)
    {
        dvfx::buildMinMaxBandPaths(columns, outline, fill, centre, display, 2.5f);
        benchmark::DoNotOptimize(outline.getBounds());
    }
    state.SetItemsProcessed((int64_t) state.iterations() * 600);
}
BENCHMARK(BM_BandPaths_600Columns)->Unit(benchmark::kMicrosecond);

} // namespace
