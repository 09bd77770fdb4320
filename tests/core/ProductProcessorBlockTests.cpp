// The product's processor as a host drives it, set up as a transparent path (no oversampling, only
// the direct signal, DC kill off): any block size, either precision, the host's bypass and a mono
// input spread to a stereo output.

#include "core/UserFolderSandbox.h"
#include "product/processor/FenwarpAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

template <typename Sample>
juce::AudioBuffer<Sample> makeSignal(int channels, int length)
{
    juce::AudioBuffer<Sample> audio(channels, length);
    for (int c = 0; c < channels; ++c)
        for (int k = 0; k < length; ++k)
            audio.setSample(c, k, (Sample) (0.7 * std::sin(0.01 * k * (c + 1)) + (k % 97 == 0 ? 1e-39 : 0.0)));
    return audio;
}

template <typename Sample>
void runInBlocks(FenwarpAudioProcessor& processor, juce::AudioBuffer<Sample>& audio, const std::vector<int>& blocks)
{
    int start = 0;
    for (size_t i = 0; start < audio.getNumSamples(); ++i)
    {
        const int n = std::min(blocks[i % blocks.size()], audio.getNumSamples() - start);
        juce::AudioBuffer<Sample> part(audio.getArrayOfWritePointers(), audio.getNumChannels(), start, n);
        juce::MidiBuffer midi;
        processor.processBlock(part, midi);
        start += n;
    }
}

// Makes the processor's path transparent and lets its ramps settle on a silent warm-up, with the
// timer pass (which completes the quality's clean switch) after every 2000 samples.
template <typename Sample>
void makeTransparent(FenwarpAudioProcessor& processor)
{
    auto params = processor.getParams();
    params.setProperty("renderquality", 2, nullptr);  // naive: no latency, no filters
    params.setProperty("solodirect", true, nullptr);
    params.setProperty("dckillerfreq", 0.4, nullptr); // off
    juce::AudioBuffer<Sample> silence(4, 2000);
    for (int i = 0; i < 12; ++i)
    {
        silence.clear();
        runInBlocks(processor, silence, { 512 });
        processor.periodicUpdate();
    }
}

class ProductBlockTest : public ::testing::Test
{
protected:
    fwtest::UserFolderSandbox sandbox;
};

TEST_F(ProductBlockTest, PassesAudioThroughAtAnyBlockSizeAndPrecision)
{
    const std::vector<std::vector<int>> patterns = { { 1 }, { 7, 333, 1 }, { 1024 }, { 4096, 5 }, { 1023, 1025 } };
    for (const auto& blocks : patterns)
    {
        FenwarpAudioProcessor processor;
        processor.setPlayConfigDetails(2, 2, 48000.0, 1024);
        processor.prepareToPlay(48000.0, 1024);
        makeTransparent<float>(processor);

        auto audio = makeSignal<float>(2, 9000);
        const auto input = audio;
        runInBlocks(processor, audio, blocks);

        auto wide = makeSignal<double>(2, 9000);
        const auto wideInput = wide;
        runInBlocks(processor, wide, blocks);

        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 9000; ++k)
            {
                // Denormal input samples come out as 0; everything else unchanged.
                const float inF = input.getSample(c, k);
                ASSERT_NEAR(audio.getSample(c, k), std::fpclassify(inF) == FP_SUBNORMAL ? 0.0f : inF, 1e-6f) << blocks[0];
                const double inD = wideInput.getSample(c, k);
                ASSERT_NEAR(wide.getSample(c, k), std::fpclassify(inD) == FP_SUBNORMAL ? 0.0 : inD, 1e-9) << blocks[0];
            }
    }
}

TEST_F(ProductBlockTest, HostBypassIsIndexZeroAndFadesWithoutAGlitch)
{
    FenwarpAudioProcessor processor;
    auto* bypass = processor.getBypassParameter();
    ASSERT_NE(bypass, nullptr);
    EXPECT_EQ(bypass->getParameterIndex(), 0);
    EXPECT_EQ(bypass->getName(32), "Bypass");

    processor.setPlayConfigDetails(2, 2, 44100.0, 512);
    processor.prepareToPlay(44100.0, 512);
    makeTransparent<float>(processor);
    auto audio = makeSignal<float>(2, 6000);
    const auto input = audio;

    juce::AudioBuffer<float> first(audio.getArrayOfWritePointers(), 2, 0, 1000);
    juce::MidiBuffer midi;
    processor.processBlock(first, midi);
    bypass->setValueNotifyingHost(1.0f);
    juce::AudioBuffer<float> rest(audio.getArrayOfWritePointers(), 2, 1000, 5000);
    processor.processBlock(rest, midi);

    // Wet and dry are the same signal here, so the fade must be inaudible.
    for (int k = 0; k < 6000; ++k)
        ASSERT_NEAR(audio.getSample(0, k), input.getSample(0, k), 2e-7f) << k;
    EXPECT_TRUE(processor.getBypass().hasReachedDry());
}

TEST_F(ProductBlockTest, AMonoInputReachesBothOutputChannels)
{
    FenwarpAudioProcessor processor;
    auto layout = processor.getBusesLayout();
    layout.inputBuses.getReference(0) = juce::AudioChannelSet::mono();
    layout.inputBuses.getReference(1) = juce::AudioChannelSet::disabled();
    ASSERT_TRUE(processor.setBusesLayout(layout));
    processor.prepareToPlay(48000.0, 256);

    auto audio = makeSignal<float>(2, 700);
    audio.clear(1, 0, 700); // the output-only channel holds nothing useful
    juce::MidiBuffer midi;
    processor.processBlock(audio, midi);
    for (int k = 0; k < 700; ++k)
        ASSERT_EQ(audio.getSample(1, k), audio.getSample(0, k)) << k;
}

// The shaping path (the default state: harmonic engine at "high", DC kill on) renders in double
// precision whatever the host's precision: a single-precision host gets the double-precision
// host's output rounded to float, bit for bit, at odd block sizes. The signal has no sample that
// single precision would flush (the input sanitising of the two precisions differs only there).
TEST_F(ProductBlockTest, SinglePrecisionHostGetsTheDoublePrecisionOutputRounded)
{
    FenwarpAudioProcessor single, wide;
    for (auto* p : { &single, &wide })
    {
        p->setPlayConfigDetails(2, 2, 48000.0, 512);
        p->prepareToPlay(48000.0, 512);
    }

    juce::AudioBuffer<float> audio(2, 12000);
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 12000; ++k)
            audio.setSample(c, k, (float) (0.6 * std::sin(0.0371 * k * (c + 1)) + 0.2 * std::sin(0.0013 * k)));
    juce::AudioBuffer<double> wideAudio(2, 12000);
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 12000; ++k)
            wideAudio.setSample(c, k, (double) audio.getSample(c, k));

    // The same blocks and timer passes for both (the first pass completes the initial fade-in).
    const std::vector<int> blocks = { 511, 7, 512, 100, 333 };
    for (int start = 0, i = 0; start < 12000; ++i)
    {
        const int n = std::min(blocks[(size_t) i % blocks.size()], 12000 - start);
        juce::AudioBuffer<float> part(audio.getArrayOfWritePointers(), 2, start, n);
        juce::AudioBuffer<double> widePart(wideAudio.getArrayOfWritePointers(), 2, start, n);
        juce::MidiBuffer midi;
        single.processBlock(part, midi);
        midi.clear();
        wide.processBlock(widePart, midi);
        start += n;
        if (i % 3 == 2)
        {
            single.periodicUpdate();
            wide.periodicUpdate();
        }
    }

    // Past the fade-in at the start (the cross-fader mixes in the host's precision).
    int nonZero = 0;
    for (int c = 0; c < 2; ++c)
        for (int k = 4000; k < 12000; ++k)
        {
            ASSERT_EQ(audio.getSample(c, k), (float) wideAudio.getSample(c, k)) << c << " " << k;
            nonZero += audio.getSample(c, k) != 0.0f;
        }
    EXPECT_GT(nonZero, 15000);
}

} // namespace
