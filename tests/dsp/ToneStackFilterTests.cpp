/*
 * Checks the tone stack filters against their own network polynomials, from the cubic solver up to
 * processed audio. Control settings become the coefficients a0..a3 and b1..b3, the roots of those
 * polynomials become an analog pole/zero prototype, and a digital cascade runs on the samples. The
 * tests compare neighbouring stages: solver roots with prototype poles, reported magnitudes with
 * the network's level, and the cascade's response with the reported magnitudes. Coefficients and
 * poles are read after updateCoefficients(), since that call fills them from the control fields.
 */
#include "dvfx/dsp/ToneStackFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <numbers>

namespace
{

using C = std::complex<double>;
constexpr double twoPi = 2.0 * std::numbers::pi;

// The network's level straight from its polynomial coefficients.
template <int N>
double networkDb (const dvfx::ToneStackFilter<N>& f, double hz)
{
    // s = jω with ω in rad/s, so the coefficients do not depend on the sample rate. The numerator
    // has no constant term: the network blocks DC, and hz = 0 would give the logarithm of zero.
    // The filter's gain field plays no part in this level.
    const C s (0.0, twoPi * hz);
    const C num = f.b1 * s + f.b2 * s * s + f.b3 * s * s * s;
    const C den = f.a0 + f.a1 * s + f.a2 * s * s + f.a3 * s * s * s;
    return 20.0 * std::log10 (std::abs (num / den));
}

double levelDb (dvfx::Filter& f, double hz)
{
    // getMagnitudes works in place: the list goes in as frequencies in Hz and comes back as levels
    // in dB.
    std::vector<float> list { (float) hz };
    f.getMagnitudes (list);
    return list[0];
}

TEST (ToneStack, CubicSolverAndCubeRoot)
{
    // The cubic is monic: x³ + ax² + bx + c. Kind 3 means three real roots, repeated ones
    // included, in the order smallest, largest, middle, so 1, 2, 3 is expected as 1, 3, 2. Kind 1
    // means one real root in r0 and a complex pair r1 ± j·r2: x³ - 8 gives 2 and -1 ± j√3.
    struct Case { double a, b, c; int kind; double r0, r1, r2; };
    const Case cases[] = {
        { -6.0, 11.0, -6.0, 3, 1.0, 3.0, 2.0 },     // (x-1)(x-2)(x-3)
        { -1.0, 1.0, -1.0, 1, 1.0, 0.0, 1.0 },      // (x-1)(x²+1)
        { 0.0, -3.0, 2.0, 3, -2.0, 1.0, 1.0 },      // (x-1)²(x+2)
        { 3.0, 3.0, 1.0, 3, -1.0, -1.0, -1.0 },     // (x+1)³
        { 0.0, 0.0, -8.0, 1, 2.0, -1.0, std::sqrt (3.0) },
    };

    for (const auto& c : cases)
    {
        double r[3];
        EXPECT_EQ (dvfx::solveCubic (r, c.a, c.b, c.c), c.kind) << c.a << " " << c.b << " " << c.c;
        EXPECT_NEAR (r[0], c.r0, 1e-7);
        EXPECT_NEAR (r[1], c.r1, 1e-7);
        // For a complex pair r[2] is the imaginary part, whose sign merely picks one of the two
        // conjugates, so the table compares its size. Real roots keep their sign.
        EXPECT_NEAR (c.kind == 1 ? std::abs (r[2]) : r[2], c.r2, 1e-7);
    }

    // The same cubic as the second table row, now held to rounding error, with the imaginary part
    // expected to be positive.
    double r[3];
    dvfx::solveCubic (r, -1.0, 1.0, -1.0);
    EXPECT_NEAR (r[0], 1.0, 1e-15);
    EXPECT_NEAR (r[1], 0.0, 1e-15);
    EXPECT_NEAR (r[2], 1.0, 1e-15);

    // The bound scales with the root, which makes it a relative one: 4e-19 for the root 1e-3,
    // 1.2e-15 for the root 3.
    for (const auto& [x, y] : { std::pair { 27.0, 3.0 }, { 0.001, 0.1 }, { 1.0, 1.0 }, { 8.0, 2.0 }, { 1e-9, 1e-3 }, { 3.0e12, std::cbrt (3.0e12) } })
        EXPECT_NEAR (dvfx::cubeRoot (x), y, 4e-16 * y) << x;
}

TEST (ToneStack, VintageOneAtCentreSettings)
{
    dvfx::ToneStackFilter<0> f;
    f.gain = -4.4;                              // cancels the model's offset exactly
    f.updateCoefficients();

    EXPECT_NEAR (f.a1, 0.00508375, 1e-12);
    EXPECT_NEAR (f.a2, 3.47140625e-6, 1e-15);
    EXPECT_NEAR (f.a3, 2.0053125e-10, 1e-19);
    EXPECT_NEAR (f.b1, 0.0028125, 1e-12);
    EXPECT_NEAR (f.b2, 8.8140625e-7, 1e-16);
    EXPECT_NEAR (f.b3, 1.2178125e-10, 1e-19);

    double r[3];
    // The solver expects a leading coefficient of 1, so the denominator is divided by a3, with 1.0
    // in the place of a0. A result other than 3 ends the test, because r[2] would then be an
    // imaginary part and not a root.
    ASSERT_EQ (dvfx::solveCubic (r, f.a2 / f.a3, f.a1 / f.a3, 1.0 / f.a3), 3);
    EXPECT_NEAR (r[0], -15718.38, 0.01);
    EXPECT_NEAR (r[1], -233.40, 0.01);
    EXPECT_NEAR (r[2], -1359.26, 0.01);

    // prototype roots are in cycles per sample: back to rad/s
    const double toRad = twoPi * 44100.0;
    // Pair 0 takes the solver's first two roots, the outermost poles, and pair 1 takes the middle
    // one. With 2π · 44100 ≈ 277088, the pole at -15718.38 rad/s is stored as about -0.0567.
    const auto& p0 = f.analog.pair (0);
    EXPECT_NEAR (p0.p1 * toRad, -15718.38, 0.01);
    EXPECT_NEAR (p0.p2 * toRad, -233.40, 0.01);
    EXPECT_NEAR (f.analog.pair (1).p1 * toRad, -1359.26, 0.01);
    // With complex zeros z1 is the real part and z2 the imaginary part, so the flag has to hold
    // before they are read. Once the zero at s = 0 is taken out, b3·s² + b2·s + b1 remains, and
    // its real part is -b2 / (2·b3) = -3618.81.
    ASSERT_TRUE (p0.zerosComplex);
    EXPECT_NEAR (p0.z1 * toRad, -3618.81, 0.01);
    EXPECT_NEAR (p0.z2 * toRad, 3162.10, 0.01);

    struct Level { double hz, dB; };
    for (const auto& l : { Level { 100.0, -5.044 }, Level { 1000.0, -11.387 }, Level { 5000.0, -5.281 } })
    {
        EXPECT_NEAR (networkDb (f, l.hz), l.dB, 0.01) << l.hz;
        EXPECT_NEAR (levelDb (f, l.hz), l.dB, 0.01) << l.hz;
    }
}

TEST (ToneStack, ControlLawsAndDegenerateNetworks)
{
    // tapers: vintage bass at 0.5/0.5 uses 0.3 for bass and treble
    dvfx::ToneStackFilter<2> bassModel;
    bassModel.updateCoefficients();
    // The mid control enters untapered as 0.5. The sum is 2.203125e-9 + 1.5421875e-10 =
    // 2.35734375e-9, with the bass taper as a factor, which is why bass 0 below makes a3 exactly
    // 0.
    EXPECT_NEAR (bassModel.a3, 7.34375e-9 * 0.3 + 1.028125e-9 * 0.3 * 0.5, 1e-20);
    EXPECT_NEAR (bassModel.b1, 6.25e-5 * 0.3 + 0.0014724999999999999 * 0.5 + 0.025062499999999998 * 0.3, 1e-15);

    // bass 0: second-order network, no second pole
    bassModel.bass = 0.0;
    bassModel.updateCoefficients();
    EXPECT_EQ (bassModel.a3, 0.0);
    // With a3 = 0 the denominator is a quadratic and cannot be divided by a3. The missing pole is
    // marked by an infinite p1, while the pair keeps its zero at s = 0.
    EXPECT_TRUE (std::isinf (bassModel.analog.pair (1).p1));
    EXPECT_EQ (bassModel.analog.pair (1).z1, 0.0);

    // mid 0, treble 0: one real zero
    dvfx::ToneStackFilter<0> v1;
    v1.mid = 0.0;
    v1.treble = 0.0;
    v1.updateCoefficients();
    EXPECT_EQ (v1.b3, 0.0);
    EXPECT_FALSE (v1.analog.pair (0).zerosComplex);
    // With b3 = 0 the numerator is s·(b1 + b2·s), so the remaining zero lies at -b1 / b2 rad/s,
    // scaled here to cycles per sample.
    EXPECT_NEAR (v1.analog.pair (0).z1, -v1.b1 / v1.b2 / (twoPi * 44100.0), 1e-12);

    // controls outside 0..1 and NaN are clamped; the fields keep what was given
    struct Case { double given, used; };
    for (const auto& c : { Case { 1.7, 1.0 }, Case { -0.2, 0.0 }, Case { std::nan (""), 0.0 } })
    {
        // Two filters differ in nothing but the bass value, so equal poles and gain show that the
        // design used the clamped one.
        dvfx::ToneStackFilter<3> a, b;
        a.bass = c.given;
        b.bass = c.used;
        a.updateCoefficients();
        b.updateCoefficients();
        EXPECT_EQ (a.analog.pair (0).p1, b.analog.pair (0).p1);
        EXPECT_EQ (a.analog.pair (0).gain, b.analog.pair (0).gain);
        // NaN compares unequal even to itself, so that case needs isnan.
        EXPECT_TRUE (std::isnan (c.given) ? std::isnan (a.bass) : a.bass == c.given);
    }

    // all controls at 0 on the bass model: silence, not invalid samples; sound returns after the ramp
    dvfx::ToneStackFilter<2> silent;
    silent.bass = silent.mid = silent.treble = 0.0;
    silent.updateCoefficients();
    silent.reset (1);
    juce::AudioBuffer<double> buffer (1, 64);
    for (int i = 0; i < 64; ++i)
        buffer.setSample (0, i, std::sin (0.1 * i));
    silent.processBlock (buffer);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ (buffer.getSample (0, i), 0.0);
    silent.mid = 0.5;
    // Writing a field does not start a new design. The dirty flag makes the next processBlock pick
    // up the changed mid.
    silent.dirty = true;
    for (int i = 0; i < 64; ++i)
        buffer.setSample (0, i, std::sin (0.1 * i));
    silent.processBlock (buffer);
    // Samples 40 and 50 lie behind a 32-sample coefficient ramp. Adding two magnitudes keeps a
    // zero crossing at one of them from failing the test.
    EXPECT_GT (std::abs (buffer.getSample (0, 40)) + std::abs (buffer.getSample (0, 50)), 1e-3);
}

TEST (ToneStack, ModernIsAThreeBandShelfAndFlatAtCentre)
{
    dvfx::ToneStackFilter<3> modern;
    modern.gain = 0.0;
    modern.updateCoefficients();
    // The state is prepared for two channels, matching the buffer below. The channels carry
    // different signals, so state shared between them would show up as a difference.
    modern.reset (2);
    for (double hz : { 20.0, 200.0, 1000.0, 5000.0, 20000.0 })
        EXPECT_NEAR (levelDb (modern, hz), 0.0, 1e-6);

    juce::AudioBuffer<double> buffer (2, 512);
    for (int i = 0; i < 512; ++i)
    {
        buffer.setSample (0, i, std::sin (0.37 * i));
        buffer.setSample (1, i, 0.3 * std::cos (0.011 * i));
    }
    juce::AudioBuffer<double> original (buffer);
    modern.processBlock (buffer);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            EXPECT_NEAR (buffer.getSample (ch, i), original.getSample (ch, i), 1e-9);

    dvfx::ToneStackFilter<3> boosted;
    boosted.gain = 0.0;
    boosted.bass = 1.0;
    boosted.treble = 0.0;
    boosted.updateCoefficients();
    // Half way is 0 dB, and the ends of a control are +15 and -15 dB. The bass shelf is read at
    // 0.5 Hz, far below its corner; the treble gets a wider bound because 20 kHz is not as far out
    // on its shelf.
    EXPECT_NEAR (levelDb (boosted, 0.5), 15.0, 0.01);
    EXPECT_NEAR (levelDb (boosted, 20000.0), -15.0, 0.3);
}

TEST (ToneStack, DigitalResponseFollowsTheNetwork)
{
    // A generic lambda, since each model number is a type of its own.
    const auto check = [] (auto& f, double sampleRate, const char* name)
    {
        f.setSampleRate (sampleRate);
        for (double bass : { 0.0, 0.5, 1.0 })
            for (double treble : { 0.2, 0.8 })
            {
                f.bass = bass;
                f.treble = treble;
                f.mid = 0.3;
                f.gain = 0.0;
                f.updateCoefficients();
                // Steps of a factor 1.3 give 20 frequencies from 30 Hz to about 4.4 kHz. The 0.1
                // dB agreement is asserted for this range and not for the top octaves.
                for (double hz = 30.0; hz <= 5000.0; hz *= 1.3)
                {
                    // responseAt takes a point on the unit circle at the angle 2π·hz / sampleRate;
                    // 1 kHz at 44.1 kHz is 0.1425 rad.
                    const double digital = 20.0 * std::log10 (std::abs (f.cascade.responseAt (std::polar (1.0, twoPi * hz / sampleRate))));
                    EXPECT_NEAR (digital, levelDb (f, hz), 0.1) << name << " " << hz << " Hz at " << sampleRate;
                }
            }
    };

    for (double sampleRate : { 44100.0, 96000.0 })
    {
        dvfx::ToneStackFilter<0> v1; check (v1, sampleRate, "vintage 1");
        dvfx::ToneStackFilter<1> v2; check (v2, sampleRate, "vintage 2");
        dvfx::ToneStackFilter<2> vb; check (vb, sampleRate, "vintage bass");
        dvfx::ToneStackFilter<3> mo; check (mo, sampleRate, "modern");
    }

    // the output offset of vintage 1: network level plus 4.4 dB at any sample rate
    for (double sampleRate : { 44100.0, 96000.0 })
    {
        dvfx::ToneStackFilter<0> f;
        f.setSampleRate (sampleRate);
        f.gain = 0.0;
        f.updateCoefficients();
        // networkDb works in rad/s and the prototype in cycles per sample, so equal results at
        // both rates show that the scaling cancels out.
        EXPECT_NEAR (levelDb (f, 1000.0), networkDb (f, 1000.0) + 4.4, 1e-4);
    }
}

TEST (ToneStack, LifecycleAndInterface)
{
    dvfx::ToneStackFilter<1> f;
    juce::AudioBuffer<double> buffer (2, 16);
    for (int i = 0; i < 16; ++i)
    {
        buffer.setSample (0, i, i * 0.1);
        buffer.setSample (1, i, -0.05 * i);
    }
    juce::AudioBuffer<double> original (buffer);
    f.processBlock (buffer);                   // never designed: unchanged
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (buffer.getSample (0, i), original.getSample (0, i));

    f.bass = 0.9;
    // clone() hands over a raw pointer that the caller owns. The copy starts from the type's
    // defaults, so it has bass 0.5 and not the 0.9 set above; the default gain is a factor of 2.
    std::unique_ptr<dvfx::Filter> c (f.clone());
    EXPECT_EQ (c->bass, 0.5);
    EXPECT_EQ (c->gain, 6.0205999132796);
    EXPECT_STREQ (c->getName(), "vintage 2");
    EXPECT_EQ (c->getFlags(), 0x1000014);
    EXPECT_FALSE (c->copyStateFrom (f));

    f.updateCoefficients();
    EXPECT_EQ (f.cascade.sectionCount, 4);
    // A new design is approached over 32 samples. resetState() drops what is left of that ramp, so
    // the next block starts directly on the final coefficients.
    EXPECT_EQ (f.cascade.rampRemaining, 32);
    f.resetState();
    EXPECT_EQ (f.cascade.rampRemaining, 0);
}

} // namespace
