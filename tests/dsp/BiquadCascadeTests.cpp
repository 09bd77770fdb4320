#include "dvfx/dsp/BiquadCascade.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

namespace
{

using dvfx::PoleZeroSection;
using dvfx::SectionList;

// A random stable section: a complex pole pair or two real poles inside the unit circle, zeros
// anywhere near it.
PoleZeroSection randomSection (std::mt19937& rng)
{
    std::uniform_real_distribution<double> u (0.0, 1.0);
    PoleZeroSection s;

    if (u (rng) < 0.6)
    {
        const double r = 0.2 + 0.75 * u (rng), theta = std::numbers::pi * u (rng);
        s.p1 = r * std::cos (theta);
        s.p2 = r * std::sin (theta);
        s.polesComplex = true;
    }
    else
    {
        s.p1 = -0.95 + 1.9 * u (rng);
        s.p2 = -0.95 + 1.9 * u (rng);
    }

    s.z1 = -1.5 + 3.0 * u (rng);
    s.z2 = u (rng) < 0.5 ? -1.5 + 3.0 * u (rng) : 1.2 * u (rng);
    s.zerosComplex = u (rng) < 0.5;
    s.gain = 0.2 + 1.8 * u (rng);
    return s;
}

template <int L>
SectionList<L> randomList (std::mt19937& rng, int count)
{
    SectionList<L> list;
    list.count = count;
    for (int i = 0; i < count; ++i)
        list.sections[(size_t) i] = randomSection (rng);
    return list;
}

// A plain direct form I cascade, sample by sample through positions 0 upwards, with the ramp
// taken from a snapshot of the cascade under test. RoundEachSection mimics single-precision
// buffers (each section's output is rounded to float as it is written).
struct Reference
{
    struct Section { dvfx::BiquadCoefficients c, d; dvfx::BiquadState st[2]; };
    std::vector<Section> sections;
    int rampRemaining = 0;

    template <int N>
    explicit Reference (const dvfx::BiquadCascade<N>& cascade)
    {
        for (int i = 0; i < cascade.activeCount(); ++i)
            sections.push_back ({ cascade.section (i).current, cascade.section (i).increment,
                                  { cascade.state (0, i), cascade.state (1, i) } });
        rampRemaining = cascade.rampRemaining;
    }

    template <bool RoundEachSection>
    void run (std::vector<std::vector<double>>& channels)
    {
        const size_t n = channels[0].size();
        for (size_t k = 0; k < n; ++k)
        {
            for (size_t ch = 0; ch < channels.size(); ++ch)
            {
                double x = channels[ch][k];
                for (auto& s : sections)
                {
                    auto& st = s.st[ch];
                    double y = s.c.b0 * x + s.c.b1 * st.x1 + s.c.b2 * st.x2 - s.c.a1 * st.y1 - s.c.a2 * st.y2;
                    st = { x, st.x1, y, st.y1 };
                    if constexpr (RoundEachSection)
                        y = static_cast<float> (y);
                    x = y;
                }
                channels[ch][k] = x;
            }

            if (rampRemaining > 0)
            {
                for (auto& s : sections)
                {
                    s.c.a1 += s.d.a1; s.c.a2 += s.d.a2; s.c.b0 += s.d.b0; s.c.b1 += s.d.b1; s.c.b2 += s.d.b2;
                }
                --rampRemaining;
            }
        }
    }
};

std::vector<std::vector<double>> noise (std::mt19937& rng, int channels, int n)
{
    std::uniform_real_distribution<double> u (-1.0, 1.0);
    std::vector<std::vector<double>> x ((size_t) channels, std::vector<double> ((size_t) n));
    for (auto& c : x)
        for (auto& v : c)
            v = u (rng);
    return x;
}

// Runs the cascade over `input` in blocks of the given sizes (cycled) in double or float samples.
template <typename T, int N>
std::vector<std::vector<double>> runBlocks (dvfx::BiquadCascade<N>& cascade, const std::vector<std::vector<double>>& input,
                                            const std::vector<int>& blockSizes)
{
    const int numChannels = (int) input.size();
    const int n = (int) input[0].size();
    std::vector<std::vector<T>> buf ((size_t) numChannels);
    for (int ch = 0; ch < numChannels; ++ch)
        buf[(size_t) ch].assign (input[(size_t) ch].begin(), input[(size_t) ch].end());

    int pos = 0;
    size_t b = 0;
    while (pos < n)
    {
        const int len = std::min (blockSizes[b++ % blockSizes.size()], n - pos);
        T* ptrs[2] = { buf[0].data() + pos, numChannels > 1 ? buf[1].data() + pos : nullptr };
        cascade.process (ptrs, len, numChannels);
        pos += len;
    }

    std::vector<std::vector<double>> out ((size_t) numChannels);
    for (int ch = 0; ch < numChannels; ++ch)
        out[(size_t) ch].assign (buf[(size_t) ch].begin(), buf[(size_t) ch].end());
    return out;
}

double maxAbs (const std::vector<std::vector<double>>& x)
{
    double m = 0;
    for (auto& c : x)
        for (double v : c)
            m = std::max (m, std::abs (v));
    return m;
}

TEST (BiquadCascade, BlockKernelsMatchDirectFormReference)
{
    struct Case { int channels; bool singlePrecision; int sections; std::vector<int> blocks; };
    const Case cases[] = {
        { 1, false, 1, { 64 } },          { 2, false, 1, { 64 } },
        { 1, false, 6, { 7, 33, 1 } },    { 2, false, 6, { 7, 33, 1 } },
        { 1, false, 24, { 5, 128 } },     { 2, false, 24, { 5, 128 } },
        { 1, true, 3, { 16, 3 } },        { 2, true, 3, { 16, 3 } },
        { 2, true, 24, { 31, 200 } },     { 1, true, 24, { 31, 200 } },
    };

    std::mt19937 rng (1234);

    for (const auto& c : cases)
    {
        for (int trial = 0; trial < 5; ++trial)
        {
            dvfx::BiquadCascade<24> cascade;
            cascade.setSections (randomList<24> (rng, c.sections));
            cascade.reset();
            auto warm = noise (rng, c.channels, 50);
            (void) runBlocks<double> (cascade, warm, { 50 });   // leave non-zero state behind

            cascade.setSections (randomList<24> (rng, c.sections));  // ramp from the old design
            const auto input = noise (rng, c.channels, 400);

            Reference ref (cascade);
            auto expected = input;
            std::vector<std::vector<double>> actual;

            if (c.singlePrecision)
            {
                // The reference takes the same float-rounded inputs as the kernel.
                for (auto& ch : expected)
                    for (auto& v : ch)
                        v = static_cast<float> (v);
                ref.run<true> (expected);
                actual = runBlocks<float> (cascade, input, c.blocks);
            }
            else
            {
                ref.run<false> (expected);
                actual = runBlocks<double> (cascade, input, c.blocks);
            }

            const double scale = std::max (1.0, maxAbs (expected));
            const double tol = (c.singlePrecision ? 2e-6 : 1e-11) * scale;
            for (int ch = 0; ch < c.channels; ++ch)
                for (size_t k = 0; k < input[0].size(); ++k)
                    ASSERT_NEAR (actual[(size_t) ch][k], expected[(size_t) ch][k], tol)
                        << "channels " << c.channels << " float " << c.singlePrecision << " sections "
                        << c.sections << " sample " << k;

            EXPECT_EQ (cascade.rampRemaining, 0);
            for (int i = 0; i < cascade.activeCount(); ++i)
                EXPECT_NEAR (cascade.section (i).current.b0, cascade.section (i).target.b0, 1e-12);
        }
    }
}

TEST (BiquadCascade, RampIsLinearOverThirtyTwoSamplesThenHoldsTheTarget)
{
    // A pure gain section (all roots 0) makes the coefficient trajectory visible in the output.
    SectionList<1> unity, gain4;
    unity.count = gain4.count = 1;
    gain4.sections[0].gain = 4.0;

    for (const std::vector<int>& blocks : { std::vector<int> { 64 }, { 10, 40 }, { 1 }, { 16 }, { 31, 2, 31 } })
    {
        dvfx::BiquadCascade<1> cascade;
        cascade.setSections (unity);
        cascade.reset();
        cascade.setSections (gain4);

        const std::vector<std::vector<double>> ones (1, std::vector<double> (64, 1.0));
        const auto out = runBlocks<double> (cascade, ones, blocks);

        for (int k = 0; k < 32; ++k)
            EXPECT_NEAR (out[0][(size_t) k], 1.0 + 3.0 * k / 32.0, 1e-14) << "sample " << k;
        for (int k = 32; k < 64; ++k)
            EXPECT_NEAR (out[0][(size_t) k], 4.0, 1e-14) << "sample " << k;
        EXPECT_EQ (cascade.rampRemaining, 0);
    }

    // The per-sample path steps the same ramp through advanceRamp.
    dvfx::BiquadCascade<1> cascade;
    cascade.setSections (unity);
    cascade.reset();
    cascade.setSections (gain4);
    for (int k = 0; k < 40; ++k)
    {
        EXPECT_NEAR (cascade.processSample (1.0, 0), k < 32 ? 1.0 + 3.0 * k / 32.0 : 4.0, 1e-14) << k;
        cascade.advanceRamp();
    }
    EXPECT_EQ (cascade.rampRemaining, 0);
}

TEST (BiquadCascade, OutputDoesNotDependOnBlockSplitting)
{
    std::mt19937 rng (99);
    const auto design1 = randomList<24> (rng, 9);
    const auto design2 = randomList<24> (rng, 12);
    const auto input1 = noise (rng, 2, 300);
    const auto input2 = noise (rng, 2, 300);

    for (int channels : { 1, 2 })
    {
        std::vector<std::vector<double>> reference;

        for (const std::vector<int>& blocks : { std::vector<int> { 300 }, { 1 }, { 16 }, { 7, 40, 3 }, { 33 } })
        {
            dvfx::BiquadCascade<24> cascade;
            cascade.setRampLength (40);
            cascade.setSections (design1);
            auto in1 = input1, in2 = input2;
            in1.resize ((size_t) channels);
            in2.resize ((size_t) channels);
            auto out = runBlocks<double> (cascade, in1, blocks);   // ramps in from the identity
            cascade.setSections (design2);                          // then a second design
            const auto out2 = runBlocks<double> (cascade, in2, blocks);
            for (size_t ch = 0; ch < out.size(); ++ch)
                out[ch].insert (out[ch].end(), out2[ch].begin(), out2[ch].end());

            if (reference.empty())
                reference = out;
            else
                EXPECT_EQ (out, reference) << "channels " << channels;
        }
    }
}

TEST (BiquadCascade, MonoAndStereoAndPerSamplePathsAgree)
{
    std::mt19937 rng (5);
    const auto design = randomList<24> (rng, 10);
    const auto input = noise (rng, 1, 256);

    dvfx::BiquadCascade<24> mono, stereo, perSample, perSampleBlock;
    for (auto* c : { &mono, &stereo, &perSample, &perSampleBlock })
        c->setSections (design);

    // The per-sample path runs the sections in the opposite order, which only equals the block
    // path for fixed coefficients: compare it on a snapped design.
    perSample.reset();
    perSampleBlock.reset();
    const auto blockOut = runBlocks<double> (perSampleBlock, input, { 19 });

    const auto monoOut = runBlocks<double> (mono, input, { 19 });
    const auto stereoOut = runBlocks<double> (stereo, { input[0], input[0] }, { 19 });

    std::vector<double> sampleOut;
    for (double x : input[0])
    {
        sampleOut.push_back (perSample.processSample (x, 1));
        perSample.advanceRamp();
    }

    for (size_t k = 0; k < input[0].size(); ++k)
    {
        EXPECT_NEAR (stereoOut[0][k], monoOut[0][k], 1e-12);
        EXPECT_NEAR (stereoOut[1][k], monoOut[0][k], 1e-12);
        EXPECT_NEAR (sampleOut[k], blockOut[0][k], 1e-9 * std::max (1.0, std::abs (blockOut[0][k])));
    }
}

// The stereo kernel in double precision runs every section on each sample before the next sample
// (groups of up to six sections), the mono kernel one pass per section: each section does the same
// operations, so a channel comes out of both bit for bit, across group boundaries, ramps and block
// splits; in single precision too (each section's output rounded as it is stored).
TEST (BiquadCascade, StereoChannelsEqualTheMonoKernelBitForBit)
{
    std::mt19937 rng (17);
    for (int sections : { 1, 2, 4, 5, 6, 7, 12, 13, 24 })
        for (bool singlePrecision : { false, true })
        {
            const auto first = randomList<24> (rng, sections), second = randomList<24> (rng, sections);
            const auto left = noise (rng, 1, 300), right = noise (rng, 1, 300);
            dvfx::BiquadCascade<24> stereo, monoLeft, monoRight;
            for (auto* c : { &stereo, &monoLeft, &monoRight })
            {
                c->setSections (first);
                c->reset();
                c->setSections (second); // a ramp into the second design, then fixed coefficients
            }
            const std::vector<int> blocks { 7, 64, 1, 100, 128 };
            const auto both = singlePrecision ? runBlocks<float> (stereo, { left[0], right[0] }, blocks)
                                              : runBlocks<double> (stereo, { left[0], right[0] }, blocks);
            const auto l = singlePrecision ? runBlocks<float> (monoLeft, left, blocks) : runBlocks<double> (monoLeft, left, blocks);
            const auto r = singlePrecision ? runBlocks<float> (monoRight, right, blocks) : runBlocks<double> (monoRight, right, blocks);
            for (size_t k = 0; k < left[0].size(); ++k)
            {
                ASSERT_EQ (std::memcmp (&both[0][k], &l[0][k], sizeof (double)), 0)
                    << sections << " sections, float " << singlePrecision << ", left sample " << k << ": " << both[0][k] << " vs " << l[0][k];
                ASSERT_EQ (std::memcmp (&both[1][k], &r[0][k], sizeof (double)), 0)
                    << sections << " sections, float " << singlePrecision << ", right sample " << k << ": " << both[1][k] << " vs " << r[0][k];
            }
        }
}

// Stereo blocks whose channels differ: each channel's samples at any position.
struct StereoSignal
{
    const char* name;
    double (*sample) (int channel, int index);
};

const StereoSignal stereoSignals[] = {
    { "different noise per channel",
      [] (int c, int i) { return (double) (((std::uint32_t) i * 2654435761u ^ (std::uint32_t) c * 0x9e3779b9u) % 20001u) / 10000.0 - 1.0; } },
    { "loud tones", [] (int c, int i) { return 4.0e5 * std::sin (0.21 * i + c) + (c == 1 ? 3.0e3 : 0.0); } },
    { "an impulse decaying into subnormal states", [] (int c, int i) { return i == 3 * c ? 1.0e-305 : 0.0; } },
    { "one channel silent, the other alternating", [] (int c, int i) { return c == 0 ? 0.0 : (i % 2 == 0 ? 0.5 : -0.5); } },
};

// The stereo kernel with fixed coefficients (where the processor has AVX: two sections per
// four-lane vector, each section a sample behind the one before it twice over, so that a block
// starts and ends with sections that have no sample yet or none left) against the mono kernel on
// each channel alone, bit for bit: every section count of a group and some of two groups, blocks
// shorter and longer than the sections' lag, the histories carried from block to block.
TEST (BiquadCascade, StereoFixedSectionsEqualEachChannelAloneThroughShortAndLongBlocks)
{
    std::mt19937 rng (23);
    const std::vector<int> blocks { 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 64, 1, 31 };
    for (int sections : { 1, 2, 3, 4, 5, 6, 7, 11 })
        for (const auto& signal : stereoSignals)
        {
            SCOPED_TRACE (testing::Message() << sections << " sections, " << signal.name);
            const auto design = randomList<24> (rng, sections);
            dvfx::BiquadCascade<24> stereo, monoLeft, monoRight;
            for (auto* c : { &stereo, &monoLeft, &monoRight })
            {
                c->setSections (design);
                c->reset();
            }
            std::vector<double> left, right;
            for (int i = 0; i < 300; ++i)
            {
                left.push_back (signal.sample (0, i));
                right.push_back (signal.sample (1, i));
            }
            const auto both = runBlocks<double> (stereo, { left, right }, blocks);
            const auto l = runBlocks<double> (monoLeft, { left }, blocks);
            const auto r = runBlocks<double> (monoRight, { right }, blocks);
            for (size_t k = 0; k < left.size(); ++k)
            {
                ASSERT_EQ (std::memcmp (&both[0][k], &l[0][k], sizeof (double)), 0) << "left sample " << k << ": " << both[0][k] << " vs " << l[0][k];
                ASSERT_EQ (std::memcmp (&both[1][k], &r[0][k], sizeof (double)), 0) << "right sample " << k << ": " << both[1][k] << " vs " << r[0][k];
            }
            for (int i = 0; i < sections; ++i)
                for (int ch = 0; ch < 2; ++ch)
                {
                    const auto& a = stereo.state (ch, i);
                    const auto& b = (ch == 0 ? monoLeft : monoRight).state (0, i);
                    EXPECT_TRUE (std::memcmp (&a, &b, sizeof a) == 0) << "history of section " << i << ", channel " << ch;
                }
        }
}

TEST (BiquadCascade, DesignListLandsInReversePositions)
{
    SectionList<3> list;
    list.count = 3;
    for (int i = 0; i < 3; ++i)
        list.sections[(size_t) i].gain = 1.0 + i;

    dvfx::BiquadCascade<6> cascade;
    cascade.setSections (list);
    EXPECT_EQ (cascade.sectionCount, 3);
    EXPECT_EQ (cascade.rampRemaining, 32);
    EXPECT_EQ (cascade.section (2).target.b0, 1.0);
    EXPECT_EQ (cascade.section (1).target.b0, 2.0);
    EXPECT_EQ (cascade.section (0).target.b0, 3.0);
    EXPECT_EQ (cascade.section (0).current.b0, 1.0);    // not touched until processed

    // Pole and zero pairs become polynomials (a complex pair and two real roots).
    PoleZeroSection s;
    s.p1 = 0.5; s.p2 = 0.25; s.polesComplex = true;
    s.z1 = 0.2; s.z2 = -0.4; s.zerosComplex = false;
    s.gain = 2.0;
    const auto c = dvfx::coefficientsFromSection (s);
    EXPECT_DOUBLE_EQ (c.a1, -1.0);
    EXPECT_DOUBLE_EQ (c.a2, 0.3125);
    EXPECT_DOUBLE_EQ (c.b0, 2.0);
    EXPECT_DOUBLE_EQ (c.b1, 0.4);
    EXPECT_DOUBLE_EQ (c.b2, -0.16);
}

TEST (BiquadCascade, CountsBeyondCapacityAreClamped)
{
    std::mt19937 rng (3);
    auto list = randomList<24> (rng, 24);
    list.count = 1000;

    dvfx::BiquadCascade<6> cascade;
    cascade.setSections (list);
    EXPECT_EQ (cascade.sectionCount, 6);

    cascade.sectionCount = 77;                    // written directly by an owner
    EXPECT_EQ (cascade.activeCount(), 6);
    auto input = noise (rng, 2, 64);
    (void) runBlocks<double> (cascade, input, { 64 });
    cascade.reset (5);                             // more channels than held: two are cleared
    EXPECT_EQ (cascade.state (1, 5).y1, 0.0);

    list.count = -3;
    cascade.setSections (list);
    EXPECT_EQ (cascade.sectionCount, 0);
}

TEST (BiquadCascade, ResetSnapsAndClearsOnlyActiveSections)
{
    std::mt19937 rng (11);
    dvfx::BiquadCascade<24> cascade;
    cascade.setSections (randomList<24> (rng, 4));
    (void) runBlocks<double> (cascade, noise (rng, 2, 20), { 20 });
    ASSERT_NE (cascade.state (0, 3).y1, 0.0);

    cascade.setSections (randomList<24> (rng, 2));  // positions 2 and 3 keep their state
    cascade.reset (1);
    EXPECT_EQ (cascade.rampRemaining, 0);
    EXPECT_EQ (cascade.state (0, 0).x1, 0.0);
    EXPECT_EQ (cascade.state (0, 1).y2, 0.0);
    EXPECT_NE (cascade.state (1, 0).y1, 0.0);       // channel 1 not asked for
    EXPECT_NE (cascade.state (0, 3).y1, 0.0);       // inactive position untouched
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ (cascade.section (i).current.a1, cascade.section (i).target.a1);

    // A reset design acts from the first sample: an impulse gives the target's b0 at once.
    std::vector<std::vector<double>> impulse (1, std::vector<double> (1, 1.0));
    const double b0 = cascade.section (0).target.b0 * cascade.section (1).target.b0;
    EXPECT_NEAR (runBlocks<double> (cascade, impulse, { 1 })[0][0], b0, 1e-12);
}

TEST (BiquadCascade, EmptyCascadeAndEmptyBlocks)
{
    dvfx::BiquadCascade<6> cascade;
    std::mt19937 rng (2);
    const auto input = noise (rng, 2, 40);
    EXPECT_EQ (runBlocks<double> (cascade, input, { 40 }), input);   // new cascade: pass-through
    EXPECT_EQ (cascade.processSample (0.25, 0), 0.25);
    EXPECT_EQ (cascade.processSample (0.25f, 1), 0.25f);

    SectionList<6> none;
    cascade.setSections (none);                    // no section, but a ramp starts and counts down
    EXPECT_EQ (runBlocks<double> (cascade, input, { 10 }), input);
    EXPECT_EQ (cascade.rampRemaining, 0);

    cascade.setSections (randomList<6> (rng, 3));
    double x = 1.0;
    double* p[1] = { &x };
    cascade.process (p, 0, 1);
    EXPECT_EQ (x, 1.0);
    EXPECT_EQ (cascade.rampRemaining, 32);
}

TEST (BiquadCascade, ComplexSpectrumAgreesWithResponseAtEachFrequency)
{
    std::mt19937 rng (21);
    dvfx::BiquadCascade<24> cascade;
    cascade.setSections (randomList<24> (rng, 3));
    cascade.reset();
    cascade.setSections (randomList<24> (rng, 6));   // ramp pending: the targets count

    for (int numBins : { 3, 513 })
    {
        std::vector<float> cosines ((size_t) numBins), sines ((size_t) numBins), re ((size_t) numBins), im ((size_t) numBins);
        std::vector<double> w ((size_t) numBins);
        for (int k = 0; k < numBins; ++k)
        {
            w[(size_t) k] = std::numbers::pi * k / (numBins - 1) * 0.999;
            cosines[(size_t) k] = (float) std::cos (w[(size_t) k]);
            sines[(size_t) k] = (float) std::sin (w[(size_t) k]);
            re[(size_t) k] = 0.5f + 0.001f * (float) k;
            im[(size_t) k] = -0.25f;
        }

        dvfx::UnitCircleGrid grid { cosines.data(), sines.data(), numBins };
        dvfx::ComplexSpectrum spectrum { re.data(), im.data(), numBins };
        cascade.applyToComplexSpectrum (grid, spectrum);

        for (int k = 0; k < numBins; ++k)
        {
            const auto h = cascade.responseAt (std::polar (1.0, w[(size_t) k]));
            const std::complex<double> expected = h * std::complex<double> (0.5 + 0.001 * k, -0.25);
            const double tol = 2e-4 * std::max (1.0, std::abs (expected));
            EXPECT_NEAR (re[(size_t) k], expected.real(), tol) << k;
            EXPECT_NEAR (im[(size_t) k], expected.imag(), tol) << k;
        }
    }

    // The response follows the polynomial definition.
    const std::complex<double> z (0.3, 0.8);
    std::complex<double> expected (1.0);
    for (int i = 0; i < cascade.activeCount(); ++i)
    {
        const auto& t = cascade.section (i).target;
        expected *= (t.b0 + t.b1 / z + t.b2 / (z * z)) / (1.0 + t.a1 / z + t.a2 / (z * z));
    }
    EXPECT_NEAR (std::abs (cascade.responseAt (z) - expected), 0.0, 1e-9 * std::abs (expected));
    EXPECT_TRUE (std::isnan (cascade.responseAt ({ INFINITY, 0.0 }).real()));
}

TEST (BiquadCascade, CopyDesignTakesTargetsOnly)
{
    std::mt19937 rng (8);
    dvfx::BiquadCascade<24> a, b;
    a.setSections (randomList<24> (rng, 5));
    b.setSections (randomList<24> (rng, 2));
    b.reset();
    const auto currentBefore = b.section (0).current;

    b.copyDesign (a);
    EXPECT_EQ (b.sectionCount, 5);
    EXPECT_EQ (b.rampRemaining, 0);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (b.section (i).target.a2, a.section (i).target.a2);
    EXPECT_EQ (b.section (0).current.b1, currentBefore.b1);
}

} // namespace

// A lone first-order section (the DC kill's high pass: a2 = b2 = 0) is filtered in groups of four
// samples computed from the output before each group. Whatever the blocks, the output must be the
// recursion's to within rounding (checked against the recursion in extended precision), and either
// lane of a stereo block the same bits as the mono kernel.
TEST (BiquadCascade, LoneFirstOrderSectionFollowsTheRecursionWhateverTheBlocks)
{
    struct Case { double pole, zero, gain; };
    // High passes at 5 Hz at 384 kHz and 20 Hz at 44.1 kHz (pole e^(-2 pi f / fs), zero at 1),
    // and a first-order shelf with its zero inside the unit circle.
    const Case cases[] = { { std::exp (-2.0 * std::numbers::pi * 5.0 / 384000.0), 1.0, 0.99995 },
                           { std::exp (-2.0 * std::numbers::pi * 20.0 / 44100.0), 1.0, 0.9986 },
                           { -0.4, 0.7, 1.3 } };
    std::mt19937 rng (23);

    for (const auto& c : cases)
    {
        SectionList<1> list;
        list.count = 1;
        list.sections[0] = PoleZeroSection { c.pole, 0.0, false, c.zero, 0.0, false, c.gain, false, false };

        // Noise on a DC offset: the output settles from the offset's step over thousands of samples.
        auto input = noise (rng, 2, 5000);
        for (auto& ch : input)
            for (auto& v : ch)
                v = 0.3 + 0.5 * v;

        // The recursion y[n] = g (x[n] - z x[n-1]) + p y[n-1] in extended precision.
        const auto coefficients = dvfx::coefficientsFromSection (list.sections[0]);
        std::vector<std::vector<long double>> exact (2);
        for (size_t ch = 0; ch < 2; ++ch)
        {
            long double x1 = 0, y1 = 0;
            for (double v : input[ch])
            {
                const long double x = v;
                const long double y = (long double) coefficients.b0 * x + (long double) coefficients.b1 * x1
                                      - (long double) coefficients.a1 * y1;
                x1 = x;
                y1 = y;
                exact[ch].push_back (y);
            }
        }

        for (const std::vector<int>& blocks : { std::vector<int> { 5000 }, { 1 }, { 3 }, { 7, 64, 1, 5, 130 }, { 512 } })
        {
            dvfx::BiquadCascade<1> cascade;
            cascade.setSections (list);
            cascade.reset();
            const auto out = runBlocks<double> (cascade, input, blocks);

            dvfx::BiquadCascade<1> mono;
            mono.setSections (list);
            mono.reset();
            const auto right = runBlocks<double> (mono, { input[1] }, blocks);
            ASSERT_EQ (right[0], out[1]) << "pole " << c.pole;

            for (size_t ch = 0; ch < 2; ++ch)
            {
                long double worst = 0, peak = 0;
                for (size_t k = 0; k < out[ch].size(); ++k)
                {
                    worst = std::max (worst, std::abs (exact[ch][k] - (long double) out[ch][k]));
                    peak = std::max (peak, std::abs (exact[ch][k]));
                }
                // The rounding level of the output (below -200 dB), far below the -120 dB bound.
                EXPECT_LT ((double) (worst / peak), 1e-10) << "pole " << c.pole << " channel " << ch << " first block " << blocks[0];
            }
        }
    }
}
