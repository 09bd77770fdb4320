// The timer pass of the product processor with its display controllers: what is published into the
// data tree with and without an open editor, and for which analysis display.

#include "core/UserFolderSandbox.h"
#include "dvfx/core/HostParam.h"
#include "dvfx/dsp/FrequencyAnalyzerProc.h"
#include "dvfx/dsp/SignalDisplayProc.h"
#include "dvfx/dsp/WavelengthDetectProc.h"
#include "product/definitions/Identifiers.h"
#include "product/processor/FenwarpAudioProcessor.h"
#include "product/processor/FilterController.h"
#include "product/processor/FrequencyAnalyzerController.h"
#include "product/processor/OscilloscopeController.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
namespace ids = dvfx::ids;

class ProcessorDisplayPass : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = std::make_unique<FenwarpAudioProcessor>();
        processor->setPlayConfigDetails(2, 2, 44100.0, 512);
        processor->prepareToPlay(44100.0, 512);
        processor->periodicUpdate();
    }

    void TearDown() override
    {
        processor->releaseResources();
        processor.reset();
    }

    // Half a second of a 441 Hz sine in blocks, then one timer tick.
    void playAndTick()
    {
        play(43);
        processor->periodicUpdate();
    }

    void play(int blocks)
    {
        juce::AudioBuffer<float> block(2, 512);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    block.setSample(c, i, 0.5f * (float) std::sin(2.0 * M_PI * (double) (position + i) / 100.0));
            position += 512;
            processor->processBlock(block, midi);
        }
    }

    juce::ValueTree child(const juce::Identifier& type) { return processor->getPluginData().getChildWithName(type); }
    bool spectrumPublished() { return child(ids::analyzer).getChildWithName(ids::anlzdatapost).hasProperty(ids::vd); }
    double scopeTime() { return (double) child(ids::signaldisplay).getProperty(ids::timestamp); }

    fwtest::UserFolderSandbox sandbox;
    std::unique_ptr<FenwarpAudioProcessor> processor;
    int64_t position = 0;
};

TEST_F(ProcessorDisplayPass, NothingIsPublishedWhileNoEditorIsOpen)
{
    playAndTick();
    playAndTick();
    EXPECT_GT((double) processor->getParams().getProperty(ids::timestamp), 0.9);
    EXPECT_FALSE(spectrumPublished());
    EXPECT_EQ(scopeTime(), -1.0);
    EXPECT_FALSE(child(ids::dynamics).hasProperty(ids::insignal));
    EXPECT_FALSE(child(ids::filters).getChild(0).hasProperty(ids::timestamp));
}

TEST_F(ProcessorDisplayPass, OnlyTheSelectedDisplayIsReadOut)
{
    processor->getParams().setProperty(ids::editorsopen, 1, nullptr);

    processor->getParams().setProperty(ids::widescopetab, 1, nullptr);
    playAndTick();
    playAndTick();
    EXPECT_GT(scopeTime(), 0.0);
    EXPECT_FALSE(spectrumPublished());
    EXPECT_TRUE(child(ids::dynamics).hasProperty(ids::insignal));
    EXPECT_TRUE(child(ids::dynamics2).hasProperty(ids::insignal));
    EXPECT_TRUE(child(ids::filters).getChild(2).hasProperty(ids::timestamp));

    processor->getParams().setProperty(ids::widescopetab, 0, nullptr);
    const double scopeBefore = scopeTime();
    playAndTick();
    playAndTick();
    EXPECT_EQ(scopeTime(), scopeBefore);
    ASSERT_TRUE(spectrumPublished());
    const auto* vd = child(ids::analyzer).getChildWithName(ids::anlzdatapost).getProperty(ids::vd).getBinaryData();
    ASSERT_NE(vd, nullptr);
    ASSERT_EQ(vd->getSize(), 1600u);
    const auto* levels = static_cast<const float*>(vd->getData());
    for (int k = 0; k < 400; ++k)
        ASSERT_GE(levels[k], -200.0f) << k;
    // Only the post tap is switched on by default.
    EXPECT_FALSE(child(ids::analyzer).getChildWithName(ids::anlzdatapre).hasProperty(ids::vd));
}

TEST_F(ProcessorDisplayPass, AHiddenDisplayLeavesTheAudioThreadIdle)
{
    // The blocks after a timer pass: the period detector takes them only while the oscilloscope
    // is read out, the spectrum taps only while the spectrum is; the captures record only while
    // shown. Whichever display the closed editor last showed, nothing runs.
    struct Case
    {
        const char* what;
        int editors;
        int shownDisplay;
        bool scopeWorks;
        bool spectrumWorks;
    };
    const Case cases[] {
        { "no editor, the oscilloscope chosen", 0, 1, false, false },
        { "the oscilloscope shown", 1, 1, true, false },
        { "the spectrum shown", 1, 0, false, true },
        { "the modulation list shown", 1, 2, false, false },
        { "the oscilloscope shown again", 1, 1, true, false },
        { "the editor closed on the oscilloscope", 0, 1, false, false },
        { "the editor opened on the spectrum", 1, 0, false, true },
        { "the editor closed on the spectrum", 0, 0, false, false },
    };
    auto& scope = processor->getOscilloscopeController();
    auto& analyzers = processor->getAnalyzerController();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        processor->getParams().setProperty(ids::editorsopen, c.editors, nullptr);
        processor->getParams().setProperty(ids::widescopetab, c.shownDisplay, nullptr);
        playAndTick();

        const int detectorBefore = scope.periodDetector->getDetector().getWritePosition();
        play(7); // not a whole number of detector hops
        EXPECT_EQ(scope.periodDetector->getDetector().getWritePosition() != detectorBefore, c.scopeWorks);
        EXPECT_EQ(scope.captureNode->getCapture(3).isRecording(), c.scopeWorks);
        EXPECT_EQ(analyzers.analyzers[1]->getAnalyzer().isEnabled(), c.spectrumWorks);
        EXPECT_EQ(analyzers.analyzers[1]->getAnalyzer().getEngine(0).hasMemory(), c.spectrumWorks);
    }
}

TEST_F(ProcessorDisplayPass, ControllersOwnTheirHostParametersAndRoutingRequests)
{
    // Band B's frequency parameter drives band B's tree; a tone stack rebinds it.
    auto* p99 = processor->getHostParam(99);
    ASSERT_NE(p99, nullptr);
    EXPECT_EQ(p99->getTree(), child(ids::filters).getChild(1));
    EXPECT_EQ(p99->getProperty(), ids::freq);
    int toneStack = 0;
    while (! processor->getFilterController().isToneStack(toneStack))
        ++toneStack;
    child(ids::filters).getChild(1).setProperty(ids::type, toneStack, nullptr);
    EXPECT_EQ(p99->getProperty(), ids::bass);

    for (int i = 65; i <= 111; ++i)
        EXPECT_NE(processor->getHostParam(i)->getName(100), "reserve") << i;

    // A capture switch rewires without a fade; a band position with one.
    processor->periodicUpdate();
    EXPECT_FALSE(processor->isRoutingDirty());
    child(ids::signaldisplay).setProperty(ids::preenabled, true, nullptr);
    EXPECT_TRUE(processor->isRoutingDirty());
    EXPECT_FALSE(processor->isCleanSwitchPending());
    child(ids::filters).getChild(0).setProperty(ids::position, 1, nullptr);
    EXPECT_TRUE(processor->isCleanSwitchPending());
}

} // namespace
