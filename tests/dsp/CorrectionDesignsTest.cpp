/*
 * Checks the filters that make up for the treble lost in averaging stages at an oversampled rate.
 * A design is looked up by oversampling factor and stage count and comes in two forms, a list of
 * pole and zero sections and one half of a symmetric FIR. Helpers compute the gain of either form
 * straight from its numbers, and the tests compare the forms with each other and with the loss
 * they should cancel. The last two tests run the real cascade and FIR classes on signals.
 */
#include "dvfx/dsp/BiquadCascade.h"
#include "dvfx/dsp/CorrectionDesigns.h"
#include "dvfx/dsp/CorrectionFir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace
{

using namespace dvfx;
using cd = std::complex<double>;

// Polynomial 1 + c1 z^-1 + c2 z^-2 of a root pair at z^-1 = w.
cd rootPairFactor(double a, double b, bool complexPair, cd w)
{
    // A complex pair a ± jb multiplies out to real coefficients, so b is an imaginary part here.
    // Otherwise a and b are two separate real roots, and a zero b leaves a first-order factor.
    if (complexPair)
        return 1.0 - 2.0 * a * w + (a * a + b * b) * w * w;
    return (1.0 - a * w) * (1.0 - b * w);
}

double iirMagnitude(const CorrectionDesign& d, double x) // x = f / base rate
{
    // DC gives w = 1 and x = 0.5, the base-rate Nyquist frequency, gives w = -1.
    const cd w = std::polar(1.0, -2.0 * std::numbers::pi * x);
    cd h = 1.0;
    for (int i = 0; i < d.sections.count; ++i)
    {
        const auto& s = d.sections.sections[(size_t) i];
        h *= s.gain * rootPairFactor(s.z1, s.z2, s.zerosComplex, w) / rootPairFactor(s.p1, s.p2, s.polesComplex, w);
    }
    return std::abs(h);
}

double firMagnitude(const CorrectionDesign& d, double x)
{
    const int k = d.firSize;
    // The last stored coefficient is the centre tap and counts once. Each earlier one stands for
    // two taps at the same distance from the centre, whose phases combine into twice a cosine.
    double h = d.fir[k - 1];
    for (int i = 0; i < k - 1; ++i)
        h += 2.0 * d.fir[i] * std::cos(2.0 * std::numbers::pi * x * (double) (k - 1 - i));
    return std::abs(h);
}

double db(double g) { return 20.0 * std::log10(g); }

// The linear response of `stages` second-order antiderivative stages (three-point averages at the
// oversampled rate), seen at base-rate frequency x.
double adaaDroop(int factor, int stages, double x)
{
    // For factor 2 at x = 0.5 the cosine is 0 and the average is 1/3, a loss of about 9.5 dB per
    // stage. That is why the first design case expects a boost near 8.9 dB.
    const double avg = (1.0 + 2.0 * std::cos(2.0 * std::numbers::pi * x / factor)) / 3.0;
    return std::pow(std::abs(avg), stages);
}

struct DesignCase
{
    int factor, stages;
    // Expected gain at x = 0.5, compared with a tolerance of 1 dB.
    double nyquistBoostDb;
};

const DesignCase designCases[] = { { 2, 1, 8.9 }, { 2, 2, 17.9 }, { 2, 3, 26.9 }, { 4, 1, 1.8 }, { 4, 2, 3.6 },
                                   { 4, 3, 5.3 }, { 8, 1, 0.4 },  { 8, 2, 0.9 },  { 8, 3, 1.3 } };

TEST(CorrectionDesigns, UnityAtDcAndRisingTowardsNyquist)
{
    for (const auto& c : designCases)
    {
        SCOPED_TRACE(testing::Message() << c.factor << "x, " << c.stages << " stages");
        const auto* d = findCorrectionDesign(c.factor, c.stages);
        ASSERT_NE(d, nullptr);
        // The published sections are rounded: the 2x three-stage design sits 0.0045 dB high at DC.
        EXPECT_NEAR(iirMagnitude(*d, 0.0), 1.0, 1e-3);
        EXPECT_NEAR(firMagnitude(*d, 0.0), 1.0, 1e-5);
        EXPECT_NEAR(db(iirMagnitude(*d, 0.5)), c.nyquistBoostDb, 1.0);
        // Starting just below 1 means the first step may not dip under unity, apart from rounding.
        double previous = 1.0 - 1e-9;
        for (double x = 0.01; x <= 0.5; x += 0.01)
        {
            const double m = iirMagnitude(*d, x);
            EXPECT_GE(m, previous) << x;
            previous = m;
        }
    }
}

TEST(CorrectionDesigns, BothFormsAgreeAndUndoTheAntiderivativeDroop)
{
    for (const auto& c : designCases)
    {
        SCOPED_TRACE(testing::Message() << c.factor << "x, " << c.stages << " stages");
        const auto* d = findCorrectionDesign(c.factor, c.stages);
        ASSERT_NE(d, nullptr);
        double worstFormDiff = 0, worstFlatness = 0;
        // The comparison stops at 0.45, so the top tenth of the band up to Nyquist is not held to
        // these limits.
        for (double x = 0.0; x <= 0.45; x += 0.005)
        {
            worstFormDiff = std::max(worstFormDiff, std::abs(db(firMagnitude(*d, x)) - db(iirMagnitude(*d, x))));
            // Design times droop should be 1, so its level in dB is the remaining error.
            worstFlatness = std::max(worstFlatness, std::abs(db(iirMagnitude(*d, x) * adaaDroop(c.factor, c.stages, x))));
        }
        EXPECT_LT(worstFormDiff, 0.1);
        EXPECT_LT(worstFlatness, 0.15);
    }
}

TEST(CorrectionDesigns, OnlyFactorsTwoFourEightWithOneToThreeStages)
{
    // Unsupported factors must give a null pointer, not the nearest design.
    for (int f : { 0, 1, 3, 16 })
        EXPECT_EQ(findCorrectionDesign(f, 1), nullptr);
    for (int s : { 0, 4 })
        EXPECT_EQ(findCorrectionDesign(2, s), nullptr);
    EXPECT_EQ(findCorrectionDesign(2, 3)->sections.count, 6);
    // These are stored halves including the centre, so 25 means 49 taps and 21 means 41.
    EXPECT_EQ(findCorrectionDesign(2, 1)->firSize, 25);
    EXPECT_EQ(findCorrectionDesign(8, 2)->firSize, 21);
}

// Loaded into a cascade, a design filters as its closed form says.
TEST(CorrectionDesigns, CascadeRunsTheDesign)
{
    const auto* d = findCorrectionDesign(2, 3);
    BiquadCascade<6> cascade;
    cascade.setSections(d->sections);
    cascade.reset();
    const double x = 0.3;
    std::vector<double> buf(4000);
    for (size_t i = 0; i < buf.size(); ++i)
        buf[i] = std::sin(2.0 * std::numbers::pi * x * (double) i);
    double* ch[] = { buf.data() };
    cascade.process(ch, (int) buf.size(), 1);
    double s = 0, c = 0;
    // The first half is left out to let the filter settle. The remaining 2000 samples hold exactly
    // 600 periods at x = 0.3, so the sine and cosine sums separate cleanly and give the amplitude
    // whatever the phase shift.
    for (size_t i = 2000; i < buf.size(); ++i)
    {
        s += buf[i] * std::sin(2.0 * std::numbers::pi * x * (double) i);
        c += buf[i] * std::cos(2.0 * std::numbers::pi * x * (double) i);
    }
    const double amplitude = 2.0 * std::hypot(s, c) / 2000.0;
    EXPECT_NEAR(db(amplitude), db(iirMagnitude(*d, x)), 0.01);
}

// The FIR form's impulse response is the mirrored table: first half, centre, first half reversed.
TEST(CorrectionDesigns, SymmetricFirImpulseResponseMirrorsTheTable)
{
    const auto* d2 = findCorrectionDesign(2, 2);
    const auto* d8 = findCorrectionDesign(8, 1);
    auto check = [](auto& fir, const CorrectionDesign& d) {
        fir.setCoefficients(d.fir);
        const int taps = 2 * d.firSize - 1;
        for (int i = 0; i < taps + 5; ++i)
        {
            const float y = fir.process(i == 0 ? 1.0f : 0.0f);
            // With 25 stored values, outputs 0 to 24 follow the table, 25 to 48 run back from
            // entry 23 to entry 0, and the five extra outputs must be zero. Exact comparison works
            // because the input is a single one among zeros, so no sum rounds.
            const float expected = i < d.firSize ? d.fir[i] : i < taps ? d.fir[taps - 1 - i] : 0.0f;
            ASSERT_EQ(y, expected) << i;
        }
    };
    SymmetricFir<kCorrectionFirSize2x> fir25;
    SymmetricFir<kCorrectionFirSize4x8x> fir21;
    check(fir25, *d2);
    check(fir21, *d8);
}

} // namespace
