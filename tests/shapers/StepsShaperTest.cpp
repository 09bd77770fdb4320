#include "dvfx/shapers/Steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

using dvfx::StepsFnc;

namespace
{
StepsFnc stepsFnc (double n, double skew, double slope)
{
    StepsFnc f;
    f.params[StepsFnc::stepsCount].current = n;
    f.params[StepsFnc::skew].current = skew;
    f.params[StepsFnc::slope].current = slope;
    f.updateCoefficients();
    return f;
}

/** First and second integral of the curve from 0 to each of `xs` (same sign, increasing in
    magnitude) by the trapezoid rule on a fine grid. The staircase is linear between its jumps, so
    the error comes only from the panels that hold a jump: about step/2 times the curve's range. */
void integrateCurve (const StepsFnc& f, const std::vector<double>& xs, std::vector<double>& f1, std::vector<double>& f2)
{
    const double end = xs.back();
    const int panels = 400000;
    const double h = end / panels;
    double i1 = 0, i2 = 0, prevV = f.value (0.0), prevI1 = 0;
    size_t next = 0;
    f1.assign (xs.size(), 0);
    f2.assign (xs.size(), 0);
    for (int k = 1; k <= panels && next < xs.size(); ++k)
    {
        const double x = k * h;
        const double v = f.value (x);
        i1 += (v + prevV) * 0.5 * h;
        i2 += (i1 + prevI1) * 0.5 * h;
        prevV = v;
        prevI1 = i1;
        while (next < xs.size() && std::fabs (x) >= std::fabs (xs[next]) - std::fabs (h) * 0.5)
        {
            f1[next] = i1;
            f2[next] = i2;
            ++next;
        }
    }
}
} // namespace

TEST (StepsFnc, StaircaseValues)
{
    struct Case { double n, skew, slope, x, expected; };
    const Case cases[] = {
        // eight equal steps over -1..1
        { 8, 0.5, 0, 0.1, 0.0 }, { 8, 0.5, 0, 0.2, 0.25 }, { 8, 0.5, 0, 0.9, 1.0 }, { 8, 0.5, 0, -0.2, -0.25 },
        // one step (n = 0): half-width 0.5, so |x| < 1 gives 0, 1 <= |x| < 3 gives +-2
        { 1, 0.5, 0, 0.99, 0.0 }, { 1, 0.5, 0, 1.0, 2.0 }, { 1, 0.5, 0, 2.9, 2.0 }, { 1, 0.5, 0, -1.5, -2.0 },
        { 1, 0.5, 0, 3.0, 4.0 },
        // a half slope tilts each step halfway towards the line; -1 tilts it backwards, below 0
        { 8, 0.5, 0.5, 0.2, 0.5 * 0.25 + 0.5 * 0.2 }, { 8, 0.5, -1, 0.1, -0.1 }, { 8, 0.5, -1, -0.1, 0.1 },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (stepsFnc (c.n, c.skew, c.slope).value (c.x), c.expected) << c.n << " " << c.skew << " " << c.slope << " " << c.x;

    EXPECT_EQ (stepsFnc (8, 0.5, 0).value (0.0), 0.0);
    EXPECT_FALSE (std::signbit (stepsFnc (8, 0.5, 0).value (0.01)));
}

// On the first (flat) step the curve and both integrals from 0 are exactly 0 at every skew, so
// silence through the engine stays exactly silent at every quality.
TEST (StepsFnc, TheFirstStepIsExactlyZeroAtEverySkew)
{
    for (const double n : { 1.0, 3.0, 8.0, 256.0 })
        for (const double skew : { 0.2, 0.4, 0.45, 0.5, 0.6, 0.8 })
            for (const double x : { 0.0, 1.0e-9, -1.0e-9, 1.0e-4 })
            {
                const auto f = stepsFnc (n, skew, 0.0);
                EXPECT_EQ (f.value (x), 0.0) << n << " " << skew << " " << x;
                EXPECT_EQ (f.antiderivative1 (x), 0.0) << n << " " << skew << " " << x;
                EXPECT_EQ (f.antiderivative2 (x), 0.0) << n << " " << skew << " " << x;
            }
}

TEST (StepsFnc, FullSlopeIsTheIdentityAndSkewWidensOrNarrowsSteps)
{
    for (double skew : { 0.001, 0.2, 0.5, 0.8, 0.999 })
        for (double n : { 1.0, 8.0, 100.0, 16777216.0 })
        {
            const auto f = stepsFnc (n, skew, 1.0);
            for (double x : { -2.0, -0.7, -0.01, 0.0, 0.003, 0.4, 1.0, 5.0 })
                EXPECT_NEAR (f.value (x), x, 1e-12 * std::max (1.0, std::fabs (x))) << skew << " " << n << " " << x;
        }

    // Skew below 0.5 makes the steps grow with the level: the first step is narrower than the last.
    const auto wide = stepsFnc (8, 0.2, 0);
    EXPECT_GT (wide.r, 1.0);
    EXPECT_NEAR (wide.value (1.0), 1.0, 1e-12); // full scale stays full scale
    // Skew above 0.5: levels approach a limit beyond which the input passes unquantised.
    const auto narrow = stepsFnc (8, 0.7, 0);
    EXPECT_LT (narrow.r, 1.0);
    const double beyond = (narrow.limit + 0.1) / narrow.scale;
    for (double slope : { -1.0, 0.0, 2.5 })
        EXPECT_NEAR (stepsFnc (8, 0.7, slope).value (beyond), beyond, 1e-12) << slope;
}

TEST (StepsFnc, AntiderivativesAreTheIntegralsOfTheStaircase)
{
    for (double n : { 1.0, 8.0, 37.5 })
        for (double skew : { 0.001, 0.3, 0.5, 0.7, 0.999 })
            for (double slope : { -1.0, 0.0, 0.5, 4.0 })
            {
                const auto f = stepsFnc (n, skew, slope);
                for (double sign : { 1.0, -1.0 })
                {
                    std::vector<double> xs { 0.37 * sign, 1.0 * sign, 1.9 * sign, 3.0 * sign }, r1, r2;
                    integrateCurve (f, xs, r1, r2);
                    for (size_t i = 0; i < xs.size(); ++i)
                    {
                        const double got1 = f.antiderivative1 (xs[i]), got2 = f.antiderivative2 (xs[i]);
                        EXPECT_NEAR (got1, r1[i], 1e-4 * std::max (1.0, std::fabs (r1[i])))
                            << "F1 n " << n << " skew " << skew << " slope " << slope << " x " << xs[i];
                        EXPECT_NEAR (got2, r2[i], 1e-4 * std::max (1.0, std::fabs (r2[i])))
                            << "F2 n " << n << " skew " << skew << " slope " << slope << " x " << xs[i];
                    }
                }
            }
}

TEST (StepsFnc, AntiderivativesAreContinuousAcrossStepsAndTheLimit)
{
    for (double skew : { 0.3, 0.5, 0.7 })
    {
        const auto f = stepsFnc (8, skew, 0.0);
        // Step edges in the scaled magnitude; for skew above 0.5 also the level limit.
        std::vector<double> edges;
        for (int k = 0; k < 6; ++k)
            edges.push_back (f.linear ? k + 0.5 : (std::pow (f.r, k + 1) - f.rPlus1 * 0.5) / f.rMinus1);
        if (skew > 0.5)
            edges.push_back (f.limit);
        for (double e : edges)
        {
            const double x = e / f.scale;
            const double lo = x * (1 - 1e-12), hi = x * (1 + 1e-12);
            EXPECT_NEAR (f.antiderivative1 (lo), f.antiderivative1 (hi), 1e-9) << skew << " edge " << e;
            EXPECT_NEAR (f.antiderivative2 (lo), f.antiderivative2 (hi), 1e-9) << skew << " edge " << e;
        }
    }
}

TEST (StepsFnc, OutsideValuesGiveNoCrashAndStayFinite)
{
    for (double skew : { 0.001, 0.5, 0.999 })
    {
        const auto f = stepsFnc (16777216.0, skew, 0.3);
        for (double x : { 1000.0, -1000.0, 1e12 })
        {
            EXPECT_TRUE (std::isfinite (f.value (x))) << skew << " " << x;
            EXPECT_TRUE (std::isfinite (f.antiderivative1 (x))) << skew << " " << x;
        }
        EXPECT_TRUE (std::isnan (f.value (std::nan (""))));
    }
}

namespace
{
/** The staircase without its linear pieces: the kernel then takes the second quotient (or its
    fallback) everywhere, as the kernels did before they knew the pieces. */
struct QuotientOnlySteps : StepsFnc
{
    double linearPiece (double) const = delete;
};

template <class Shaper>
void setUpSteps (Shaper& s, double n, double skew, double slope, int code)
{
    s.setPendingParam (StepsFnc::stepsCount, n);
    s.setPendingParam (StepsFnc::skew, skew);
    s.setPendingParam (StepsFnc::slope, slope);
    s.recomputeCoefficients();
    s.dirty = false;
    s.fnc.antiderivativeOrder = code;
    s.snapRamps();
    s.clearHistory();
}
} // namespace

// Where the three arguments of a second-order step lie on one step of the staircase, the kernel
// gives that step's line at their mean, the exact value of the two quotients there. Against the
// kernel that forms the quotients (rounded, so on a flat step a little off the step's value) the
// output differs by far less than -120 dB of the signal, in both second-order modes, for tilted
// and flat steps, one step, many steps and a gliding count, tones of 2x and 8x oversampling, slow
// and loud ones; and on the flat steps of a plain staircase the output is the step's value exactly.
TEST (StepsKernel, OnOneStepTheOutputIsTheStepsLineWithinRoundingOfTheQuotients)
{
    struct Case { double n, skew, slope; };
    const Case cases[] = { { 8, 0.5, 0 }, { 8, 0.5, 0.4 }, { 8, 0.5, -1 }, { 1, 0.5, 0 }, { 256, 0.5, 0.2 }, { 13.7, 0.5, 0 } };
    struct Tone { double cyclesPerSample, amplitude; };
    const Tone tones[] = { { 997.0 / 96000.0, 1.0 }, { 997.0 / 384000.0, 1.0 }, { 50.0 / 384000.0, 3.0 }, { 4000.0 / 96000.0, 0.7 } };
    constexpr int length = 8192;
    for (int code : { dvfx::adaaSecond, dvfx::adaaSecondMidpoint })
        for (const auto& c : cases)
            for (const auto& tone : tones)
            {
                SCOPED_TRACE (testing::Message() << "mode " << code << ", n " << c.n << ", slope " << c.slope << ", tone " << tone.cyclesPerSample);
                dvfx::Steps<2> pieces;
                dvfx::WaveShapeProcessor<2, QuotientOnlySteps, dvfx::waveShapePlain> quotients;
                setUpSteps (pieces, c.n, c.skew, c.slope, code);
                setUpSteps (quotients, c.n, c.skew, c.slope, code);
                std::vector<double> left (length), right (length);
                for (int i = 0; i < length; ++i)
                {
                    left[(size_t) i] = tone.amplitude * std::sin (2.0 * std::numbers::pi * tone.cyclesPerSample * i);
                    right[(size_t) i] = 0.8 * tone.amplitude * std::sin (2.0 * std::numbers::pi * tone.cyclesPerSample * 1.3 * i + 1.0);
                }
                auto l2 = left, r2 = right;
                double* a[2] = { left.data(), right.data() };
                double* b[2] = { l2.data(), r2.data() };
                pieces.process (code, a, 2, length, 4);
                quotients.process (code, b, 2, length, 4);

                double signal = 0, difference = 0, largest = 0;
                for (int i = 0; i < length; ++i)
                    for (const auto& [x, y] : { std::pair { left[(size_t) i], l2[(size_t) i] }, std::pair { right[(size_t) i], r2[(size_t) i] } })
                    {
                        signal += y * y;
                        difference += (x - y) * (x - y);
                        largest = std::max (largest, std::fabs (x - y));
                    }
                if (signal > 0.0) // one step stays at 0 for a full-scale tone
                    EXPECT_LT (10.0 * std::log10 (std::max (difference, 1e-300) / signal), -120.0);
                else
                    EXPECT_EQ (difference, 0.0);
                EXPECT_LT (largest, 1e-6 * tone.amplitude);

                if (code == dvfx::adaaSecond && c.n == 8 && c.slope == 0 && tone.cyclesPerSample < 0.005)
                {
                    // Eight equal steps of 0.25: most samples of a slow tone are a step's value exactly.
                    int onStep = 0;
                    for (double y : left)
                        onStep += y == std::round (y * 4.0) / 4.0 ? 1 : 0;
                    EXPECT_GT (onStep, length * 2 / 3);
                }
            }
}
