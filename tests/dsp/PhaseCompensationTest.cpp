#include "dvfx/dsp/BiquadCascade.h"
#include "dvfx/dsp/CorrectionDesigns.h"
#include "dvfx/dsp/DelayLine.h"
#include "dvfx/dsp/Oversampler.h"
#include "dvfx/dsp/PhaseCompensation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <vector>

namespace
{

using dvfx::PhaseCompensationProc;

std::vector<double> impulseResponse(PhaseCompensationProc& node, int length, int block)
{
    std::vector<double> out((size_t) length);
    juce::AudioBuffer<double> buf(2, block);
    juce::MidiBuffer midi;
    for (int start = 0; start < length; start += block)
    {
        buf.clear();
        if (start == 0)
        {
            buf.setSample(0, 0, 1.0);
            buf.setSample(1, 0, 1.0);
        }
        node.processBlock(buf, midi);
        for (int i = 0; i < block && start + i < length; ++i)
        {
            out[(size_t) (start + i)] = buf.getSample(0, i);
            EXPECT_EQ(buf.getSample(1, i), buf.getSample(0, i));
        }
    }
    return out;
}

// Group delay at 0 Hz: the centroid of the impulse response.
double groupDelayAtDc(const std::vector<double>& h)
{
    double num = 0, den = 0;
    for (size_t n = 0; n < h.size(); ++n)
    {
        num += (double) n * h[n];
        den += h[n];
    }
    return num / den;
}

// Group delay at 0 Hz of a design's sections, from their roots: a root r of the numerator
// contributes -r / (1 - r), one of the denominator +r / (1 - r) (complex pairs both roots).
double correctionGroupDelayAtDc(const dvfx::CorrectionDesign& d)
{
    auto pairDelay = [](double a, double b, bool complexPair) {
        if (complexPair)
        {
            const std::complex<double> r(a, b);
            return 2.0 * (r / (1.0 - r)).real();
        }
        return a / (1.0 - a) + b / (1.0 - b);
    };
    double gd = 0;
    for (int i = 0; i < d.sections.count; ++i)
    {
        const auto& s = d.sections.sections[(size_t) i];
        gd += pairDelay(s.p1, s.p2, s.polesComplex) - pairDelay(s.z1, s.z2, s.zerosComplex);
    }
    return gd;
}

struct SetupCase
{
    int factor, stages, code, delay, latency;
};

const SetupCase setupCases[] = {
    { 2, 1, 33, 3, 6 },  { 2, 2, 34, 2, 6 },  { 2, 3, 35, 1, 6 },  { 4, 1, 65, 3, 6 },  { 4, 2, 66, 2, 6 },
    { 4, 3, 67, 1, 6 },  { 8, 1, 129, 7, 7 }, { 8, 2, 130, 6, 7 }, { 8, 3, 131, 5, 7 },
};

TEST(PhaseCompensation, SetupSelectsDelayAndLatency)
{
    for (const auto& c : setupCases)
    {
        PhaseCompensationProc node(nullptr);
        node.setup(c.factor, c.stages);
        EXPECT_EQ(node.getCompensationCode(), c.code);
        EXPECT_EQ(node.getDelay(), c.delay) << c.code;
        EXPECT_EQ(node.getLatencySamples(), c.latency) << c.code;
    }
}

TEST(PhaseCompensation, InvalidSetupsMakeTheNodeInactive)
{
    for (auto [factor, stages] : { std::pair { 1, 1 }, { 0, 0 }, { 2, 0 }, { 2, 4 }, { 3, 1 }, { 16, 1 } })
    {
        PhaseCompensationProc node(nullptr);
        node.setup(8, 2);
        node.setup(factor, stages);
        EXPECT_EQ(node.getCompensationCode(), 0);
        EXPECT_EQ(node.getLatencySamples(), 0);
        node.prepareToPlay(44100.0, 64);
        juce::AudioBuffer<double> buf(2, 64);
        for (int i = 0; i < 64; ++i)
            buf.setSample(0, i, std::sin(0.2 * i)), buf.setSample(1, i, 0.5);
        juce::AudioBuffer<double> copy(buf);
        juce::MidiBuffer midi;
        node.processBlock(buf, midi);
        for (int i = 0; i < 64; ++i)
            ASSERT_TRUE(buf.getSample(0, i) == copy.getSample(0, i) && buf.getSample(1, i) == 0.5);
    }
}

// The reported latency is the low-frequency delay of the resamplers, the antiderivative smoothing
// and the alignment delay (5.65, 5.76 and 6.35 samples at 2x, 4x and 8x), rounded up to whole samples; the correction filter, a minimum-phase treble
// lift, takes away a little more than a sample at 2x with three stages. DC passes with unit gain.
TEST(PhaseCompensation, LowFrequencyGroupDelayEqualsReportedLatency)
{
    for (const auto& c : setupCases)
    {
        SCOPED_TRACE(c.code);
        PhaseCompensationProc node(nullptr);
        node.setup(c.factor, c.stages);
        node.prepareToPlay(48000.0, 128);
        const auto h = impulseResponse(node, 16384, 128);
        double sum = 0;
        for (double v : h)
            sum += v;
        EXPECT_NEAR(sum, 1.0, 2e-3);
        const double gd = groupDelayAtDc(h);
        const double withoutCorrection = gd - correctionGroupDelayAtDc(*dvfx::findCorrectionDesign(c.factor, c.stages));
        EXPECT_EQ((int) std::ceil(withoutCorrection), c.latency) << withoutCorrection << " total " << gd;
        EXPECT_LE(gd, c.latency);
        EXPECT_GT(gd, c.latency - 1.2);
        EXPECT_LT(withoutCorrection, c.latency);
    }
}

// The node against the stages put together by hand, one channel at a time: upsampling, the
// smoother (each value rounded to single precision, the seven-tap sum taken in single precision
// from the newest input on, with the taps of one, two or three three-sample averages as single
// values), the alignment delay (4 or 8 oversampled samples less the smoother's), downsampling and
// the correction cascade. Stereo and mono blocks give the same bits, over blocks of two sizes.
TEST(PhaseCompensation, BlockIsTheStagesOneChannelAtATimeBitForBit)
{
    const float averages[3][7] = { { 1.0f / 3, 1.0f / 3, 1.0f / 3 },
                                   { 1.0f / 9, 2.0f / 9, 3.0f / 9, 2.0f / 9, 1.0f / 9 },
                                   { 1.0f / 27, 3.0f / 27, 6.0f / 27, 7.0f / 27, 6.0f / 27, 3.0f / 27, 1.0f / 27 } };
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    for (const auto& c : setupCases)
    {
        SCOPED_TRACE(c.code);
        PhaseCompensationProc stereo(nullptr), mono(nullptr);
        for (auto* node : { &stereo, &mono })
        {
            node->setup(c.factor, c.stages);
            node->prepareToPlay(48000.0, 128);
        }

        struct Reference
        {
            dvfx::OversamplerPtr<dvfx::Oversampler2x> os2 = dvfx::makeOversampler<dvfx::Oversampler2x>();
            dvfx::OversamplerPtr<dvfx::Oversampler4x> os4 = dvfx::makeOversampler<dvfx::Oversampler4x>();
            dvfx::OversamplerPtr<dvfx::Oversampler8x> os8 = dvfx::makeOversampler<dvfx::Oversampler8x>();
            float inputs[7] {};
            dvfx::DelayLine delay;
        } ref[2];
        for (auto& r : ref)
            r.delay.setDelay((c.factor == 8 ? 8 : 4) - c.stages);
        dvfx::BiquadCascade<6> cascade;
        cascade.setSections(dvfx::findCorrectionDesign(c.factor, c.stages)->sections);
        cascade.reset();

        for (int block : { 128, 37 })
        {
            juce::AudioBuffer<double> in(2, block);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    in.setSample(ch, i, dist(rng));

            juce::AudioBuffer<double> expected(in);
            std::vector<double> high((size_t) (block * c.factor));
            for (int ch = 0; ch < 2; ++ch)
            {
                auto& r = ref[ch];
                double* x = expected.getWritePointer(ch);
                if (c.factor == 2) r.os2->upsampleMinPhase(x, high.data(), block);
                if (c.factor == 4) r.os4->upsampleMinPhase(x, high.data(), block);
                if (c.factor == 8) r.os8->upsampleMinPhase(x, high.data(), block);
                for (auto& v : high)
                {
                    for (int k = 6; k > 0; --k)
                        r.inputs[k] = r.inputs[k - 1];
                    r.inputs[0] = (float) v;
                    float sum = 0.0f;
                    for (int k = 0; k < 7; ++k)
                        sum += averages[c.stages - 1][k] * r.inputs[k];
                    v = sum;
                }
                r.delay.process(high.data(), (int) high.size());
                if (c.factor == 2) r.os2->downsampleMinPhase(high.data(), x, block);
                if (c.factor == 4) r.os4->downsampleMinPhase(high.data(), x, block);
                if (c.factor == 8) r.os8->downsampleMinPhase(high.data(), x, block);
            }
            cascade.process(expected.getArrayOfWritePointers(), block, 2);

            juce::MidiBuffer midi;
            juce::AudioBuffer<double> both(in);
            stereo.processBlock(both, midi);
            for (int ch = 0; ch < 2; ++ch)
            {
                juce::AudioBuffer<double> one(1, block);
                one.copyFrom(0, 0, in, 0, 0, block);
                if (ch == 0)
                    mono.processBlock(one, midi);
                const auto bytes = sizeof(double) * (size_t) block;
                EXPECT_EQ(std::memcmp(both.getReadPointer(ch), expected.getReadPointer(ch), bytes), 0) << "stereo, channel " << ch;
                if (ch == 0)
                {
                    EXPECT_EQ(std::memcmp(one.getReadPointer(0), expected.getReadPointer(0), bytes), 0) << "mono";
                }
            }
        }
    }
}

} // namespace
