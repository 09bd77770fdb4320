// The processor's display memory: the oscilloscope captures and the analyzer engines hold memory
// only while the timer pass reads them out (an editor open, their display shown, their switch on),
// the blocks after a read-out started or stopped allocate nothing, and the audio output is the
// same whatever the displays do. (The hand-over between threads: DisplayReadOutThreadsTest.)

#include "core/AllocationCounter.h"
#include "core/UserFolderSandbox.h"
#include "dvfx/dsp/FrequencyAnalyzerProc.h"
#include "dvfx/dsp/SignalDisplayProc.h"
#include "product/definitions/Identifiers.h"
#include "product/processor/FenwarpAudioProcessor.h"
#include "product/processor/FrequencyAnalyzerController.h"
#include "product/processor/OscilloscopeController.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>

namespace
{
namespace ids = dvfx::ids;

constexpr double rate = 48000.0;
constexpr int blockSize = 256;

void prepare(FenwarpAudioProcessor& p)
{
    p.setPlayConfigDetails(2, 2, rate, blockSize);
    p.prepareToPlay(rate, blockSize);
}

void fillBlock(juce::AudioBuffer<float>& block, int64_t position)
{
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < blockSize; ++k)
        {
            const double t = (double) (position + k) / rate;
            block.setSample(c, k, (float) (0.5 * std::sin(2.0 * M_PI * 220.0 * t) + 0.2 * std::sin(2.0 * M_PI * (1201.0 + 50.0 * c) * t)));
        }
}

// What the displays hold: per capture whether it records, per analyzer tap the largest FFT size
// the memory of its first engine serves (0: none), and whether any second engine holds memory.
struct DisplayMemory
{
    std::array<bool, 4> recording {};
    std::array<int, 4> analyzerCapacity {};
    bool secondEngines = false;

    bool operator==(const DisplayMemory&) const = default;
};

DisplayMemory displayMemoryOf(FenwarpAudioProcessor& p)
{
    DisplayMemory m;
    for (int k = 0; k < 4; ++k)
        m.recording[(size_t) k] = p.getOscilloscopeController().captureNode->getCapture(k).isRecording();
    for (int a = 0; a < 4; ++a)
    {
        auto& analyzer = p.getAnalyzerController().analyzers[(size_t) a]->getAnalyzer();
        m.analyzerCapacity[(size_t) a] = analyzer.getEngine(0).getMemoryCapacity();
        m.secondEngines = m.secondEngines || analyzer.getEngine(1).hasMemory();
    }
    return m;
}

juce::String describe(const DisplayMemory& m)
{
    juce::String s("captures");
    for (bool r : m.recording)
        s << (r ? " on" : " off");
    s << ", analyzers";
    for (int c : m.analyzerCapacity)
        s << " " << c;
    return s + (m.secondEngines ? ", second engines hold memory" : "");
}

// The displays a user goes through, with what each step leaves in memory.
struct Step
{
    const char* what;
    std::function<void(FenwarpAudioProcessor&)> apply;
    DisplayMemory expected;
};

std::function<void(FenwarpAudioProcessor&)> setParam(const juce::Identifier& id, juce::var v)
{
    return [id, v](FenwarpAudioProcessor& p) { p.getParams().setProperty(id, v, nullptr); };
}

std::function<void(FenwarpAudioProcessor&)> setIn(const juce::Identifier& child, const juce::Identifier& id, juce::var v)
{
    return [child, id, v](FenwarpAudioProcessor& p) { p.getPluginData().getChildWithName(child).setProperty(id, v, nullptr); };
}

const std::vector<Step>& steps()
{
    static const std::vector<Step> table {
        { "no editor", [](FenwarpAudioProcessor&) {}, {} },
        { "editor open on the oscilloscope",
          [](FenwarpAudioProcessor& p) {
              p.getParams().setProperty(ids::widescopetab, 1, nullptr);
              p.getParams().setProperty(ids::editorsopen, 1, nullptr);
          },
          { { false, false, false, true }, {} } },
        { "input capture on", setIn(ids::signaldisplay, ids::preenabled, true), { { false, false, true, true }, {} } },
        { "output capture off", setIn(ids::signaldisplay, ids::postenabled, false), { { false, false, true, false }, {} } },
        { "spectrum shown", setParam(ids::widescopetab, 0), { {}, { 0, 8192, 0, 0 } } },
        { "largest resolution", setIn(ids::analyzer, ids::analyzerresolution, 3), { {}, { 0, 32768, 0, 0 } } },
        { "input analyzer on", setIn(ids::analyzer, ids::analyzerpreenabled, true), { {}, { 32768, 32768, 0, 0 } } },
        { "oscilloscope shown again", setParam(ids::widescopetab, 1), { { false, false, true, false }, {} } },
        { "editor closed", setParam(ids::editorsopen, 0), {} },
        { "defaults back",
          [](FenwarpAudioProcessor& p) {
              setIn(ids::signaldisplay, ids::preenabled, false)(p);
              setIn(ids::signaldisplay, ids::postenabled, true)(p);
              setIn(ids::analyzer, ids::analyzerpreenabled, false)(p);
              setIn(ids::analyzer, ids::analyzerresolution, 1)(p);
          },
          {} },
    };
    return table;
}

class ProcessorDisplayMemory : public ::testing::Test
{
protected:
    void SetUp() override { prepare(processor); }

    fwtest::UserFolderSandbox sandbox;
    FenwarpAudioProcessor processor;
    juce::AudioBuffer<float> block { 2, blockSize };
    juce::MidiBuffer midi;
    int64_t position = 0;
};

TEST_F(ProcessorDisplayMemory, DisplaysHoldMemoryOnlyWhileTheirReadOutRunsAndBlocksAllocateNothing)
{
    // The timer pass between blocks starts and stops the read-outs; the blocks are counted.
    size_t allocations = 0;
    for (const auto& step : steps())
    {
        SCOPED_TRACE(step.what);
        step.apply(processor);
        for (int b = 0; b < 20; ++b, position += blockSize)
        {
            fillBlock(block, position);
            {
                const fwtest::AllocationCounter counter;
                processor.processBlock(block, midi);
                if (position > 0)
                    allocations += counter.count();
            }
            if (b % 5 == 4)
                processor.periodicUpdate();
        }
        const auto held = displayMemoryOf(processor);
        EXPECT_TRUE(held == step.expected) << describe(held);
    }
    if (fwtest::AllocationCounter::isAvailable())
    {
        EXPECT_EQ(allocations, 0u);
    }
}

TEST_F(ProcessorDisplayMemory, ACaptureSwitchedOnAgainPublishesOnlyOnceItRecordedAgain)
{
    const auto playAndPass = [&](int blocks) {
        for (int b = 0; b < blocks; ++b, position += blockSize)
        {
            fillBlock(block, position);
            processor.processBlock(block, midi);
        }
        processor.periodicUpdate();
    };
    auto display = processor.getPluginData().getChildWithName(ids::signaldisplay);
    const auto timestamp = [&] { return (double) display.getProperty(ids::timestamp); };
    const auto inputPoints = [&] {
        const juce::ScopedLock lock(processor.getOscilloscopeController().getLock());
        return processor.getOscilloscopeController().getPoints(2).size();
    };

    processor.getParams().setProperty(ids::editorsopen, 1, nullptr);
    processor.getParams().setProperty(ids::widescopetab, 1, nullptr);
    display.setProperty(ids::preenabled, true, nullptr);
    playAndPass(1);
    playAndPass(10);
    playAndPass(10);
    ASSERT_GT(inputPoints(), 0u);

    // Off: its memory and its points go; the output alone is published.
    display.setProperty(ids::preenabled, false, nullptr);
    playAndPass(10);
    EXPECT_EQ(inputPoints(), 0u);
    const double withoutInput = timestamp();
    EXPECT_GT(withoutInput, 0.0);

    // On again: its memory comes back empty (and the routing feeds it a pass later), so nothing
    // is published until it has recorded.
    display.setProperty(ids::preenabled, true, nullptr);
    processor.periodicUpdate();
    EXPECT_EQ(timestamp(), withoutInput);
    for (int round = 0; round < 4 && inputPoints() == 0; ++round)
    {
        EXPECT_EQ(timestamp(), withoutInput) << round;
        playAndPass(10);
    }
    EXPECT_GT(inputPoints(), 0u);
    EXPECT_GT(timestamp(), withoutInput);
}

TEST_F(ProcessorDisplayMemory, TheAudioOutputDoesNotDependOnTheDisplays)
{
    // The fixture's processor goes through the displays, another one has none.
    auto& shown = processor;
    FenwarpAudioProcessor plain;
    prepare(plain);
    juce::AudioBuffer<float> a(2, blockSize), b(2, blockSize);
    int differing = 0;

    for (int round = 0; round < 2; ++round)
        for (const auto& step : steps())
        {
            step.apply(shown);
            for (int k = 0; k < 30; ++k, position += blockSize)
            {
                fillBlock(a, position);
                fillBlock(b, position);
                plain.processBlock(a, midi);
                shown.processBlock(b, midi);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < blockSize; ++i)
                        differing += a.getSample(c, i) != b.getSample(c, i) ? 1 : 0;
                if (k % 3 == 2)
                {
                    plain.periodicUpdate();
                    shown.periodicUpdate();
                }
            }
        }
    EXPECT_EQ(differing, 0);
    // The read-outs did run meanwhile.
    EXPECT_GT((double) shown.getPluginData().getChildWithName(ids::signaldisplay).getProperty(ids::timestamp), 0.0);
    EXPECT_TRUE(shown.getPluginData().getChildWithName(ids::analyzer).getChildWithName(ids::anlzdatapre).hasProperty(ids::vd));
}

} // namespace
