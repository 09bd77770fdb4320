#include "dvfx/dsp/CorrectionDesigns.h"
#include "dvfx/dsp/PhaseCompensation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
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

} // namespace
