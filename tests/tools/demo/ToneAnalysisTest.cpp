// The demo's distortion figures on signals whose figures are known in closed form: pure sines,
// polynomial curves, a hard-clipped sine (THD+N from its power and fundamental, the alias ratio
// from its Fourier series folded at half the rate), and the saturation engine's hard clip plain
// and at the "max" quality.

#include "core/GraphTestNodes.h"
#include "demo/ToneAnalysis.h"
#include "dvfx/shapers/Saturation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <vector>

namespace
{

constexpr double pi = std::numbers::pi;

// `seconds` of f(theta) for the phase theta of a sine of `frequency` Hz, the phase index reduced
// modulo the rate so that it is exact.
std::vector<double> shapedTone(int rate, int frequency, double seconds, const std::function<double(double)>& f)
{
    std::vector<double> y((size_t) std::lround(rate * seconds));
    for (size_t i = 0; i < y.size(); ++i)
        y[i] = f(2.0 * pi * (double) (((std::int64_t) frequency * (std::int64_t) i) % rate) / rate);
    return y;
}

double decibels(double ratio)
{
    return 10.0 * std::log10(ratio);
}

// A sine of amplitude a clipped at a sin(alpha): its mean power and its Fourier sine coefficients
// (odd harmonics only, the curve being odd and half-wave symmetric).
struct ClippedSine
{
    double a, alpha;

    double clipLevel() const { return a * std::sin(alpha); }

    double meanPower() const
    {
        const double c = clipLevel();
        return 2.0 / pi * (a * a * (alpha / 2.0 - std::sin(2.0 * alpha) / 4.0) + c * c * (pi / 2.0 - alpha));
    }

    double harmonic(int k) const
    {
        if (k % 2 == 0)
            return 0.0;
        if (k == 1)
            return 2.0 * a / pi * (alpha + std::sin(alpha) * std::cos(alpha));
        return 4.0 / pi
               * (a * (std::sin((k - 1) * alpha) / (2.0 * (k - 1)) - std::sin((k + 1) * alpha) / (2.0 * (k + 1)))
                  + clipLevel() * std::cos(k * alpha) / k);
    }

    double operator()(double theta) const
    {
        const double c = clipLevel();
        return std::clamp(a * std::sin(theta), -c, c);
    }
};

TEST(DemoToneAnalysis, PureSinesMeasureAtTheFloor)
{
    struct Case
    {
        int rate, frequency;
    };
    for (const auto c : { Case { 48000, 441 }, Case { 48000, 9876 }, Case { 44100, 441 }, Case { 96000, 9876 } })
    {
        SCOPED_TRACE(testing::Message() << c.frequency << " Hz at " << c.rate << " Hz");
        // Rounded to single precision, as the rendered files hold it.
        const auto y = shapedTone(c.rate, c.frequency, 1.0, [](double t) { return (double) (float) (0.5 * std::sin(t)); });
        EXPECT_LT(fwdemo::thdPlusNoiseDb(y, c.rate, c.frequency, 20000.0), -130.0);
        EXPECT_GT(fwdemo::signalToAliasDb(y, c.rate, c.frequency, 20000.0), 130.0);

        const auto exact = shapedTone(c.rate, c.frequency, 1.0, [](double t) { return 0.5 * std::sin(t) + 0.25; });
        EXPECT_LT(fwdemo::thdPlusNoiseDb(exact, c.rate, c.frequency, 20000.0), -180.0) << "DC is not distortion";
    }
}

TEST(DemoToneAnalysis, PolynomialCurvesGiveTheirHarmonics)
{
    // 0.5 sin + 0.1 (0.5 sin)^2: DC and a second harmonic of 0.0125, only the fundamental and the
    // second harmonic in the band. x - x^3/3 on a sine of 0.8: fundamental 0.8 - 0.128, third
    // harmonic 0.128 / 3 (sin^3 = (3 sin - sin 3t) / 4).
    struct Case
    {
        const char* what;
        std::function<double(double)> curve;
        double fundamental, harmonic;
    };
    const std::vector<Case> cases = {
        { "square term", [](double t) { const double x = 0.5 * std::sin(t); return x + 0.1 * x * x; }, 0.5, 0.0125 },
        { "cubic soft clip", [](double t) { const double x = 0.8 * std::sin(t); return x - x * x * x / 3.0; }, 0.8 - 0.128,
          0.128 / 3.0 },
    };
    for (const auto& c : cases)
    {
        const auto y = shapedTone(48000, 441, 1.0, c.curve);
        const double expected = decibels(c.harmonic * c.harmonic / (c.fundamental * c.fundamental + c.harmonic * c.harmonic));
        EXPECT_NEAR(fwdemo::thdPlusNoiseDb(y, 48000, 441, 20000.0), expected, 1e-6) << c.what;
        EXPECT_GT(fwdemo::signalToAliasDb(y, 48000, 441, 20000.0), 180.0) << c.what;
    }
}

TEST(DemoToneAnalysis, ClippedSineGivesTheClosedFormDistortion)
{
    // Over the whole band every harmonic (aliased or not) is distortion: THD+N is the power outside
    // the fundamental over the whole power.
    for (const double alpha : { 0.2, 0.6, 1.2, 1.5 })
    {
        const ClippedSine clipped { 0.9, alpha };
        const auto y = shapedTone(48000, 441, 1.0, clipped);
        const double b1 = clipped.harmonic(1), p = clipped.meanPower();
        const double expected = decibels((p - b1 * b1 / 2.0) / p);
        EXPECT_NEAR(fwdemo::thdPlusNoiseDb(y, 48000, 441, 24000.0), expected, 0.01) << "clip at sin " << alpha;
    }
}

// The alias ratio of a sampled clipped sine from its Fourier series: each harmonic lands at its
// frequency folded into 0 .. rate / 2; in the band it is signal when it lands on a harmonic of the
// tone, alias otherwise.
double foldedSignalToAliasDb(const ClippedSine& clipped, int rate, int frequency, double top)
{
    double signal = 0.0, alias = 0.0;
    for (int k = 1; k < 200001; k += 2)
    {
        std::int64_t f = ((std::int64_t) k * frequency) % rate;
        if (2 * f > rate)
            f = rate - f;
        if (f == 0 || (double) f > top)
            continue;
        const double power = 0.5 * clipped.harmonic(k) * clipped.harmonic(k);
        (f % frequency == 0 ? signal : alias) += power;
    }
    return decibels(signal / alias);
}

// The saturation engine's default curve ("classic", knee 0 dB, limits at full scale) is a hard
// clip at 1; the tone's peak is 2.
std::vector<double> engineClip(int order, int factor, int rate, int frequency)
{
    graphtest::Owner owner { false };
    AudioProcessorGraphTS graph { &owner, (double) rate };
    dvfx::SaturationProc node(&graph);
    node.markInputPinPending(0);
    node.markOutputPinPending(0);
    node.commitPendingPins();
    node.prepareToPlay(rate, 512);
    node.chain.setQuality(order, factor, false, false);
    node.prepareToPlay(rate, 512);

    const auto x = shapedTone(rate, frequency, 1.0, [](double t) { return 2.0 * std::sin(t); });
    std::vector<double> y(x.size());
    juce::AudioBuffer<double> buffer(node.getTotalNumInputChannels(), 512);
    juce::MidiBuffer midi;
    for (size_t pos = 0; pos + 512 <= x.size(); pos += 512)
    {
        buffer.clear();
        for (int i = 0; i < 512; ++i)
            buffer.setSample(0, i, x[pos + (size_t) i]);
        node.processBlock(buffer, midi);
        for (int i = 0; i < 512; ++i)
            y[pos + (size_t) i] = buffer.getSample(0, i);
    }
    y.resize(x.size() / 512 * 512);
    return y;
}

TEST(DemoToneAnalysis, NaiveHardClipAliasesFarMoreThanMaxQuality)
{
    constexpr int rate = 48000, frequency = 9876;
    const ClippedSine clipped { 2.0, std::asin(0.5) };

    const double closedForm = foldedSignalToAliasDb(clipped, rate, frequency, 20000.0);
    const double sampled = fwdemo::signalToAliasDb(shapedTone(rate, frequency, 1.0, clipped), rate, frequency, 20000.0);
    EXPECT_NEAR(sampled, closedForm, 0.01);

    const double naive = fwdemo::signalToAliasDb(engineClip(0, 1, rate, frequency), rate, frequency, 20000.0);
    const double max = fwdemo::signalToAliasDb(engineClip(2, 8, rate, frequency), rate, frequency, 20000.0);
    SCOPED_TRACE(testing::Message() << "closed form " << closedForm << " dB, engine naive " << naive << " dB, max " << max << " dB");
    EXPECT_NEAR(naive, closedForm, 0.1);
    EXPECT_GT(max, naive + 60.0);
}

TEST(DemoToneAnalysis, UnusableInputGivesNoFigure)
{
    const auto tone = shapedTone(48000, 441, 1.0, [](double t) { return std::sin(t); });
    const std::vector<double> shortTone(tone.begin(), tone.begin() + 1000), silence(48000, 0.0);
    EXPECT_TRUE(std::isnan(fwdemo::thdPlusNoiseDb(shortTone, 48000, 441, 20000.0)));
    EXPECT_TRUE(std::isnan(fwdemo::signalToAliasDb(silence, 48000, 441, 20000.0)));
    EXPECT_TRUE(std::isnan(fwdemo::thdPlusNoiseDb(tone, 48000, 24000, 20000.0)));
    EXPECT_EQ(fwdemo::coherentWindowLength(48000, 441), 16000);
    EXPECT_EQ(fwdemo::coherentWindowLength(44100, 441), 3600);
    EXPECT_EQ(fwdemo::coherentWindowLength(48000, 9876), 4000);
}

} // namespace
