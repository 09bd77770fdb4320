/*
 * Tests a cascade filter base class through a small subclass whose output can be worked out by
 * hand: a plain gain, optionally followed by one pole. Most tests push samples through a shared
 * block helper and then read public fields of the filter and its cascade. A new design comes about
 * either by calling updateCoefficients directly or by setting the dirty flag, which the next
 * processed block acts on and clears. Calling reset after a design ends the gain ramp, so the new
 * gain holds from the first sample.
 */
#include "dvfx/dsp/ConfigurableBiquadCascadeFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{

// A cascade filter whose design is one pure gain section (linear gain = `gain` field) followed by
// a fixed one-pole low pass, so that ramps and state are both visible.
class GainFilter : public dvfx::ConfigurableBiquadCascadeFilter<24, 2>
{
public:
    // The section count alone decides whether the pole runs, since its entry is filled in either
    // way. The counter lets a test tell a block that redesigned from one that only processed.
    void updateCoefficients() override
    {
        dvfx::SectionList<2> list;
        list.count = withPole ? 2 : 1;
        list.sections[0].gain = gain;
        list.sections[1] = { 0.5, 0.0, false, 0.0, 0.0, false, 0.5, false, false };
        cascade.setSections (list);
        ++designs;
    }

    void getMagnitudes (std::vector<float>& list) override { std::fill (list.begin(), list.end(), 0.0f); }
    std::int32_t getFlags() const override { return flags; }

    bool withPole = false;
    int designs = 0;
    std::int32_t flags = 0;
};

// Feeds the input through the filter in blocks whose lengths cycle through the list, with the last
// block cut to what is left: 80 samples with { 31, 64 } run as 31 and 49. The list must not be
// empty and needs a positive length, or the loop would not end. The channels get identical samples
// and the last one's output is returned, so a two-channel run shows whether the second channel
// behaves like a lone one.
template <typename T>
std::vector<T> runBlocks (dvfx::Filter& f, const std::vector<T>& input, std::vector<int> blocks, int channels = 1)
{
    std::vector<T> out;
    size_t pos = 0, b = 0;
    while (pos < input.size())
    {
        const int n = (int) std::min<size_t> ((size_t) blocks[b++ % blocks.size()], input.size() - pos);
        juce::AudioBuffer<T> buffer (channels, n);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, input[pos + (size_t) i]);
        f.processBlock (buffer);
        for (int i = 0; i < n; ++i)
            out.push_back (buffer.getSample (channels - 1, i));
        pos += (size_t) n;
    }
    return out;
}

TEST (ConfigurableBiquadCascadeFilter, StartsAsPassThroughWithTheInterfaceDefaults)
{
    GainFilter f;
    EXPECT_EQ (f.order, 2.0);
    EXPECT_EQ (f.sampleRate, 44100.0);
    EXPECT_EQ (f.inverseSampleRate, 1.0 / 44100.0);
    EXPECT_EQ (f.typeIndex, -1);
    EXPECT_EQ (f.gain, 6.0205999132796);
    EXPECT_EQ (f.q, 0.7071067812);
    EXPECT_EQ (f.slope, 3.0102999566);
    EXPECT_EQ (f.numChannels, 1);
    EXPECT_EQ (f.cascade.rampLength, 32);

    const std::vector<double> x { 0.5, -0.25, 1.0, 0.0, 0.125 };
    EXPECT_EQ (runBlocks (f, x, { 2 }, 2), x);
    EXPECT_EQ (f.processSample (0.3, 0), 0.3);
    EXPECT_EQ (f.processSample (0.3f, 1), 0.3f);
    // Neither blocks nor single samples cause a design while the dirty flag is unset.
    EXPECT_EQ (f.designs, 0);
}

TEST (ConfigurableBiquadCascadeFilter, RedesignRampsOverThirtyTwoSamplesIndependentOfBlockSizes)
{
    const std::vector<double> ones (80, 1.0);

    // The splits place block borders inside the ramp, exactly at its end and one sample before it,
    // so ramp progress has to carry over from block to block.
    for (const std::vector<int>& blocks : { std::vector<int> { 80 }, { 1 }, { 13, 7 }, { 32 }, { 31, 64 } })
    {
        for (int channels : { 1, 2 })
        {
            GainFilter f;
            f.gain = 1.0;
            f.updateCoefficients();
            f.reset (channels);                // first design without a ramp
            f.gain = 3.0;
            f.dirty = true;                    // the next block redesigns and ramps

            const auto out = runBlocks (f, ones, blocks, channels);
            EXPECT_FALSE (f.dirty);
            // One design is the direct call above, the other is made by the first block; later
            // blocks must not add more.
            EXPECT_EQ (f.designs, 2);
            // The ramp starts at the old gain and reaches the new one only after its last step:
            // sample 0 is 1, sample 16 is 2, sample 31 is 2.9375, and sample 32 onwards is 3.
            for (int k = 0; k < 32; ++k)
                EXPECT_NEAR (out[(size_t) k], 1.0 + 2.0 * k / 32.0, 1e-14) << k;
            for (size_t k = 32; k < out.size(); ++k)
                EXPECT_NEAR (out[k], 3.0, 1e-14) << k;

            // float buffers take the same path
            GainFilter g;
            g.gain = 1.0;
            g.updateCoefficients();
            g.reset (channels);
            g.gain = 3.0;
            g.dirty = true;
            const auto outF = runBlocks (g, std::vector<float> (80, 1.0f), blocks, channels);
            for (size_t k = 0; k < out.size(); ++k)
                EXPECT_EQ (outF[k], static_cast<float> (out[k])) << k;
        }
    }
}

TEST (ConfigurableBiquadCascadeFilter, ResetAndOrderChanges)
{
    GainFilter f;
    f.withPole = true;
    f.gain = 2.0;
    f.updateCoefficients();
    f.reset (2);
    EXPECT_EQ (f.numChannels, 2);
    EXPECT_EQ (f.cascade.rampRemaining, 0);

    std::vector<double> x (20, 1.0);
    (void) runBlocks (f, x, { 20 }, 2);
    // Shows that there is state to lose; otherwise the zero checks after setOrder would prove
    // nothing.
    EXPECT_NE (f.cascade.state (1, 0).y1, 0.0);

    f.setOrder (2.0);                          // unchanged: nothing happens
    EXPECT_FALSE (f.dirty);
    f.setOrder (4.0);                          // change: dirty and state reset for 2 channels
    EXPECT_TRUE (f.dirty);
    EXPECT_EQ (f.order, 4.0);
    EXPECT_EQ (f.cascade.state (0, 0).y1, 0.0);
    EXPECT_EQ (f.cascade.state (1, 0).y1, 0.0);

    // a filter never given a channel count resets channel 0 only
    GainFilter g;
    g.withPole = true;
    g.updateCoefficients();
    (void) runBlocks (g, x, { 20 }, 2);
    g.resetState();
    EXPECT_EQ (g.cascade.state (0, 0).y1, 0.0);
    EXPECT_NE (g.cascade.state (1, 0).y1, 0.0);

    // orders from outside are clamped; even-only types round up
    struct Case { double asked; std::int32_t flags; double expected; };
    // With the even-only flag an odd whole part gains one and the fraction survives, so 3.5
    // becomes 4.5, while 15 becomes 16 and still fits the upper limit. The value 1e300 has to be
    // clamped before any conversion to an integer, which could not hold it. NaN needs its own row
    // because its ordered comparisons are all false, so a plain clamp could let it through.
    const Case cases[] = {
        { 3.0, 0, 3.0 }, { 3.0, 0x40, 4.0 }, { 3.5, 0x40, 4.5 }, { 16.0, 0x40, 16.0 }, { 15.0, 0x40, 16.0 },
        { 40.0, 0, 16.0 }, { 1e300, 0x40, 16.0 }, { 0.0, 0, 1.0 }, { -5.0, 0, 1.0 },
        { std::nan (""), 0, 1.0 }, { INFINITY, 0, 16.0 },
    };
    for (const auto& c : cases)
    {
        GainFilter h;
        h.flags = c.flags;
        h.setOrder (c.asked);
        EXPECT_EQ (h.order, c.expected) << c.asked;
    }
}

TEST (ConfigurableBiquadCascadeFilter, ProcessingMarksTheBufferNotClear)
{
    GainFilter f;
    juce::AudioBuffer<double> buffer (2, 16);
    // JUCE skips work such as applying gain on a buffer marked clear, so a flag left over after
    // processing could make later steps ignore real samples. The flag must go even though the
    // output here is silence.
    buffer.clear();
    ASSERT_TRUE (buffer.hasBeenCleared());
    f.processBlock (buffer);
    EXPECT_FALSE (buffer.hasBeenCleared());
}

TEST (ConfigurableBiquadCascadeFilter, LoadSectionsAtAnOffsetAndCopiesDesigns)
{
    GainFilter f;
    dvfx::SectionList<12> list;
    list.count = 3;
    for (int i = 0; i < 3; ++i)
        list.sections[(size_t) i].gain = 2.0 + i;

    f.loadSections (list, 0);
    f.loadSections (list, 5);
    EXPECT_EQ (f.cascade.sectionCount, 8);
    // Sections are stored in reverse: entry i of a list lands at offset + count - 1 - i. The gains
    // 2, 3, 4 loaded at offset 5 therefore end up as 4, 3, 2 in positions 5 to 7, which also makes
    // the section count 8.
    EXPECT_EQ (f.cascade.section (2).target.b0, 2.0);
    EXPECT_EQ (f.cascade.section (0).target.b0, 4.0);
    EXPECT_EQ (f.cascade.section (7).target.b0, 2.0);
    EXPECT_EQ (f.cascade.section (5).target.b0, 4.0);
    EXPECT_EQ (f.cascade.rampRemaining, 32);

    list.count = 12;
    f.loadSections (list, 20);                 // only four positions left
    EXPECT_EQ (f.cascade.sectionCount, 24);

    // the digital response of a filter is its cascade's (targets, even while ramping)
    std::vector<float> c { 1.0f, 0.0f }, s { 0.0f, 1.0f }, re { 1.0f, 1.0f }, im { 0.0f, 0.0f };
    GainFilter g;
    g.gain = 0.5;
    g.updateCoefficients();
    // The grid holds the cosine and sine of two angles, zero and a quarter turn. The spectrum only
    // points at the vectors, so the result is written in place and they must outlive the call.
    dvfx::UnitCircleGrid grid { c.data(), s.data(), 2 };
    dvfx::ComplexSpectrum spectrum { re.data(), im.data(), 2 };
    g.applyToComplexSpectrum (grid, spectrum);
    EXPECT_FLOAT_EQ (re[0], 0.5f);
    EXPECT_FLOAT_EQ (re[1], 0.5f);
}

} // namespace
