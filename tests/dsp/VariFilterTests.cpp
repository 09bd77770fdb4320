/*
 * Tests the variable-order filters and the variable-slope low pass by comparing several views of
 * one design: a processed sine, the reported magnitudes, the weighting of power and complex
 * spectra, and the pole positions. A table of filter types drives the broad checks, and a helper
 * turns each row into a designed filter. Parameters are plain fields that take effect at the next
 * design, either through updateCoefficients() or, with the dirty flag set, inside processBlock.
 * The later tests pin down single rules: clamping, state copying, defaults, and how slope and gain
 * shape the low pass.
 */
#include "dvfx/dsp/VariFilter.h"
#include "dvfx/dsp/VariSlopePassFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>

namespace
{

constexpr double pi = std::numbers::pi;

// One row of the type table. make returns a new object that the caller must own, which gives each
// check a filter without earlier state.
struct TypeCase
{
    std::string name;
    std::function<dvfx::Filter*()> make;
    double order, frequency, gain, bandwidth;
};

// The table is built anew on each call. A range-for over the returned vector keeps it alive for
// the whole loop.
std::vector<TypeCase> typeTable()
{
    return {
        { "low pass 4", [] { return new dvfx::VariFilterLowpass(); }, 4, 1000, 0, 1 },
        { "low pass 1 resonant", [] { return new dvfx::VariFilterLowpass(); }, 1, 2000, 12, 1 },
        { "low pass 1 lowered", [] { return new dvfx::VariFilterLowpass(); }, 1, 2000, -6, 1 },
        { "low pass 8 resonant", [] { return new dvfx::VariFilterLowpass(); }, 8, 3000, 9, 1 },
        { "high pass 2", [] { return new dvfx::VariFilterHighpass(); }, 2, 500, 0, 1 },
        { "high pass 1 resonant", [] { return new dvfx::VariFilterHighpass(); }, 1, 800, 10, 1 },
        { "band pass", [] { return new dvfx::VariFilterBandpass(); }, 4, 1200, 3, 2 },
        { "band stop", [] { return new dvfx::VariFilterBandstop(); }, 4, 1500, 0, 1 },
        { "peak", [] { return new dvfx::VariFilterPeak(); }, 2, 2500, 9, 1 },
        { "peak cut", [] { return new dvfx::VariFilterPeak(); }, 6, 700, -12, 0.5 },
        { "low shelf", [] { return new dvfx::VariFilterLowshelf(); }, 2, 300, 6, 1 },
        { "high shelf", [] { return new dvfx::VariFilterHighshelf(); }, 3, 4000, -8, 1 },
        { "tilt shelf", [] { return new dvfx::VariFilterTiltshelfMx(); }, 4, 1000, 6, 1 },
        { "tilt shelf high order", [] { return new dvfx::VariFilterTiltshelfMx(); }, 20, 1000, 6, 1 },
        { "low pass vs", [] { return new dvfx::VariSlopePassFilter<0>(); }, 2, 1000, 3, 1 },
    };
}

// The parameters have to be in place before updateCoefficients(), which designs from them. The
// state is for one channel, as measuredLevel needs.
std::unique_ptr<dvfx::Filter> makeDesigned (const TypeCase& c, double sampleRate, double slope = 20.0)
{
    std::unique_ptr<dvfx::Filter> f (c.make());
    f->setSampleRate (sampleRate);
    f->frequency = c.frequency;
    f->gain = c.gain;
    f->bandwidth = c.bandwidth;
    f->slope = slope;
    // Order goes through setOrder because it clamps and, for the band types, rounds: the table's
    // order 20 ends at a value inside the allowed range.
    f->setOrder (c.order);
    f->updateCoefficients();
    f->reset (1);
    return f;
}

// Level in dB of a sine after the filter: amplitude from the projection on sin/cos over a whole
// number of periods, after the transient.
double measuredLevel (dvfx::Filter& f, double hz, double sampleRate)
{
    // 0.4 s are left out for the transient. At 1 kHz and 44.1 kHz that is 17640 samples, followed
    // by 200 cycles in n = 8820 samples; low frequencies get at least 40 cycles.
    const int settle = (int) (0.4 * sampleRate);
    const int cycles = std::max (40, (int) (hz * 0.2));
    const int n = (int) std::lround (cycles * sampleRate / hz);
    juce::AudioBuffer<double> buffer (1, settle + n);
    for (int i = 0; i < settle + n; ++i)
        buffer.setSample (0, i, std::sin (2.0 * pi * hz * i / sampleRate));
    f.processBlock (buffer);

    double re = 0, im = 0;
    for (int i = 0; i < n; ++i)
    {
        const double y = buffer.getSample (0, settle + i);
        // The reference uses cycles / n and not hz / sampleRate, so it spans whole periods even
        // where n had to be rounded, and sine and cosine stay orthogonal. The phase at the start
        // does not matter, as hypot joins both parts.
        re += y * std::cos (2.0 * pi * cycles * i / n);
        im += y * std::sin (2.0 * pi * cycles * i / n);
    }
    // A sine of amplitude A projects to A·n / 2, hence the factor 2 / n.
    return 20.0 * std::log10 (2.0 * std::hypot (re, im) / n);
}

double magnitudeDb (dvfx::Filter& f, double hz)
{
    std::vector<float> list { (float) hz };
    f.getMagnitudes (list);
    return list[0];
}

TEST (VariFilter, ProcessedSineLevelMatchesTheReportedMagnitude)
{
    for (double sampleRate : { 44100.0, 96000.0 })
        for (const auto& c : typeTable())
        {
            for (double ratio : { 0.25, 0.7, 1.0, 1.4, 3.0 })
            {
                // The ratios place the sine below, at and above the type's own frequency, so both
                // sides of each corner are covered.
                const double hz = c.frequency * ratio;
                // A fresh filter per frequency, so that no ringing from the previous sine enters
                // the measurement.
                auto f = makeDesigned (c, sampleRate);
                std::vector<float> list { (float) hz };
                f->getMagnitudes (list);
                if (list[0] < -40.0f)
                    continue;   // deep stop band: not a level a sine test can read
                // The list held the frequency as a float, so the sine uses the same rounded value.
                const double measured = measuredLevel (*f, (double) (float) hz, sampleRate);
                EXPECT_NEAR (measured, list[0], 0.1) << c.name << " at " << hz << " Hz, " << sampleRate;
            }
        }
}

TEST (VariFilter, PowerSpectrumWeightingAgreesWithTheMagnitudes)
{
    const double sampleRate = 48000.0;
    for (const auto& c : typeTable())
    {
        auto f = makeDesigned (c, sampleRate);
        const int n = 300;
        // The power starts at 1 in each bin, so what is left after the weighting is the filter's
        // own power gain.
        std::vector<float> x (n), power (n, 1.0f), hz (n);
        for (int k = 0; k < n; ++k)
        {
            // x is the frequency in cycles per sample, from 0.0015 to 0.45: 72 Hz to 21.6 kHz at
            // this rate.
            x[(size_t) k] = 0.45f * (float) (k + 1) / n;
            hz[(size_t) k] = (float) (x[(size_t) k] * sampleRate);
        }
        // The spectrum refers to the vector's memory, so the results are read from power itself.
        dvfx::PowerSpectrum spectrum { power.data(), n };
        f->applyToPowerSpectrum (x.data(), spectrum);
        for (int k = 0; k < n; ++k)
        {
            const double level = magnitudeDb (*f, hz[(size_t) k]);   // one entry: no marker moves it
            // Below -150 dB the power is under 1e-15, and the two views are not compared there.
            if (level < -150.0)
                continue;
            // Power is the squared magnitude, so 10·log10 here matches the 20·log10 of a level.
            EXPECT_NEAR (10.0 * std::log10 (power[(size_t) k]), level, 0.01) << c.name << " bin " << k;
        }
    }
}

TEST (VariFilter, OrdersAndParametersFromOutsideAreClamped)
{
    const double nan = std::nan ("");

    for (const auto& c : typeTable())
    {
        for (double order : { 1e9, -4.0, nan, 16.0, 33.0 })
        {
            std::unique_ptr<dvfx::Filter> f (c.make());
            f->setOrder (order);
            // A comparison with NaN is false, so this also requires that a NaN order was replaced
            // by a number.
            EXPECT_GE (f->order, 1.0) << c.name;
            EXPECT_LE (f->order, 17.0) << c.name;
            // The cast gives null for a type outside this family, and the intOrder check is then
            // left out.
            if (auto* v = dynamic_cast<dvfx::VariFilter*> (f.get()))
            {
                // The tilt shelf may go one order higher than the rest. The name is compared as a
                // std::string, since comparing two char pointers would compare addresses.
                EXPECT_LE (v->intOrder, v->getName() == std::string ("Tilt shelf") ? 17 : 16);
            }
        }

        // The sets mix NaN, infinities, zeros, negative and huge values, so a clamp has to catch
        // each kind, including NaN, which slips through a plain pair of comparisons.
        struct Params { double frequency, gain, bandwidth, slope; };
        for (const Params p : { Params { nan, nan, nan, nan }, Params { 0.0, -1e9, 0.0, -1e9 }, Params { -50.0, 1e9, -1.0, 1e9 },
                                Params { INFINITY, -INFINITY, INFINITY, INFINITY }, Params { 1e12, 0.0, 1e12, 0.0 } })
        {
            std::unique_ptr<dvfx::Filter> f (c.make());
            f->setOrder (c.order);
            f->frequency = p.frequency;
            f->gain = p.gain;
            f->bandwidth = p.bandwidth;
            f->slope = p.slope;
            // No updateCoefficients() or reset() here: processBlock has to design from the raw
            // fields and set up two channels by itself.
            f->dirty = true;

            juce::AudioBuffer<double> buffer (2, 256);
            for (int i = 0; i < 256; ++i)
            {
                buffer.setSample (0, i, std::sin (0.05 * i));
                // The constant signal exposes a design that blows up at DC, which the sine in the
                // other channel might not excite.
                buffer.setSample (1, i, 0.5);
            }
            f->processBlock (buffer);
            // ASSERT leaves the test at the first bad sample, which avoids a failure message for
            // each one after it.
            for (int i = 0; i < 256; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)) && std::isfinite (buffer.getSample (1, i))) << c.name << " " << p.frequency;

            std::vector<float> list { 20.0f, 1000.0f, 15000.0f };
            f->getMagnitudes (list);
            // A response of exactly zero would be minus infinity in dB, so this also requires a
            // floor under the reported level.
            for (float v : list)
                EXPECT_TRUE (std::isfinite (v)) << c.name;
        }
    }
}

TEST (VariFilter, CopyStateOnlyWithinTheFamily)
{
    dvfx::VariFilterPeak source;
    source.gain = 9.0;
    source.updateCoefficients();

    dvfx::VariFilterLowshelf target;
    target.updateCoefficients();
    target.reset (2);
    // A section holds the coefficients in use (current) and those it is heading for (target). The
    // copy is kept to show that the first set is left alone.
    const auto currentBefore = target.cascade.section (0).current;

    // The prototype, the section count and the target coefficients come from the source, while the
    // running coefficients stay, so the sound can move to the new design without a step. Peak and
    // low shelf are different types but belong to one family.
    EXPECT_TRUE (target.copyStateFrom (source));
    EXPECT_EQ (target.prototype.poleCount, source.prototype.poleCount);
    EXPECT_EQ (target.cascade.sectionCount, source.cascade.sectionCount);
    EXPECT_EQ (target.cascade.section (1).target.a1, source.cascade.section (1).target.a1);
    EXPECT_EQ (target.cascade.section (0).current.a1, currentBefore.a1);

    dvfx::VariSlopePassFilter<0> other;
    other.updateCoefficients();
    const int before = target.cascade.sectionCount;
    // The two families refuse each other in both directions, and a filter refuses itself. A caller
    // has to look at the result, because a refusal leaves the old design in place.
    EXPECT_FALSE (target.copyStateFrom (other));    // nothing copied: reported as such
    EXPECT_EQ (target.cascade.sectionCount, before);
    EXPECT_FALSE (other.copyStateFrom (target));
    EXPECT_FALSE (target.copyStateFrom (target));

    dvfx::VariSlopePassFilter<0> twin;
    EXPECT_TRUE (twin.copyStateFrom (other));
    EXPECT_EQ (twin.prototype.poleCount, other.prototype.poleCount);
}

TEST (VariFilter, DesignDetails)
{
    // band types round odd orders up, design from the truncated order
    dvfx::VariFilterBandpass bp;
    bp.setOrder (3.0);
    EXPECT_EQ (bp.order, 4.0);
    EXPECT_EQ (bp.intOrder, 3);
    bp.updateCoefficients();
    EXPECT_EQ (bp.prototype.poleCount, 4);
    // The flag is cleared by hand to show that setting the order it already has asks for no new
    // design.
    bp.dirty = false;
    bp.setOrder (4.0);
    EXPECT_FALSE (bp.dirty);

    // the bottom of the gain range designs a practically silent band
    bp.gain = -40.0;
    bp.updateCoefficients();
    // A gain of -40 is not taken as -40 dB: the level expected at the centre frequency is -175 dB.
    EXPECT_NEAR (magnitudeDb (bp, 1000.0), -175.0, 0.01);

    // clone: the type's defaults, not the parameters
    bp.frequency = 3000.0;
    std::unique_ptr<dvfx::Filter> copy (bp.clone());
    EXPECT_EQ (copy->frequency, 1000.0);
    EXPECT_STREQ (copy->getName(), "Band pass");
    // A clone has no poles until it is designed. Casting to a reference throws if the clone is of
    // another family.
    EXPECT_EQ (dynamic_cast<dvfx::VariFilter&> (*copy).prototype.poleCount, 0);

    // marker frequency replaces the nearer list entry
    dvfx::VariFilterPeak peak;
    peak.gain = 6.0;
    peak.updateCoefficients();
    std::vector<float> list { 100.0f, 900.0f, 1200.0f };
    peak.getMagnitudes (list);
    // The marker is the filter's own 1000 Hz. Of its neighbours 900 is 100 Hz away and 1200 is 200
    // Hz away, so entry 1 is evaluated at 1000 Hz and shows the full 6 dB, which keeps a narrow
    // peak from falling between two points of a curve.
    EXPECT_NEAR (list[1], 6.0, 1e-3);
    std::vector<float> above { 1000.0f, 1200.0f };
    peak.getMagnitudes (above);
    EXPECT_NEAR (above[0], 6.0, 1e-3);

    // first-order low pass: a negative gain lowers the cutoff by that factor
    dvfx::VariFilterLowpass lp;
    lp.setOrder (1.0);
    lp.gain = -6.0206;
    lp.updateCoefficients();
    // -6.0206 dB is a factor of 0.5, so the cutoff moves from 1000 to 500 Hz, and a first-order
    // low pass is 3.0103 dB down at its cutoff.
    EXPECT_NEAR (magnitudeDb (lp, 500.0), -3.0103, 0.01);

    // setDefaults of a low shelf
    dvfx::VariFilterLowshelf ls;
    ls.slope = 12.0;
    // setDefaults() replaces order, frequency and gain but leaves the slope as it was. The level
    // below follows without an explicit updateCoefficients().
    ls.setDefaults();
    EXPECT_EQ (ls.order, 4.0);
    EXPECT_EQ (ls.frequency, 666.0);
    EXPECT_EQ (ls.gain, 5.0);
    EXPECT_EQ (ls.slope, 12.0);
    EXPECT_NEAR (magnitudeDb (ls, 10.0), 5.0, 0.01);

    // shelves: full gain far away, half at the corner
    for (double g : { -12.0, 6.0 })
    {
        dvfx::VariFilterHighshelf hs;
        hs.gain = g;
        hs.setOrder (2.0);
        hs.updateCoefficients();
        // The corner is the default 1000 Hz. Half is meant in dB: -12 gives -6 and 6 gives 3.
        EXPECT_NEAR (magnitudeDb (hs, 1000.0), g / 2, 1e-6);
        EXPECT_NEAR (magnitudeDb (hs, 20.0), 0.0, 0.01);
    }
}

TEST (VariFilter, HighOrderTiltShelf)
{
    dvfx::VariFilterTiltshelfMx tilt;
    tilt.gain = 6.0;
    tilt.setOrder (30.0);
    tilt.updateCoefficients();
    // Order 30 is clamped to 17, which this type realises with 20 poles in 10 second-order
    // sections.
    EXPECT_EQ (tilt.intOrder, 17);
    // At this order the cascade is not a direct image of the prototype, so magnitude and phase
    // below are checked against different sources.
    EXPECT_FALSE (tilt.cascadeMatchesPrototype());
    EXPECT_EQ (tilt.cascade.sectionCount, 10);
    EXPECT_EQ (tilt.prototype.poleCount, 20);
    EXPECT_EQ (tilt.digitalSections.count, 10);
    // The gain applies to both sides with opposite signs: 6 dB means -6 at the bottom, 0 at the
    // centre frequency and +6 at the top, 12 dB in all.
    EXPECT_NEAR (magnitudeDb (tilt, 20.0), -6.0, 0.02);
    EXPECT_NEAR (magnitudeDb (tilt, 1000.0), 0.0, 0.02);
    EXPECT_NEAR (magnitudeDb (tilt, 15000.0), 6.0, 0.05);

    // its complex response: the prototype's magnitude with the digital phase
    const int n = 200;
    // Starting from 1 + j0 leaves the filter's complex response itself in the spectrum.
    std::vector<float> c (n), s (n), re (n, 1.0f), im (n, 0.0f);
    for (int k = 0; k < n; ++k)
    {
        // The points sit half a step inside the range, so neither DC nor Nyquist is hit. For k = 0
        // the frequency is 55.125 Hz, the same as hz in the loop below.
        const double w = pi * (k + 0.5) / n;
        c[(size_t) k] = (float) std::cos (w);
        s[(size_t) k] = (float) std::sin (w);
    }
    dvfx::UnitCircleGrid grid { c.data(), s.data(), n };
    dvfx::ComplexSpectrum spectrum { re.data(), im.data(), n };
    tilt.applyToComplexSpectrum (grid, spectrum);

    for (int k = 0; k < n; ++k)
    {
        const double hz = 44100.0 * (k + 0.5) / (2.0 * n);
        const double level = 20.0 * std::log10 (std::hypot (re[(size_t) k], im[(size_t) k]));
        EXPECT_NEAR (level, magnitudeDb (tilt, hz), 0.01) << k;
        const auto h = tilt.cascade.responseAt ({ (double) c[(size_t) k], (double) s[(size_t) k] });
        EXPECT_NEAR (std::atan2 (im[(size_t) k], re[(size_t) k]), std::arg (h), 1e-4) << k;
    }
}

//==================================================================================================
std::unique_ptr<dvfx::VariSlopePassFilter<0>> makeSlopeFilter (double slope, double gain, double hz = 1000.0, double sampleRate = 1e7)
{
    auto f = std::make_unique<dvfx::VariSlopePassFilter<0>>();
    f->setSampleRate (sampleRate);
    f->frequency = hz;
    f->gain = gain;
    f->slope = slope;
    f->updateCoefficients();
    return f;
}

TEST (VariSlopePassFilter, LevelAtTheCutoffAndFlatCase)
{
    for (double s = -6.0; s <= 48.0; s += 1.5)
    {
        auto fPtr = makeSlopeFilter (s, 0.0);
    auto& f = *fPtr;
        // Below two poles' worth of slope the level at the cutoff is -slope / 4: -1.5 dB at 6 dB
        // per octave, +1.5 dB at -6. At 12.0412 this reaches -3.0103 and stays there, so the two
        // branches meet without a step.
        const double expected = (float) s < 12.041199826559248 ? -(double) (float) s / 4.0 : -3.0102999566398;
        EXPECT_NEAR (magnitudeDb (f, 1000.0), expected, 0.01) << s;
    }

    // slope 0, gain 0: every pole on its zero, audio passes unchanged
    auto flatPtr = makeSlopeFilter (0.0, 0.0, 1000.0, 44100.0);
    auto& flat = *flatPtr;
    for (int i = 0; i < flat.prototype.pairsInUse(); ++i)
    {
        const auto& p = flat.prototype.pair (i);
        // A pole on its zero cancels it, which is how a chain that keeps all its sections can
        // still be flat.
        EXPECT_NEAR (p.p1, p.z1, 1e-9 * std::abs (p.p1)) << i;
        // The second value may be 0, so its tolerance has a fixed floor instead of being purely
        // relative.
        EXPECT_NEAR (p.p2, p.z2, 1e-9 * std::max (1.0, std::abs (p.p2))) << i;
    }
    flat.reset (1);
    juce::AudioBuffer<double> buffer (1, 4096);
    for (int i = 0; i < 4096; ++i)
        buffer.setSample (0, i, std::sin (0.3 * i) + 0.2 * std::sin (0.01 * i));
    juce::AudioBuffer<double> original (buffer);
    flat.processBlock (buffer);
    for (int i = 0; i < 4096; ++i)
        EXPECT_NEAR (buffer.getSample (0, i), original.getSample (0, i), 1e-3);
}

TEST (VariSlopePassFilter, SlopeFollowsTheParameterContinuously)
{
    // Roll-off over the octave from 2 to 4 times the cutoff, where the chain realises the
    // slope for every setting (further up the steep settings flatten out by design).
    const auto measure = [] (double s)
    {
        auto f = makeSlopeFilter (s, 0.0);
        // The two points are one octave apart, so their difference is the slope in dB per octave,
        // positive for a falling response.
        return magnitudeDb (*f, 2000.0) - magnitudeDb (*f, 4000.0);
    };

    double previous = measure (-6.0206);
    EXPECT_NEAR (previous, -6.0206, 0.5);
    for (double s = -6.0; s <= 48.1648; s += 0.125)
    {
        const double m = measure (s);
        // The allowance grows with the slope: 0.5 dB around 0, about 2.4 dB at 48.
        EXPECT_NEAR (m, s, 0.5 + 0.04 * std::abs (s)) << s;
        // Neighbouring settings differ by 0.125 dB per octave. A larger jump in the result would
        // mean that the chain switches its structure audibly at some setting.
        EXPECT_LT (std::abs (m - previous), 0.5) << "jump at slope " << s;
        previous = m;
    }
}

TEST (VariSlopePassFilter, ButterworthAnglesAtWholeOrders)
{
    // Each pole is worth 6.0206 dB per octave, so 24.0824, 36.1236 and 48.1648 are orders 4, 6 and
    // 8. The angles are listed in the order of the sections, which is not sorted.
    struct Case { double slope; std::vector<double> anglesDeg; };
    const Case cases[] = {
        { 24.0824, { 67.5, 22.5 } },
        { 36.1236, { 75.0, 15.0, 45.0 } },
        { 48.1648, { 78.75, 11.25, 56.25, 33.75 } },
    };

    for (const auto& c : cases)
    {
        auto fPtr = makeSlopeFilter (c.slope, 0.0);
    auto& f = *fPtr;
        for (size_t i = 0; i < c.anglesDeg.size(); ++i)
        {
            const auto& p = f.prototype.pair ((int) i);
            // p1 and p2 are real and imaginary part for a complex pair alone, so the angle below
            // has no meaning without this.
            ASSERT_TRUE (p.polesComplex);
            // The angle is measured from the negative real axis. Stable poles have a negative p1,
            // hence the changed sign.
            EXPECT_NEAR (std::atan2 (p.p2, -p.p1) * 180.0 / pi, c.anglesDeg[i], 0.05) << c.slope << " section " << i;
        }
        EXPECT_NEAR (magnitudeDb (f, 1000.0), -3.0103, 0.01);
    }

    // one pole's worth: six real pairs
    auto onePolePtr = makeSlopeFilter (6.0206, 0.0);
    auto& onePole = *onePolePtr;
    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE (onePole.prototype.pair (i).polesComplex);
    // 6.0206 / 4 = 1.505, half of the 3.01 dB that an ordinary single pole loses at its cutoff.
    EXPECT_NEAR (magnitudeDb (onePole, 1000.0), -1.505, 0.01);
}

TEST (VariSlopePassFilter, GainShapesTheCutoff)
{
    auto peakPtr = makeSlopeFilter (36.0, 6.0205999132796);
    auto& peak = *peakPtr;
    // With a steep slope the gain is the level at the cutoff itself, in place of the usual -3 dB.
    EXPECT_NEAR (magnitudeDb (peak, 1000.0), 6.0206, 0.05);

    auto stepPtr = makeSlopeFilter (0.0, -12.0);
    auto& step = *stepPtr;
    EXPECT_EQ (step.prototype.poleCount, 15);
    // With slope 0 there is no roll-off, and the gain becomes a step: 0 dB far below the cutoff,
    // the full -12 dB three octaves above it.
    EXPECT_NEAR (magnitudeDb (step, 20.0), 0.0, 0.1);
    EXPECT_NEAR (magnitudeDb (step, 8000.0), -12.0, 0.1);

    auto defaultsPtr = makeSlopeFilter (10.0, 0.0);
    auto& defaults = *defaultsPtr;
    defaults.setDefaults();
    EXPECT_EQ (defaults.gain, 2.0);
    EXPECT_EQ (defaults.slope, 3.0102999566);
    EXPECT_STREQ (defaults.getName(), "low pass vs");
    EXPECT_EQ (defaults.getFlags(), 0x84);
}

} // namespace
