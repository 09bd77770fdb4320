// The second-order kernels of the soft-knee shapes run both channels of a stereo block at once (one
// vector lane per channel), and ramps that move only the input gain skip the per-step recomputation.
// Both must leave every sample exactly as the one-channel kernel computes it, including the
// fallbacks of ill-conditioned quotients (silence, constants, slow signals), the asymptotic branches
// of the tables, hard clips and parameter ramps cut by block boundaries.

#include "dvfx/dsp/ClipShapes.h"
#include "dvfx/dsp/Simd.h"
#include "dvfx/platform/FloatingPointMode.h"
#include "dvfx/shapers/AdaaFunctions.h"
#include "dvfx/shapers/HarmonicShaper.h"
#include "dvfx/shapers/Steps.h"
#include "dvfx/shapers/TubeShaper.h"
#include "dvfx/shapers/WavefoldShaper.h"
#include "dvfx/shapers/WideKernels.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace dvfx;
using namespace dvfx::nonlinearFunctions;

namespace
{

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Arguments that exercise every branch of the table functions: interval boundaries, the ends of the
// tables, the asymptotic range, signed zeros, infinities and NaN.
std::vector<double> specialArguments()
{
    std::vector<double> v { 0.0, -0.0, 1e-300, -1e-300, 0.3, 0.5, 0.6, 1.2, 5.5, 5.4999999999, 6.0, 18.6, 18.599999999999998,
                            18.600000000000001, 1e-6, 9.999999999999999e-7, 2.0, 1.9999999999999998, 39.99999999999999, 40.0, 1e6, 1e300, std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN() };
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(0.0, 25.0), wide(0.0, 45.0);
    for (int i = 0; i < 400; ++i)
        v.push_back(u(rng));
    for (int i = 0; i < 100; ++i)
        v.push_back(wide(rng));
    const auto n = v.size();
    for (size_t i = 0; i < n; ++i)
        v.push_back(-v[i]);
    return v;
}

template <class V, class Scalar, class Vector>
void expectPairsMatchScalar(const std::string& name, Scalar&& scalar, Vector&& vector, const std::vector<double>& args)
{
    for (size_t i = 0; i + 1 < args.size(); ++i)
    {
        const double a = args[i], b = args[args.size() - 1 - i]; // the two lanes take different intervals
        const V r = vector(V::make(a, b));
        ASSERT_TRUE(sameBits(r.lo(), scalar(a))) << name << "(" << a << ") = " << r.lo() << ", scalar " << scalar(a);
        ASSERT_TRUE(sameBits(r.hi(), scalar(b))) << name << "(" << b << ") = " << r.hi() << ", scalar " << scalar(b);
    }
}

template <class V>
void expectLanesMatchScalar(const char* name, double (*scalar)(double), V (*vector)(V))
{
    expectPairsMatchScalar<V>(name, scalar, vector, specialArguments());
}

TEST(TwoLaneTableFunctions, EveryLaneIsTheScalarResultBitForBit)
{
    using V = simd::Double2;
    using S = simd::Double2Scalar;
    expectLanesMatchScalar<V>("tanhAntiderivative2", tanhAntiderivative2, tanhAntiderivative2<V>);
    expectLanesMatchScalar<S>("tanhAntiderivative2", tanhAntiderivative2, tanhAntiderivative2<S>);
    expectLanesMatchScalar<V>("erfAntiderivative2", erfAntiderivative2, erfAntiderivative2<V>);
    expectLanesMatchScalar<S>("erfAntiderivative2", erfAntiderivative2, erfAntiderivative2<S>);
    expectLanesMatchScalar<V>("TubeBaseFnc::antiderivative2", TubeBaseFnc::antiderivative2, TubeBaseFnc::antiderivative2<V>);
    expectLanesMatchScalar<S>("TubeBaseFnc::antiderivative2", TubeBaseFnc::antiderivative2, TubeBaseFnc::antiderivative2<S>);
}

// Knee and limit settings of a shape: both knees and limits as pending values.
struct ShapeSetting
{
    const char* name;
    double kneePos, kneeNeg, floorPos, floorNeg;
};

const ShapeSetting settings[] = {
    { "pure base shape (infinite knee)", 0.0, 0.0, 1.0, 1.0 },
    { "half knee", 0.5, 0.5, 1.0, 1.0 },
    { "asymmetric", 0.2, 0.7, 0.5, 0.05 },
    { "hard clip", 0.999885, 0.999885, 1.0, 1.0 },
};

// A soft-knee curve with the knees and limits of a setting, its coefficients made.
template <class F>
void applySetting(SaturateSoftkneeFnc<F>& f, const ShapeSetting& setting)
{
    f.params[SaturateSoftkneeFnc<F>::upperKnee].current = setting.kneePos;
    f.params[SaturateSoftkneeFnc<F>::lowerKnee].current = setting.kneeNeg;
    f.params[SaturateSoftkneeFnc<F>::upperLimit].current = setting.floorPos;
    f.params[SaturateSoftkneeFnc<F>::lowerLimit].current = setting.floorNeg;
    f.updateCoefficients();
}

// The soft-knee curves' two-lane second antiderivative, lane for lane the scalar one, for every
// setting (sides with the same constants take a shorter path than different ones) and the special
// arguments, also scaled down so that many fall between the knees and around them. A NaN gives a
// NaN (its sign bit carries nothing, and the per-lane base shapes do not keep it as the scalar
// curve does).
template <class F>
void expectSoftKneeLanesMatchScalar(const std::string& shape)
{
    std::vector<double> args;
    for (double a : specialArguments())
        if (! std::isnan(a))
        {
            args.push_back(a);
            args.push_back(a * 0.03);
        }
    for (const auto& setting : settings)
    {
        SaturateSoftkneeFnc<F> f;
        applySetting(f, setting);
        const auto scalar = [&f](double x) { return f.antiderivative2(x); };
        expectPairsMatchScalar<simd::Double2>(shape + ", " + setting.name, scalar, [&f](simd::Double2 x) { return f.antiderivative2(x); }, args);
        expectPairsMatchScalar<simd::Double2Scalar>(shape + ", " + setting.name + " (portable)", scalar,
                                                    [&f](simd::Double2Scalar x) { return f.antiderivative2(x); }, args);
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const auto r = f.antiderivative2(simd::Double2::make(nan, 0.2));
        EXPECT_TRUE(std::isnan(r.lo()) && std::isnan(scalar(nan))) << shape << ", " << setting.name;
        EXPECT_TRUE(sameBits(r.hi(), scalar(0.2))) << shape << ", " << setting.name;
    }
}

TEST(TwoLaneTableFunctions, SoftKneeAntiderivativeIsTheScalarResultBitForBit)
{
    expectSoftKneeLanesMatchScalar<TanhFnc>("classic");
    expectSoftKneeLanesMatchScalar<TapeSatFnc>("tape");
    expectSoftKneeLanesMatchScalar<DistortionFnc>("dist");
    expectSoftKneeLanesMatchScalar<HyperboloidFnc>("hyper");
}

// The wide forms of the classic soft-knee curve's second antiderivative (four lanes with AVX,
// eight with AVX-512F), pair for pair the two-lane result, bit for bit, NaN included: every setting
// (the mirrored sides take a path of their own), the special arguments and their scaled copies, and
// counts whose last pairs run in a narrower group or alone. Where the eight-lane form runs, the
// four-lane form is checked on its own too. Skipped where the processor or the build has neither
// (the two-lane form is then all that runs).
TEST(TwoLaneTableFunctions, FourLaneSoftKneeAntiderivativeIsTheTwoLaneResultBitForBit)
{
    if (! wideKernels::available())
        GTEST_SKIP() << "no four-lane kernels on this processor or in this build";
    std::vector<double> args;
    for (double a : specialArguments())
    {
        args.push_back(a);
        args.push_back(a * 0.03);
    }
    // Interleaved pairs, the two lanes from opposite ends of the list (different intervals).
    std::vector<double> pairs;
    for (size_t i = 0; i + 1 < args.size(); ++i)
    {
        pairs.push_back(args[i]);
        pairs.push_back(args[args.size() - 1 - i]);
    }
    const int numPairs = (int) (pairs.size() / 2);
    const bool eightLanes = wideKernels::eightLanes;
    // The processor's choice comes back however the test ends.
    struct Restore
    {
        bool value;
        ~Restore() { wideKernels::eightLanes = value; }
    } restore { eightLanes };
    for (const bool lanes : { false, true })
    {
        if (lanes && ! eightLanes)
            continue;
        wideKernels::eightLanes = lanes;
        for (const auto& setting : settings)
        {
            SaturateSoftkneeFnc<TanhFnc> f;
            applySetting(f, setting);
            for (int count : { numPairs, numPairs - 1, wideKernels::minimumPairs + 1 })
            {
                std::vector<double> values((size_t) numPairs * 2 + 2, -1.0);
                f.antiderivative2OfPairs(pairs.data(), values.data(), count);
                for (int j = 0; j < count; ++j)
                {
                    const auto expected = f.antiderivative2(simd::Double2::load(pairs.data() + 2 * j));
                    ASSERT_TRUE(sameBits(values[(size_t) (2 * j)], expected.lo()) && sameBits(values[(size_t) (2 * j + 1)], expected.hi()))
                        << setting.name << (lanes ? " (eight lanes)" : " (four lanes)") << ", pair " << j << " of " << count << ": (" << pairs[(size_t) (2 * j)] << ", "
                        << pairs[(size_t) (2 * j + 1)] << ") gives (" << values[(size_t) (2 * j)] << ", " << values[(size_t) (2 * j + 1)]
                        << "), two lanes (" << expected.lo() << ", " << expected.hi() << ")";
                }
                EXPECT_EQ(values[(size_t) (2 * count)], -1.0) << "past the last pair";
            }
        }
    }
}

// The classic soft-knee curve's plain values over a run of samples (eight lanes with AVX-512F or AVX2, the
// samples whose tanh the library takes finished afterwards), sample for sample the scalar curve of
// g x, bit for bit, NaN included: every setting, input gains that move arguments across the knees,
// the special arguments and scaled copies (many below the library's 0.55 and around it, the
// asymptote at 19.1), runs that end inside a group of eight and start off a vector boundary, and
// the plain kernel of a stereo clip shape, which takes each channel's span this way. Against an
// independent reference too: with an infinite knee the curve is the library's tanh within 1e-15.
TEST(TwoLaneTableFunctions, EightLaneSoftKneeValuesAreTheScalarResultBitForBit)
{
    if (! (wideKernels::available() && wideKernels::eightLanes))
        GTEST_SKIP() << "no eight-lane kernels on this processor or in this build";
    std::vector<double> args { 0.55, 0.5499999999999999, 0.5500000000000002, 19.1, 19.099999999999998, 19.100000000000001, -0.55, -19.1 };
    for (double a : specialArguments())
    {
        args.push_back(a);
        args.push_back(a * 0.03);
        args.push_back(a * 0.4);
    }
    const int n = (int) args.size();
    for (const auto& setting : settings)
        for (const double g : { 1.0, 0.37, 3.0 })
        {
            SaturateSoftkneeFnc<TanhFnc> f;
            applySetting(f, setting);
            for (const int from : { 0, 3 })
                for (const int count : { n - from, n - from - 1, 1, 7, 9, 64, 65 })
                {
                    std::vector<double> x = args;
                    f.valuesWithGain(x.data() + from, count, g);
                    for (int i = 0; i < n; ++i)
                    {
                        const bool inRun = i >= from && i < from + count;
                        const double expected = inRun ? f.value(g * args[(size_t) i]) : args[(size_t) i];
                        ASSERT_TRUE(sameBits(x[(size_t) i], expected))
                            << setting.name << ", g " << g << ", run of " << count << " from " << from << ", sample " << i << ": " << args[(size_t) i]
                            << " gives " << x[(size_t) i] << ", scalar " << expected;
                    }
                }
        }

    SoftSaturatorKnee<2, TanhFnc> shape;
    shape.setKnee(0.0);
    shape.setInputGain(1.7);
    shape.dirty = false;
    shape.recomputeCoefficients();
    shape.reset(0);
    std::vector<double> left = args, right(args.rbegin(), args.rend());
    double* channels[2] = { left.data(), right.data() };
    shape.processNaive(channels, 2, n, 1);
    for (int i = 0; i < n; ++i)
    {
        const double inL = args[(size_t) i], inR = args[(size_t) (n - 1 - i)];
        ASSERT_TRUE(sameBits(left[(size_t) i], shape.fnc.value(1.7 * inL)) && sameBits(right[(size_t) i], shape.fnc.value(1.7 * inR)))
            << "stereo plain kernel, sample " << i;
        if (std::isfinite(inL))
        {
            EXPECT_NEAR(left[(size_t) i], std::tanh(1.7 * inL), 1e-15) << "input " << inL;
        }
    }
}

// The wave folder's eight-lane second antiderivative (either form of the eight lanes), pair for pair
// the two-lane result, bit for bit: both modes, curves that fold (falling segments, a segment
// beyond the last breakpoint, unused breakpoints far right), the special arguments scaled into the
// breakpoints' range, and counts whose last pairs are left to the two-lane form.
template <bool symmetric>
void expectFoldPairsMatchTwoLanes(const std::string& name, std::vector<double> x, const std::vector<double>& y)
{
    WaveFoldBreakpoints<symmetric> f;
    f.setBreakpoints(x.data(), y.data(), (int) x.size(), 1.0);
    for (auto& p : f.params)
        p.snap();
    f.updateSegments();
    std::vector<double> pairs;
    const auto args = specialArguments();
    for (size_t i = 0; i < args.size(); ++i)
    {
        pairs.push_back(args[i] * (i % 3 == 0 ? 1.0 : 0.05));
        pairs.push_back(-args[args.size() - 1 - i] * 0.07);
    }
    const int numPairs = (int) (pairs.size() / 2);
    for (int count : { numPairs, numPairs - 3, wideKernels::minimumPairs + 1 })
    {
        std::vector<double> values(pairs.size(), -1.0);
        f.antiderivative2OfPairs(pairs.data(), values.data(), count);
        for (int j = 0; j < count; ++j)
        {
            const auto expected = f.antiderivative2(simd::Double2::load(pairs.data() + 2 * j));
            ASSERT_TRUE(sameBits(values[(size_t) (2 * j)], expected.lo()) && sameBits(values[(size_t) (2 * j + 1)], expected.hi()))
                << name << ", pair " << j << " of " << count << ": (" << pairs[(size_t) (2 * j)] << ", " << pairs[(size_t) (2 * j + 1)]
                << ") gives (" << values[(size_t) (2 * j)] << ", " << values[(size_t) (2 * j + 1)] << "), two lanes ("
                << expected.lo() << ", " << expected.hi() << ")";
        }
    }
}

/** Lets the wave folder take its eight-lane forms on either kind of processor while it lives (the
    processor's choice comes back however the test ends). */
struct FoldBatchesOn
{
    const bool before = wideKernels::foldBatches;
    FoldBatchesOn() { wideKernels::foldBatches = true; }
    ~FoldBatchesOn() { wideKernels::foldBatches = before; }
};

TEST(TwoLaneTableFunctions, EightLaneFoldAntiderivativeIsTheTwoLaneResultBitForBit)
{
    if (! (wideKernels::available() && wideKernels::eightLanes))
        GTEST_SKIP() << "no eight-lane kernels on this processor or in this build";
    const FoldBatchesOn batches;
    const std::vector<double> rising { 0.125, 0.25, 0.375, 0.5, 0.625, 0.75, 0.875, 1.0 };
    expectFoldPairsMatchTwoLanes<true>("symmetric, identity", rising, rising);
    expectFoldPairsMatchTwoLanes<true>("symmetric, folding", { 0.1, 0.3, 0.35, 0.6, 0.9 }, { 0.8, -0.4, 0.2, 1.3, -0.9 });
    expectFoldPairsMatchTwoLanes<false>("free, folding", { -0.9, -0.2, 0.1, 0.5, 0.7, 0.95 }, { 0.3, -0.7, 0.6, 0.9, -0.2, 0.4 });
    expectFoldPairsMatchTwoLanes<false>("free, one breakpoint", { 0.2 }, { -0.5 });
    expectFoldPairsMatchTwoLanes<false>("free, none", {}, {});
}

// Left and right differ; both contain silence, a constant, a slow sweep and loud tones, so that
// both fallbacks and both table ranges occur, in one lane only and in both at once.
std::vector<double> channelSignal(int n, double freq, double amplitude, int phaseShift)
{
    std::vector<double> x((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const int k = (i + phaseShift) % n;
        double v;
        if (k < n / 8)
            v = 0.0;
        else if (k < n / 4)
            v = 0.37;
        else if (k < 3 * n / 8)
            v = 1e-4 * (double) (k - n / 4);
        else
            v = amplitude * std::sin(2.0 * std::numbers::pi * freq * (double) i);
        x[(size_t) i] = v;
    }
    return x;
}

// The oversampled block lengths of the kernel tests, cut mid-step too; inBlocks walks n samples in
// them (cycled) and calls fn(position, length, block index).
constexpr int blockLengths[] = { 64, 1, 333, 2, 1000, 7, 512, 4081 };

template <class Fn>
void inBlocks(int n, Fn&& fn)
{
    for (int pos = 0, blockIndex = 0; pos < n; ++blockIndex)
    {
        const int len = std::min(blockLengths[blockIndex % 8], n - pos);
        fn(pos, len, blockIndex);
        pos += len;
    }
}

// One block (len samples from pos) of the channel signals l and r through a stereo shaper, and of
// their copies lm and rm through one shaper per channel alone.
template <class Shape>
void processStereoAndAlone(Shape& stereo, Shape& left, Shape& right, int code, int step, int pos, int len, std::vector<double>& l,
                           std::vector<double>& r, std::vector<double>& lm, std::vector<double>& rm)
{
    double* st[2] = { l.data() + pos, r.data() + pos };
    double* ml[1] = { lm.data() + pos };
    double* mr[1] = { rm.data() + pos };
    stereo.process(code, st, 2, len, step);
    left.process(code, ml, 1, len, step);
    right.process(code, mr, 1, len, step);
}

// Every sample of `actual` has the bits of `expected`; what names the case on a failure.
template <class What>
void expectSameBits(const std::vector<double>& actual, const std::vector<double>& expected, What&& what)
{
    for (size_t i = 0; i < actual.size(); ++i)
        ASSERT_TRUE(sameBits(actual[i], expected[i])) << what() << ": sample " << i << " is " << actual[i] << ", reference " << expected[i];
}

// A stereo shape against two one-channel shapes fed the same settings, block by block; between
// blocks the drive (gain-only ramp) and the floor (a ramp of the function's parameters) change.
template <class Shape>
void expectStereoMatchesMono(const std::string& shapeName)
{
    constexpr int n = 6000, step = 4;
    for (int code : { adaaSecond, adaaSecondMidpoint })
        for (const auto& setting : settings)
        {
            Shape stereo, left, right;
            for (Shape* s : { &stereo, &left, &right })
            {
                s->setKneePos(setting.kneePos);
                s->setKneeNeg(setting.kneeNeg);
                s->setFloorPos(setting.floorPos);
                s->setFloorNeg(setting.floorNeg);
                s->setInputGain(4.0);
                s->recomputeCoefficients();
                s->reset(code);
            }
            auto l = channelSignal(n, 0.011, 3.0, 0), r = channelSignal(n, 0.0047, 40.0, n / 3);
            auto lm = l, rm = r;
            inBlocks(n, [&](int pos, int len, int blockIndex) {
                if (blockIndex % 3 == 1)
                    for (Shape* s : { &stereo, &left, &right })
                        s->setInputGain(blockIndex % 2 ? 30.0 : 0.7);
                if (blockIndex == 4)
                    for (Shape* s : { &stereo, &left, &right })
                        s->setFloorPos(setting.floorPos * 0.5);
                processStereoAndAlone(stereo, left, right, code, step, pos, len, l, r, lm, rm);
            });
            const auto what = [&](const char* side) {
                return [&, side] { return shapeName + ", " + setting.name + ", mode " + std::to_string(code) + ", " + side + " (one channel alone)"; };
            };
            expectSameBits(l, lm, what("left"));
            expectSameBits(r, rm, what("right"));
        }
}

// The post clip's limit to -10 .. 10 in the wide form gives the bits of JUCE's clip, which it
// replaces: not-a-numbers (of both signs) become 10 in the whole pairs and stay in the odd last
// sample, signed zeros, infinities and denormals as JUCE's vector loop and tail give them, at
// lengths around the four-lane groups and at four start alignments, with denormals kept and
// flushed (as the plug-in's blocks run).
TEST(TwoChannelKernel, WideLimitIsJuceClipBitForBit)
{
    if (! wideKernels::available())
        GTEST_SKIP() << "no wide kernels on this processor";
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const std::vector<double> values { 0.0, -0.0, 9.999, 10.0, 10.000000000000002, -10.0, -10.000000000000002, 1e300, -1e300, inf, -inf, nan, -nan,
                                       3.5, -7.25, 1e-310, -1e-310 };
    const auto compare = [&] (const char* mode)
    {
        for (int start = 0; start < 4; ++start)
            for (int n : { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 17, 127, 128 })
                for (size_t shift = 0; shift < values.size(); ++shift)
                {
                    std::vector<double> juceClip (size_t (start + n)), wide;
                    for (int i = 0; i < n; ++i)
                        juceClip[size_t (start + i)] = values[(size_t (i) + shift) % values.size()];
                    wide = juceClip;
                    juce::FloatVectorOperations::clip (juceClip.data() + start, juceClip.data() + start, -10.0, 10.0, n);
                    wideKernels::clipLikeVectorOperations (wide.data() + start, n, -10.0, 10.0);
                    for (int i = 0; i < n; ++i)
                        ASSERT_TRUE(sameBits(wide[size_t (start + i)], juceClip[size_t (start + i)]))
                            << mode << ", start " << start << ", length " << n << ", sample " << i << ": " << wide[size_t (start + i)]
                            << " for JUCE's " << juceClip[size_t (start + i)];
                }
    };
    compare ("denormals kept");
    const platform::ScopedFlushDenormals flushed;
    compare ("denormals flushed");
}

TEST(TwoChannelKernel, StereoEqualsEachChannelProcessedAloneBitForBit)
{
    expectStereoMatchesMono<SoftSaturatorKnee<2, TanhFnc>>("classic");
    expectStereoMatchesMono<SoftSaturatorKnee<2, TapeSatFnc>>("tape");
    expectStereoMatchesMono<SoftSaturatorKnee<2, DistortionFnc>>("dist");
    expectStereoMatchesMono<SoftSaturatorKnee<2, HyperboloidFnc>>("hyper");
}

// A folder set-up for the comparisons below: y of breakpoint i is (i + 1) / 8 times even or odd by
// the parity of i (a curve that folds), at rest in the kernel's mode.
inline auto foldingCurveAtRest(double even, double odd)
{
    return [=](auto& s, int code) {
        for (int i = 0; i < 8; ++i)
            s.setY(i, (i % 2 ? odd : even) * (i + 1) / 8.0);
        s.recomputeCoefficients();
        s.snapToRest(code);
    };
}

// Every shaper's stereo second-order kernel takes both channels at once; the same shaper taking one
// channel after the other (its channel loop) must give the same bits, through static stretches,
// ramps of the function's parameters and of the tube's gain, offset and output offset (whose
// previous-sample values the channel loop shares between the channels), and blocks cut mid-step.
template <class Shape, class Setup, class Change>
void expectTogetherMatchesOneAfterTheOther(const std::string& shapeName, Setup setup, Change change, double amplitude, int step = 4)
{
    constexpr int n = 6000;
    for (int code : { adaaSecond, adaaSecondMidpoint })
    {
        Shape together, apart;
        setup(together, code);
        setup(apart, code);
        apart.channelsTogether = false;
        auto l = channelSignal(n, 0.011, amplitude, 0), r = channelSignal(n, 0.0047, amplitude * 0.8, n / 3);
        auto la = l, ra = r;
        inBlocks(n, [&](int pos, int len, int blockIndex) {
            change(together, blockIndex);
            change(apart, blockIndex);
            double* t[2] = { l.data() + pos, r.data() + pos };
            double* a[2] = { la.data() + pos, ra.data() + pos };
            together.process(code, t, 2, len, step);
            apart.process(code, a, 2, len, step);
        });
        const auto what = [&](const char* side) {
            return [&, side] { return shapeName + ", mode " + std::to_string(code) + ", " + std::to_string(step) + " samples per step, " + side + " (channel loop)"; };
        };
        expectSameBits(l, la, what("left"));
        expectSameBits(r, ra, what("right"));
    }
}

TEST(TwoChannelKernel, EveryShaperTakesBothChannelsAtOnceBitForBit)
{
    expectTogetherMatchesOneAfterTheOther<Steps<2>>(
        "steps",
        [](auto& s, int code) {
            s.setStepsCount(8.0);
            s.recomputeCoefficients();
            s.reset(code);
        },
        [](auto& s, int block) {
            if (block == 2)
                s.setStepsCount(13.7); // equal steps, gliding
            if (block == 5)
            {
                s.setSkew(0.7); // unequal steps with a limit
                s.setSlope(0.3);
            }
        },
        1.3);
    // Tilted equal steps, then one step (the middle step spans the signal, silent when flat), then
    // the tilt ramping back to the pure staircase.
    expectTogetherMatchesOneAfterTheOther<Steps<2>>(
        "steps, tilted, then one step",
        [](auto& s, int code) {
            s.setStepsCount(8.0);
            s.setSlope(0.4);
            s.recomputeCoefficients();
            s.reset(code);
        },
        [](auto& s, int block) {
            if (block == 2)
                s.setStepsCount(1.0);
            if (block == 5)
                s.setSlope(0.0);
        },
        0.9);
    // The pure staircase through the tone, where most samples of both channels lie on one step: at
    // rest, and gliding to another count of equal steps while the tone plays.
    for (const double glideTo : { 8.0, 13.7 })
        expectTogetherMatchesOneAfterTheOther<Steps<2>>(
            glideTo == 8.0 ? "steps, pure staircase at rest" : "steps, pure staircase gliding through the tone",
            [](auto& s, int code) {
                s.setStepsCount(8.0);
                s.recomputeCoefficients();
                s.reset(code);
            },
            [glideTo](auto& s, int block) {
                if (block == 7)
                    s.setStepsCount(glideTo);
            },
            1.3);
    expectTogetherMatchesOneAfterTheOther<TubeShaper<2>>(
        "tube",
        [](auto& s, int) {
            s.setDistortion(50.0);
            s.setFloor(25.0);
            s.recomputeCoefficients();
            s.snapToRest();
        },
        [](auto& s, int block) {
            if (block == 2)
                s.setDistortion(85.0);
            if (block == 5)
                s.setFloor(3.0);
        },
        1.5);
    const auto folderSetup = foldingCurveAtRest(0.9, -0.6);
    const auto folderChange = [](auto& s, int block) {
        if (block == 2)
            s.setX(3, 0.1);
        if (block == 5)
            s.setY(6, 1.7);
    };
    expectTogetherMatchesOneAfterTheOther<WaveFolder<2>>("wavefold", folderSetup, folderChange, 1.2);
    expectTogetherMatchesOneAfterTheOther<WaveFolderAsym<2>>("wavefold asymmetric", folderSetup, folderChange, 1.2);
    expectTogetherMatchesOneAfterTheOther<HarmonicDistorter<2>>(
        "harmonic",
        [](auto& s, int) {
            s.setWeight(1, 1.0);
            s.setWeight(3, 0.4);
            s.recomputeCoefficients();
            s.snapToRest();
        },
        [](auto& s, int block) {
            if (block == 2)
                s.setWeight(2, -0.3);
            if (block == 5)
                s.setWeight(8, 0.2);
        },
        1.0);
    // The clip shapes: a knee and a drive, then a gain-only ramp and a ramp of one floor.
    const auto clipSetup = [](double knee, double gain) {
        return [=](auto& s, int code) {
            s.setKnee(knee);
            s.setInputGain(gain);
            s.recomputeCoefficients();
            s.reset(code);
        };
    };
    const auto clipChange = [](double gain, bool lowerFloor, double floor) {
        return [=](auto& s, int block) {
            if (block == 2)
                s.setInputGain(gain);
            if (block == 5)
                lowerFloor ? s.setFloorNeg(floor) : s.setFloorPos(floor);
        };
    };
    expectTogetherMatchesOneAfterTheOther<ClipLogLog<2>>("clip", clipSetup(0.3, 3.0), clipChange(12.0, true, 0.4), 2.0);
    expectTogetherMatchesOneAfterTheOther<SoftSaturatorKnee<2, TanhFnc>>("classic", clipSetup(0.5, 4.0), clipChange(20.0, false, 0.3), 2.0);
}

// The pure staircase's eight-lane passes (processors with AVX-512F or AVX2) against the two-lane sample
// loop and the channel loop, bit for bit: both channels on different signals (silence, a constant,
// a slow ramp through the middle step, tones whose peaks sit on a step, a burst beyond the steps
// that leaves a chunk to the two-lane form), blocks whose lengths are no multiple of four, at rest
// and gliding to another count (ramp steps of 16 samples take the passes too, of 4 do not).
TEST(TwoChannelKernel, EightLaneStaircaseIsTheTwoLaneLoopBitForBit)
{
    if (! (wideKernels::available() && wideKernels::eightLanes))
        GTEST_SKIP() << "no eight-lane kernels on this processor or in this build";
    struct Restore
    {
        ~Restore() { wideKernels::eightLanes = true; }
    } restore;
    constexpr int n = 6000;
    constexpr int lengths[] = { 8, 9, 13, 63, 65, 130, 1001, 27 };
    auto left = channelSignal(n, 0.011, 1.3, 0), right = channelSignal(n, 0.0013, 1.05, n / 3);
    for (int i = 2500; i < 2530; ++i)
        left[(size_t) i] = i % 3 == 0 ? 1e12 : -3e11;
    for (int i = 4000; i < 4600; ++i)
        right[(size_t) i] = 0.999 + 1e-7 * (double) (i - 4000); // near a level, barely moving
    for (const double count : { 8.0, 13.7, 1.0 })
        for (const double glideTo : { count, 3.0 })
            for (int step : { 4, 16 })
                for (int code : { adaaSecond, adaaSecondMidpoint })
                {
                    Steps<2> wide, twoLanes, apart;
                    for (Steps<2>* s : { &wide, &twoLanes, &apart })
                    {
                        s->setStepsCount(count);
                        s->recomputeCoefficients();
                        s->reset(code);
                    }
                    apart.channelsTogether = false;
                    auto lw = left, rw = right, lt = left, rt = right, la = left, ra = right;
                    for (int pos = 0, block = 0; pos < n; ++block)
                    {
                        const int len = std::min(lengths[block % 8], n - pos);
                        if (block == 20)
                            for (Steps<2>* s : { &wide, &twoLanes, &apart })
                                s->setStepsCount(glideTo);
                        double* w[2] = { lw.data() + pos, rw.data() + pos };
                        double* t[2] = { lt.data() + pos, rt.data() + pos };
                        double* a[2] = { la.data() + pos, ra.data() + pos };
                        wideKernels::eightLanes = true;
                        wide.process(code, w, 2, len, step);
                        wideKernels::eightLanes = false;
                        twoLanes.process(code, t, 2, len, step);
                        apart.process(code, a, 2, len, step);
                        pos += len;
                    }
                    wideKernels::eightLanes = true;
                    const auto what = [&](const char* side) {
                        return [&, side] {
                            return std::to_string(count) + " steps gliding to " + std::to_string(glideTo) + ", mode " + std::to_string(code) + ", "
                                   + std::to_string(step) + " samples per step, " + side;
                        };
                    };
                    expectSameBits(lw, lt, what("left, two lanes"));
                    expectSameBits(rw, rt, what("right, two lanes"));
                    expectSameBits(lw, la, what("left, channel loop"));
                    expectSameBits(rw, ra, what("right, channel loop"));
                }
}

// The pure staircase's ramp steps in batches through the eight-lane passes (processors with
// AVX-512F or AVX2; a gliding step count moves only the scale, from step to step) against the same kernel
// step by step and against each channel processed alone, bit for bit: one to nine samples per step
// (nine: past the batches), a new glide every few blocks (as a modulated count gives), ramps that
// end inside a batch and outlast the block, blocks cut mid-step, a burst beyond the steps (its
// batches go one step at a time) and a tilt ramping in and out (steps that are no pure staircase
// end a batch).
TEST(TwoChannelKernel, StaircaseBatchedRampStepsEqualStepByStepBitForBit)
{
    if (! (wideKernels::available() && wideKernels::eightLanes))
        GTEST_SKIP() << "no eight-lane kernels on this processor or in this build";
    constexpr int n = 4000;
    auto lIn = channelSignal(n, 0.011, 1.3, 0), rIn = channelSignal(n, 0.0031, 1.05, n / 3);
    for (int i = 2500; i < 2530; ++i)
        lIn[(size_t) i] = i % 3 == 0 ? 1e12 : -3e11;
    struct Case
    {
        const char* name;
        double from, to; // step counts
        int rampLength;
        bool tilt;
    };
    const Case cases[] = { { "8 to 3 steps, short ramps", 8.0, 3.0, 13, false },
                           { "13.7 to 300 steps, long ramps", 13.7, 300.0, 1000, false },
                           { "1 to 2.5 steps", 1.0, 2.5, 40, false },
                           { "8 to 64 steps, tilt in and out", 8.0, 64.0, 29, true } };
    for (const auto& k : cases)
        for (int step : { 1, 2, 3, 4, 8, 9 })
            for (int code : { adaaSecond, adaaSecondMidpoint })
            {
                Steps<2> batched, stepwise, left, right;
                for (auto* s : { &batched, &stepwise, &left, &right })
                {
                    s->setStepsCount(k.from);
                    s->rampLength = k.rampLength;
                    s->invRampLength = 1.0 / k.rampLength;
                    s->recomputeCoefficients();
                    s->reset(code);
                }
                stepwise.batchRampSteps = false;
                auto lb = lIn, rb = rIn, ls = lIn, rs = rIn, lm = lIn, rm = rIn;
                inBlocks(n, [&](int pos, int len, int blockIndex) {
                    for (auto* s : { &batched, &stepwise, &left, &right })
                    {
                        if (blockIndex % 3 == 1)
                            s->setStepsCount(blockIndex % 2 ? k.to : k.from + 0.25 * blockIndex);
                        if (k.tilt && blockIndex % 4 == 2)
                            s->setSlope(blockIndex % 8 == 2 ? 0.3 : 0.0);
                    }
                    double* t[2] = { ls.data() + pos, rs.data() + pos };
                    stepwise.process(code, t, 2, len, step);
                    processStereoAndAlone(batched, left, right, code, step, pos, len, lb, rb, lm, rm);
                });
                const auto what = [&](const char* side) {
                    return [&, side] {
                        return std::string(k.name) + ", mode " + std::to_string(code) + ", " + std::to_string(step) + " samples per step, " + side;
                    };
                };
                expectSameBits(lb, ls, what("left, step by step"));
                expectSameBits(rb, rs, what("right, step by step"));
                expectSameBits(lb, lm, what("left, alone"));
                expectSameBits(rb, rm, what("right, alone"));
            }
}

// The folder's ramp steps with one to sixteen samples per step (every oversampling factor, and
// counts no factor gives): the stereo kernel against the channel loop, through ramps of x (one
// that pushes the breakpoints above it along) and of y, in blocks cut mid-step.
TEST(TwoChannelKernel, WavefoldRampStepsAtEveryFactorBitForBit)
{
    const auto setup = foldingCurveAtRest(1.1, -0.7);
    const auto change = [](auto& s, int block) {
        if (block == 1)
            s.setX(0, 0.4); // pushes the breakpoints above it along
        if (block == 4)
            s.setY(2, -1.5);
        if (block == 6)
            s.setX(5, 0.2);
    };
    for (int step : { 1, 2, 3, 8, 16 })
    {
        expectTogetherMatchesOneAfterTheOther<WaveFolder<2>>("wavefold", setup, change, 1.3, step);
        expectTogetherMatchesOneAfterTheOther<WaveFolderAsym<2>>("wavefold asymmetric", setup, change, 1.3, step);
    }
}

// The folder's ramp steps in batches (up to eight steps' tables built at once, one step per lane,
// on processors with AVX-512F; the second-order stereo kernel, and the plain kernel at one sample
// per step) against the same kernel step by step and against each channel processed alone, bit
// for bit: one to ten samples per step (the batch's limit), ramps that end inside a batch and
// outlast the block, blocks cut mid-step and of lengths that are no multiple of the batch, with
// eight, five, one and no breakpoints in use (the last: the free mode's identity). After every
// block the folder holds the tables and parameters of the one that went step by step.
template <class Folder>
void expectBatchedRampStepsMatch(const std::string& name, int step, int count, int rampLength)
{
    constexpr int n = 3000;
    for (int code : { adaaNone, adaaSecond, adaaSecondMidpoint })
    {
        Folder batched, stepwise, left, right;
        for (auto* f : { &batched, &stepwise, &left, &right })
        {
            foldingCurveAtRest(1.1, -0.7)(*f, code);
            f->rampLength = rampLength;
            f->invRampLength = 1.0 / rampLength;
        }
        stepwise.batchRampSteps = false;
        const auto lIn = channelSignal(n, 0.011, 1.3, 0), rIn = channelSignal(n, 0.0047, 1.1, n / 3);
        auto lb = lIn, rb = rIn, ls = lIn, rs = rIn, lm = lIn, rm = rIn;
        inBlocks(n, [&](int pos, int len, int blockIndex) {
            for (auto* f : { &batched, &stepwise, &left, &right })
            {
                if (blockIndex == 1)
                    f->setCount(count);
                if (blockIndex % 3 == 1)
                    f->setX(blockIndex % 8, 0.05 * blockIndex - 0.3); // pushes the breakpoints above it along
                if (blockIndex % 3 == 2)
                    f->setY((blockIndex + 3) % 8, blockIndex % 2 ? -1.4 : 1.6);
            }
            double* t[2] = { ls.data() + pos, rs.data() + pos };
            stepwise.process(code, t, 2, len, step);
            processStereoAndAlone(batched, left, right, code, step, pos, len, lb, rb, lm, rm);
            for (const auto* f : { &batched, &left })
                ASSERT_EQ(std::memcmp(&f->fnc, &stepwise.fnc, sizeof(f->fnc)), 0)
                    << name << ", mode " << code << ", " << step << " samples per step, " << count << " breakpoints, ramps of " << rampLength
                    << " steps: the function differs after block " << blockIndex << (f == &left ? " (left alone)" : "");
        });
        const auto what = [&](const char* side) {
            return [&, side] {
                return name + ", mode " + std::to_string(code) + ", " + std::to_string(step) + " samples per step, " + std::to_string(count)
                       + " breakpoints, ramps of " + std::to_string(rampLength) + " steps, " + side;
            };
        };
        expectSameBits(lb, ls, what("left, step by step"));
        expectSameBits(rb, rs, what("right, step by step"));
        expectSameBits(lb, lm, what("left, alone"));
        expectSameBits(rb, rm, what("right, alone"));
    }
}

TEST(TwoChannelKernel, WavefoldBatchedRampStepsEqualStepByStepBitForBit)
{
    if (! (wideKernels::available() && wideKernels::eightLanes))
        GTEST_SKIP() << "no eight-lane kernels on this processor or in this build";
    const FoldBatchesOn batches;
    for (int step : { 1, 2, 3, 4, 8, 10 })
        for (int count : { 8, 5, 1, 0 })
            for (int rampLength : { 13, 1000 })
            {
                expectBatchedRampStepsMatch<WaveFolder<2>>("wavefold", step, count, rampLength);
                expectBatchedRampStepsMatch<WaveFolderAsym<2>>("wavefold asymmetric", step, count, rampLength);
            }
}

// A ramp that moves only the input gain runs its steps in one pass; the output must be that of the
// step-by-step ramp, which a shape with a function-parameter ramp still takes. Reference: the gain
// ramp done by hand, one kernel call per base-rate step with the gain set directly.
TEST(TwoChannelKernel, GainOnlyRampEqualsTheRampTakenStepByStep)
{
    constexpr int step = 2, n = 2 * 1500;
    for (int code : { adaaNone, adaaFirst, adaaSecond, adaaSecondMidpoint })
    {
        SoftSaturatorKnee<1, TanhFnc> ramped, manual;
        for (auto* s : { &ramped, &manual })
        {
            s->setKnee(0.0);
            s->setInputGain(1.0);
            s->dirty = false;
            s->recomputeCoefficients();
            s->reset(code);
        }
        std::vector<double> x((size_t) n);
        for (int i = 0; i < n; ++i)
            x[(size_t) i] = 0.8 * std::sin(0.01 * i);
        auto y = x, z = x;

        ramped.setInputGain(9.0); // a 1000-step ramp from 1 to 9
        double* ch[1] = { y.data() };
        ramped.process(code, ch, 1, n, step);

        // The same ramp by hand: the gain advances by (9 - 1) / 1000 before each step, and lands
        // exactly on 9 at the last one.
        const double increment = (9.0 - 1.0) * 0.001;
        for (int s = 0; s < n; s += step)
        {
            const int k = s / step;
            manual.gain.current = k + 1 >= 1000 ? 9.0 : manual.gain.current + increment;
            double* one[1] = { z.data() + s };
            manual.process(code, one, 1, step, step);
        }
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(sameBits(y[(size_t) i], z[(size_t) i])) << "mode " << code << ", sample " << i;
        EXPECT_EQ(ramped.gain.current, 9.0);
        EXPECT_EQ(ramped.rampRemaining, 0);
    }
}

} // namespace

// A shape that watches for flat stretches (an argument equal to the three before it, which then
// takes the output before it) gives the bits of one that does not: on staircases with long flat
// stretches, silence and single-sample steps, through a gain ramp and a floor ramp cut by blocks;
// then, the ramps over (whole chunks: the wide form, where it runs), on a smooth stretch held now
// and then for a few samples and on one smooth channel beside a staircase.
template <class Shape>
void expectWatchingChangesNoBit(const std::string& shapeName)
{
    constexpr int n = 9000, step = 4;
    const auto smooth = [](int i) {
        const int held = i % 61 < 4 ? i - i % 61 : i;
        return std::pair { 1.3 * std::sin(2.0 * std::numbers::pi * 0.0021 * held), 1.1 * std::sin(2.0 * std::numbers::pi * 0.0057 * held + 1.0) };
    };
    for (int code : { adaaSecond, adaaSecondMidpoint })
    {
        Shape watching, plain;
        for (Shape* s : { &watching, &plain })
        {
            s->setKnee(0.5);
            s->setInputGain(1.5);
            s->recomputeCoefficients();
            s->reset(code);
        }
        watching.watchFlatStretches = true;
        std::vector<double> l((size_t) n), r((size_t) n);
        for (int i = 0; i < n; ++i)
        {
            const double a = std::sin(2.0 * std::numbers::pi * 0.0021 * i), b = std::sin(2.0 * std::numbers::pi * 0.0057 * i + 1.0);
            l[(size_t) i] = i < 700 ? 0.0 : std::round(a * 4.0) / 4.0;
            r[(size_t) i] = i % 97 == 0 ? 0.3 : std::round(b * 8.0) / 8.0 * 1.2;
            if (i >= 6000)
                l[(size_t) i] = smooth(i).first;
            if (i >= 6000 && i < 7500)
                r[(size_t) i] = smooth(i).second;
        }
        auto lp = l, rp = r;
        inBlocks(n, [&](int pos, int len, int blockIndex) {
            for (Shape* s : { &watching, &plain })
            {
                if (blockIndex == 2)
                    s->setInputGain(3.0);
                if (blockIndex == 5)
                    s->setFloorPos(0.6);
            }
            double* w[2] = { l.data() + pos, r.data() + pos };
            double* p[2] = { lp.data() + pos, rp.data() + pos };
            watching.process(code, w, 2, len, step);
            plain.process(code, p, 2, len, step);
        });
        const auto what = [&](const char* side) {
            return [&, side] { return shapeName + ", mode " + std::to_string(code) + ", " + side; };
        };
        expectSameBits(l, lp, what("left"));
        expectSameBits(r, rp, what("right"));
    }
}

// The watching shape keeps its fallbacks at the levels of a staircase, which come back block after
// block; those must not outlive a change of the function (a knee or floor ramp that has ended) or
// of the mode. The same staircase runs through both shapes block by block, each block starting
// with one change, and the outputs keep the bits of the shape that does not watch.
TEST(TwoChannelKernel, WatchingKeepsNoLevelPastAChangeOfFunctionOrMode)
{
    using Shape = SoftSaturatorKnee<2, TanhFnc>;
    constexpr int n = 512, step = 2;
    struct Change
    {
        const char* name;
        void (*apply)(Shape&);
        int code;
    };
    const Change changes[] = {
        { "start", [](Shape&) {}, adaaSecond },
        { "knee 0.3", [](Shape& s) { s.setKnee(0.3); }, adaaSecond },
        { "floor 0.8", [](Shape& s) { s.setFloorPos(0.8); }, adaaSecond },
        { "midpoint mode", [](Shape&) {}, adaaSecondMidpoint },
        { "knee 0.6", [](Shape& s) { s.setKnee(0.6); }, adaaSecondMidpoint },
        { "back to Simpson", [](Shape&) {}, adaaSecond },
    };
    Shape watching, plain;
    for (Shape* s : { &watching, &plain })
    {
        s->rampLength = 2; // the ramps end within a block
        s->invRampLength = 0.5;
        s->setKnee(0.5);
        s->recomputeCoefficients();
        s->reset(adaaSecond);
    }
    watching.watchFlatStretches = true;
    std::vector<double> l((size_t) n), r((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        l[(size_t) i] = std::round(std::sin(2.0 * std::numbers::pi * 0.011 * i) * 4.0) / 4.0 * 1.35;
        r[(size_t) i] = std::round(std::sin(2.0 * std::numbers::pi * 0.017 * i + 1.0) * 8.0) / 8.0 * 1.2;
    }
    for (const auto& change : changes)
    {
        auto lw = l, rw = r, lp = l, rp = r;
        for (Shape* s : { &watching, &plain })
            change.apply(*s);
        double* w[2] = { lw.data(), rw.data() };
        double* p[2] = { lp.data(), rp.data() };
        watching.process(change.code, w, 2, n, step);
        plain.process(change.code, p, 2, n, step);
        expectSameBits(lw, lp, [&] { return std::string(change.name) + ", left"; });
        expectSameBits(rw, rp, [&] { return std::string(change.name) + ", right"; });
    }
}

TEST(TwoChannelKernel, WatchingForFlatStretchesChangesNoBit)
{
    expectWatchingChangesNoBit<SoftSaturatorKnee<2, TanhFnc>>("classic");
    expectWatchingChangesNoBit<SoftSaturatorKnee<2, TapeSatFnc>>("tape");
    expectWatchingChangesNoBit<ClipLogLog<2>>("clip");
}
