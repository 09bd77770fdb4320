// Paint cost of the frequency view as the frequency section shows it (308 x 109 at the design
// size) at 125 %: a live input and output spectrum (both republished every frame, as the timer
// pass does, and drawn as a pair), the dynamics A spectrum as a line, three enabled filter bands
// (one selected, with its edge handles and ring) and the summed response; then the same with one
// band modulated (its curve recomputed every frame). Baseline of the same run: the empty
// frequency display of the same size with its grid.
//   frequencyview/paint125/...: ms_per_frame (goal: under 2 ms); the report's table gives each as a
//   ratio to the baseline.

#include "dvfx/dsp/FilterFactory.h"
#include "dvfx/gui/FreqDisplay.h"
#include "product/definitions/Identifiers.h"
#include "product/editor/fenwarpGUI.h"
#include "product/processor/FenwarpAudioProcessor.h"
#include "product/views/FrequencyView.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
namespace ids = dvfx::ids;

constexpr float scale = 1.25f;
constexpr int viewWidth = 308;
constexpr int viewHeight = 109;

struct BenchEditor : fenwarpGUI
{
    explicit BenchEditor(FenwarpAudioProcessor& p) : fenwarpGUI(p) {}
    dvfx::FilterFactory* getFilterFactory() override { return &factory; }
    dvfx::fenwarpFilterFactory factory;
};

// A spectrum of 400 levels like the analyzer's: falling with frequency, a peak, some ripple that
// moves from frame to frame.
// The loop's wall time per frame in ms, as a counter for the report's table (a plain number: the
// console would print an inverted rate counter in seconds).
template <class Frame>
void timeFrames(benchmark::State& state, Frame&& frame)
{
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        frame();
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    state.counters["ms_per_frame"] = elapsed.count() / (double) state.iterations();
}

juce::MemoryBlock spectrumFrame(int frame, float offset)
{
    std::vector<float> v(400);
    for (int i = 0; i < 400; ++i)
        v[(size_t) i] = offset - 0.08f * (float) i + 6.0f * std::sin(0.21f * (float) i + 0.3f * (float) frame)
                        + (std::abs(i - 120) < 4 ? 30.0f : 0.0f);
    return juce::MemoryBlock(v.data(), v.size() * sizeof(float));
}

struct Scene
{
    Scene()
    {
        processor.setPlayConfigDetails(2, 2, 48000.0, 512);
        processor.prepareToPlay(48000.0, 512);
        editor = std::make_unique<BenchEditor>(processor);
        view = std::make_unique<FrequencyView>(editor.get());
        editor->addAndMakeVisible(*view);
        view->setBounds(12, 0, viewWidth, viewHeight);

        analyzer = processor.getPluginData().getChildWithName(ids::analyzer);
        for (const auto& id : { ids::analyzerpreenabled, ids::analyzerpostenabled, ids::analyzerdynaenabled })
            analyzer.setProperty(id, true, nullptr);
        const struct
        {
            int type;
            double freq, gain;
            int position;
        } bands[] { { 5, 120.0, 6.0, 0 }, { 2, 1000.0, -9.0, 1 }, { 0, 6000.0, 0.0, 4 } };
        auto filters = processor.getPluginData().getChildWithName(ids::filters);
        for (int i = 0; i < 3; ++i)
        {
            auto b = filters.getChild(i);
            b.setProperty(ids::type, bands[i].type, nullptr);
            b.setProperty(ids::freq, bands[i].freq, nullptr);
            b.setProperty(ids::gain, bands[i].gain, nullptr);
            b.setProperty(ids::position, bands[i].position, nullptr);
            b.setProperty(ids::enabled, true, nullptr);
            b.setProperty(ids::selected, i == 1, nullptr);
        }
        modulated = filters.getChild(1);
    }

    // One frame as the editor makes it: the timer pass publishes, the view paints.
    void frame(bool modulate)
    {
        analyzer.getChildWithName(ids::anlzdatapre).setProperty(ids::vd, spectrumFrame(count, -20.0f), nullptr);
        analyzer.getChildWithName(ids::anlzdatapost).setProperty(ids::vd, spectrumFrame(count + 7, -24.0f), nullptr);
        analyzer.getChildWithName(ids::anlzdatadyna).setProperty(ids::vd, spectrumFrame(count + 3, -30.0f), nullptr);
        if (modulate)
            modulated.setProperty(ids::timestamp, (double) count, nullptr);
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(scale));
        view->paintEntireComponent(g, false);
        ++count;
    }

    FenwarpAudioProcessor processor;
    std::unique_ptr<BenchEditor> editor;
    std::unique_ptr<FrequencyView> view;
    juce::ValueTree analyzer, modulated;
    juce::Image image { juce::Image::ARGB, juce::roundToInt(viewWidth * scale), juce::roundToInt(viewHeight * scale), true };
    int count = 0;
};

void BM_FrequencyView_Paint125(benchmark::State& state)
{
    Scene scene;
    const bool modulate = state.range(0) != 0;
    for (int i = 0; i < 5; ++i)
        scene.frame(modulate); // the cached grid is drawn once
    timeFrames(state, [&] { scene.frame(modulate); });
}
BENCHMARK(BM_FrequencyView_Paint125)->Name("frequencyview/paint125/three bands, live spectra")->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrequencyView_Paint125)->Name("frequencyview/paint125/one band modulated")->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FreqDisplay_EmptyPaint125(benchmark::State& state)
{
    dvfx::FreqDisplay display;
    display.setBounds(0, 0, viewWidth, viewHeight);
    juce::Image image(juce::Image::ARGB, juce::roundToInt(viewWidth * scale), juce::roundToInt(viewHeight * scale), true);
    timeFrames(state, [&] {
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(scale));
        display.paintEntireComponent(g, false);
    });
}
BENCHMARK(BM_FreqDisplay_EmptyPaint125)->Name("frequencyview/paint125/baseline: empty display")->Unit(benchmark::kMillisecond);

} // namespace
