// The timer pass of the product processor with its display controllers: what is published into the
// data tree with and without an open editor, and for which analysis display.

#include "core/UserFolderSandbox.h"
#include "dvfx/core/HostParam.h"
#include "product/definitions/Identifiers.h"
#include "product/processor/FenwarpAudioProcessor.h"
#include "product/processor/FilterController.h"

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
        juce::AudioBuffer<float> block(2, 512);
        juce::MidiBuffer midi;
        for (int b = 0; b < 43; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    block.setSample(c, i, 0.5f * (float) std::sin(2.0 * M_PI * (double) (position + i) / 100.0));
            position += 512;
            processor->processBlock(block, midi);
        }
        processor->periodicUpdate();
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
