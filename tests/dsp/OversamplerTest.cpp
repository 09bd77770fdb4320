/*
 * Checks the 2x, 4x and 8x resamplers, on their linear-phase FIR path and their minimum-phase
 * allpass path, against facts worked out independently: impulse symmetry, unit gain for a
 * constant, stopband figures computed from the coefficient tables, and a plain scalar model of the
 * allpass cascade. AnyOversampler hides the factor, so several tests run one loop over factorCases
 * and both paths. Resamplers carry filter state from call to call, so longer signals go in as
 * consecutive blocks, and a test that needs a known start makes a new object. The last tests
 * compare bit patterns: model, one-channel call and two-channel call, then two forms of the FIR
 * kernel.
 */
#include "dvfx/dsp/HalfbandTables.h"
#include "dvfx/dsp/Oversampler.h"
#include "dvfx/dsp/Simd.h"
#include "dvfx/shapers/WideKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace
{

using namespace dvfx;
using cd = std::complex<double>;

// minPhase selects the calls that the tests hold against the allpass tables (kA10, kA4, kA4b),
// linPhase those held against the symmetric FIR tables (kC60, kC8, kC6).
enum class Path { minPhase, linPhase };

// One resampler of any factor behind a uniform interface, so that tests can iterate over tables.
struct AnyOversampler
{
    // Accepts 2, 4 or 8 and fills the one matching pointer. For another value the three pointers
    // stay empty and later calls do nothing.
    explicit AnyOversampler(int f) : factor(f)
    {
        if (f == 2) os2 = makeOversampler<Oversampler2x>();
        if (f == 4) os4 = makeOversampler<Oversampler4x>();
        if (f == 8) os8 = makeOversampler<Oversampler8x>();
    }

    // Calls fn with the resampler that exists. fn is instantiated for all three types, so its body
    // has to compile for each of them, including the two not in use.
    template <class Fn>
    void with(Fn&& fn)
    {
        if (os2) fn(*os2);
        if (os4) fn(*os4);
        if (os8) fn(*os8);
    }

    // n counts base-rate samples in both directions: up reads n and writes n * factor, down reads
    // n * factor and writes n. At 8x, n = 256 means 2048 high-rate samples.
    void up(Path p, const double* src, double* dst, int n)
    {
        with([&](auto& os) { p == Path::minPhase ? os.upsampleMinPhase(src, dst, n) : os.upsampleLinPhase(src, dst, n); });
    }
    void down(Path p, const double* src, double* dst, int n)
    {
        with([&](auto& os) { p == Path::minPhase ? os.downsampleMinPhase(src, dst, n) : os.downsampleLinPhase(src, dst, n); });
    }
    void reset() { with([](auto& os) { os.reset(); }); }

    // Runs up and then down without a reset, so the result starts from whatever state earlier
    // calls left. The output is as long as the input and the filters' tail beyond it is not
    // returned, so the input has to be padded by at least the delay under test.
    std::vector<double> roundTrip(Path p, const std::vector<double>& in)
    {
        std::vector<double> high(in.size() * (size_t) factor), out(in.size());
        up(p, in.data(), high.data(), (int) in.size());
        down(p, high.data(), out.data(), (int) in.size());
        return out;
    }

    int factor;
    OversamplerPtr<Oversampler2x> os2;
    OversamplerPtr<Oversampler4x> os4;
    OversamplerPtr<Oversampler8x> os8;
};

// Full tap set of a halfband FIR given its half table: centre 0.5 at index 2N - 1.
std::vector<double> halfbandTaps(const float* c, int n)
{
    // The zero fill supplies the taps at even distances from the centre, which a halfband filter
    // does not have; the loop writes the odd distances alone.
    std::vector<double> h((size_t) (4 * n - 1), 0.0);
    h[(size_t) (2 * n - 1)] = 0.5;
    for (int k = 0; k < n; ++k)
    {
        // The table runs from the outermost tap inwards. With n = 2 there are 7 taps around index
        // 3: c[0] has off = 3 and lands on 0 and 6, c[1] has off = 1 and lands on 2 and 4, and 1
        // and 5 stay zero.
        const int off = 2 * (n - 1 - k) + 1;
        h[(size_t) (2 * n - 1 - off)] = c[k];
        h[(size_t) (2 * n - 1 + off)] = c[k];
    }
    return h;
}

// Sums the frequency response term by term. Taking the magnitude drops the filter's delay, so the
// taps need no centring; at x = 0 the result is the absolute value of their sum.
double firMagnitude(const std::vector<double>& h, double x) // x = f / fs of the filter's rate
{
    cd sum = 0;
    for (size_t i = 0; i < h.size(); ++i)
        sum += h[i] * std::polar(1.0, -2.0 * std::numbers::pi * x * (double) i);
    return std::abs(sum);
}

// Half the sum of two allpass branches, the second one sample late. At x = 0 every section equals
// 1 and the result is 1; at x = 0.5, z1 = -1 and z2 = 1, so the branches cancel to 0. m must be
// even, because each step also reads a[i + 1].
double allpassHalfbandMagnitude(const double* a, int m, double x)
{
    const cd z1 = std::polar(1.0, -2.0 * std::numbers::pi * x); // z^-1
    const cd z2 = z1 * z1;
    cd b0 = 1, b1 = 1;
    for (int i = 0; i < m; i += 2)
    {
        b0 *= (a[i] + z2) / (1.0 + a[i] * z2);
        b1 *= (a[i + 1] + z2) / (1.0 + a[i + 1] * z2);
    }
    return std::abs(0.5 * (b0 + z1 * b1));
}

// Magnitude the decimation cascade promises for a tone at f (in units of the base rate), from the
// coefficient tables alone.
double promisedDecimationGain(int factor, Path p, double f)
{
    using namespace halfband;
    double g = 1.0;
    // Each stage sees the tone relative to its own input rate: f = 0.56 at factor 8 becomes 0.07,
    // 0.14 and 0.28. Multiplying the stage gains holds while f is below 1, the Nyquist frequency
    // of the 2x rate, since the tone then folds in the last halving and not before.
    auto fir = [&](const float* c, int n, int rate) { g *= firMagnitude(halfbandTaps(c, n), f / rate); };
    auto iir = [&](const double* a, int m, int rate) { g *= allpassHalfbandMagnitude(a, m, f / rate); };
    if (p == Path::linPhase)
    {
        if (factor == 8) fir(kC6.data(), kC6Size, 8);
        if (factor >= 4) fir(kC8.data(), kC8Size, 4);
        fir(kC60.data(), kC60Size, 2);
    }
    else
    {
        if (factor == 8) iir(kA4b, kA4Size, 8);
        if (factor >= 4) iir(kA4, kA4Size, 4);
        iir(kA10, kA10Size, 2);
    }
    return g;
}

// Correlates with a sine and a cosine, and the hypotenuse of the two removes the unknown phase. A
// tone of amplitude A gives a correlation of about A * n / 2, hence the factor 2 / n; the estimate
// is close when the span holds many cycles. `from` skips the filter's settling and must be less
// than y.size().
double toneAmplitude(const std::vector<double>& y, size_t from, double f) // f in cycles per sample
{
    double s = 0, c = 0;
    const size_t n = y.size() - from;
    for (size_t i = from; i < y.size(); ++i)
    {
        const double ph = 2.0 * std::numbers::pi * f * (double) i;
        s += y[i] * std::sin(ph);
        c += y[i] * std::cos(ph);
    }
    return 2.0 * std::hypot(s, c) / (double) n;
}

// linearRoundTripDelay is the delay of up followed by down on the linear path, in base-rate
// samples, not high-rate ones.
struct FactorCase
{
    int factor;
    int linearRoundTripDelay;
};

// The delays are literals, so a change to tables or buffering that moves the latency by one sample
// fails here and has to be carried into these numbers.
const FactorCase factorCases[] = { { 2, 119 }, { 4, 126 }, { 8, 129 } };

// Feeds a unit impulse at index 0, so the output is the round trip's impulse response. 600 samples
// hold all of it: at 8x it is centred on 129 and ends at 258.
TEST(Oversampler, LinearPhaseRoundTripIsSymmetricPureDelay)
{
    for (const auto& fc : factorCases)
    {
        SCOPED_TRACE(fc.factor);
        AnyOversampler os(fc.factor);
        std::vector<double> in(600, 0.0);
        in[0] = 1.0;
        const auto out = os.roundTrip(Path::linPhase, in);
        // The peak is sought by absolute value, so an inverted response would still be located.
        const auto peak = (int) (std::max_element(out.begin(), out.end(), [](double a, double b) { return std::abs(a) < std::abs(b); }) - out.begin());
        EXPECT_EQ(peak, fc.linearRoundTripDelay);
        // At 2x this pairs out[118] with out[120] and so on out to out[0] with out[238].
        for (int k = 1; k <= fc.linearRoundTripDelay; ++k)
            ASSERT_NEAR(out[(size_t) (peak - k)], out[(size_t) (peak + k)], 1e-6) << "k=" << k;
        // A symmetric response that starts at 0 must end at 2 * peak, so nothing but rounding may
        // follow.
        for (size_t i = (size_t) (2 * peak + 1); i < out.size(); ++i)
            ASSERT_NEAR(out[i], 0.0, 1e-7);
    }
}

TEST(Oversampler, ConstantComesBackUnchangedOnBothPaths)
{
    for (const auto& fc : factorCases)
        for (auto path : { Path::minPhase, Path::linPhase })
        {
            SCOPED_TRACE(testing::Message() << "factor " << fc.factor << " lin " << (path == Path::linPhase));
            AnyOversampler os(fc.factor);
            std::vector<double> in(2000, 0.75);
            const auto out = os.roundTrip(path, in);
            // The linear path works in single precision, which limits how closely 0.75 comes back;
            // the minimum-phase path stays in double.
            const double tol = path == Path::linPhase ? 3e-7 : 1e-12;
            // The first 1000 outputs are skipped because the filters are still filling from their
            // zero state.
            for (size_t i = 1000; i < out.size(); ++i)
                ASSERT_NEAR(out[i], 0.75, tol) << i;
        }
}

// In a halfband interpolator one of the two output phases meets the centre tap alone, so it must
// be a plain copy of the input. Hence exact equality rather than a tolerance.
TEST(Oversampler, LinearPhase2xOddOutputsAreDelayedInput)
{
    auto os = makeOversampler<Oversampler2x>();
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> in(300), high(600);
    for (auto& x : in)
        x = dist(rng);
    os->upsampleLinPhase(in.data(), high.data(), 300);
    // Output 119 (i = 59) is in[0] and the odd outputs before it are 0. The cast to float mirrors
    // the rounding of samples on entry to the linear path.
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(high[(size_t) (2 * i + 1)], i >= 59 ? (double) (float) in[(size_t) (i - 59)] : 0.0) << i;
}

// One value left in a delay line or allpass state would leak into the output, so the noise first
// fills the histories of both directions and the check is for exact zero. The sign of zero is not
// tested.
TEST(Oversampler, ResetThenSilenceGivesExactZeros)
{
    for (const auto& fc : factorCases)
        for (auto path : { Path::minPhase, Path::linPhase })
        {
            AnyOversampler os(fc.factor);
            std::vector<double> noise(256);
            std::mt19937 rng(3);
            std::uniform_real_distribution<double> dist(-1.0, 1.0);
            for (auto& x : noise)
                x = dist(rng);
            os.roundTrip(path, noise);
            os.reset();
            std::vector<double> silence(256, 0.0), high(256 * (size_t) fc.factor);
            os.up(path, silence.data(), high.data(), 256);
            EXPECT_TRUE(std::all_of(high.begin(), high.end(), [](double v) { return v == 0.0; }));
            // noisyHigh holds zeros despite its name: it is the silent input of the decimator. out
            // starts at 1.0 so that an output left unwritten fails.
            std::vector<double> noisyHigh(256 * (size_t) fc.factor, 0.0), out(256, 1.0);
            os.down(path, noisyHigh.data(), out.data(), 256);
            EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](double v) { return v == 0.0; }));
        }
}

// The buffers are shorter than a full 8x block would ever need, so the count has to be tested
// before any sample is read or written; the 5s in dst reveal a stray write.
TEST(Oversampler, ZeroOrNegativeCountTouchesNothing)
{
    AnyOversampler os(8);
    double src[8] = { 1, 1, 1, 1, 1, 1, 1, 1 }, dst[8] = { 5, 5, 5, 5, 5, 5, 5, 5 };
    for (auto path : { Path::minPhase, Path::linPhase })
    {
        os.up(path, src, dst, 0);
        os.down(path, src, dst, -3);
    }
    EXPECT_TRUE(std::all_of(dst, dst + 8, [](double v) { return v == 5.0; }));
}

// A tone just above the base-rate Nyquist frequency, made at the oversampled rate, must be
// attenuated by the decimator at least as much as its coefficient tables say.
TEST(Oversampler, StopbandMeetsWhatTheTablesPromise)
{
    // The tone must lie above 0.5 to count as stopband, and below 1 for promisedDecimationGain to
    // hold.
    const double tone = 0.56; // in units of the base sample rate
    for (const auto& fc : factorCases)
        for (auto path : { Path::minPhase, Path::linPhase })
        {
            SCOPED_TRACE(testing::Message() << "factor " << fc.factor << " lin " << (path == Path::linPhase));
            AnyOversampler os(fc.factor);
            const int n = 8192;
            std::vector<double> high((size_t) (n * fc.factor)), out((size_t) n);
            for (size_t i = 0; i < high.size(); ++i)
                high[i] = std::sin(2.0 * std::numbers::pi * tone / fc.factor * (double) i);
            os.down(path, high.data(), out.data(), n);
            // After decimation 0.56 cycles per sample folds to 1 - 0.56 = 0.44, so the residue is
            // measured there. The first 1024 outputs are left out because the start of the sine is
            // a broadband transient that would hide the attenuation.
            const double measuredDb = 20.0 * std::log10(toneAmplitude(out, 1024, 1.0 - tone));
            const double promisedDb = 20.0 * std::log10(promisedDecimationGain(fc.factor, path, tone));
            EXPECT_LT(promisedDb, -60.0); // the tables do promise a real stopband here
            // The 1 dB allows for the finite measuring span. The bound is one-sided: more
            // attenuation than promised passes.
            EXPECT_LE(measuredDb, promisedDb + 1.0);
        }
}


// The minimum-phase path straight from the coefficient tables, one section at a time in plain
// scalar code: y = a x + s, then s = x - a y; branch 0 takes the even coefficients, branch 1 the odd
// ones; interpolation emits branch 0 then branch 1, decimation averages branch 0 of the later and
// branch 1 of the earlier sample.
struct ReferenceAllpassPath
{
    // One halving or doubling of the rate. s holds one state per coefficient and is used by both
    // up and down, so a single object must not serve both directions of a test.
    struct Stage
    {
        const double* a;
        int m;
        std::vector<double> s;

        double branch(int b, double v)
        {
            // Even and odd states never mix, so the two branches may run in either order. With a =
            // 0.5 and input 1, 0, 0 a section gives 0.5, 0.75, -0.375: y = 0.5 leaves s = 0.75,
            // which is the next y and leaves s = -0.375.
            for (int i = b; i < m; i += 2)
            {
                const double y = a[i] * v + s[(size_t) i];
                s[(size_t) i] = v - a[i] * y;
                v = y;
            }
            return v;
        }
    };

    // Stages are stored from the base rate upwards: kA10 between 1x and 2x, kA4 between 2x and 4x,
    // kA4b between 4x and 8x. up walks the list forwards and down backwards, so this order
    // matters.
    explicit ReferenceAllpassPath(int f) : factor(f)
    {
        using namespace halfband;
        stages.push_back({ kA10, kA10Size, std::vector<double>(kA10Size, 0.0) });
        if (f >= 4)
            stages.push_back({ kA4, kA4Size, std::vector<double>(kA4Size, 0.0) });
        if (f == 8)
            stages.push_back({ kA4b, kA4Size, std::vector<double>(kA4Size, 0.0) });
    }

    // Each stage processes the whole block before the next one starts, doubling its length: 173
    // samples become 346, 692 and 1384 at 8x. States persist, so a following call continues the
    // signal.
    std::vector<double> up(const std::vector<double>& in)
    {
        std::vector<double> v = in;
        for (auto& st : stages)
        {
            std::vector<double> next;
            for (double x : v)
            {
                const double first = st.branch(0, x);
                next.push_back(first);
                next.push_back(st.branch(1, x));
            }
            v = next;
        }
        return v;
    }

    std::vector<double> down(const std::vector<double>& in)
    {
        std::vector<double> v = in;
        for (auto st = stages.rbegin(); st != stages.rend(); ++st)
        {
            std::vector<double> next;
            // Consumes whole pairs, so the input length should be a multiple of the factor; an odd
            // last sample would be dropped and the pairing of the next block shifted.
            for (size_t i = 0; i + 1 < v.size(); i += 2)
            {
                const double later = st->branch(0, v[i + 1]);
                next.push_back((later + st->branch(1, v[i])) * 0.5);
            }
            v = next;
        }
        return v;
    }

    int factor;
    std::vector<Stage> stages;
};

// Stricter than ==: 0.0 and -0.0 differ, while equal NaN patterns match. b must point to at least
// a.size() values.
bool sameBits(const std::vector<double>& a, const double* b)
{
    return std::memcmp(a.data(), b, a.size() * sizeof(double)) == 0;
}

// Every stage sample by sample in time order: the one-channel calls and the two-channel pass of a
// stereo pair give the reference's bits, across two blocks (the states carry over).
TEST(Oversampler, MinimumPhasePathIsTheAllpassCascadeBitForBit)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    for (const auto& fc : factorCases)
    {
        SCOPED_TRACE(fc.factor);
        const int f = fc.factor;
        // Separate models for up and down, because the two directions of one model share their
        // states. The resampler under test runs both directions on a single object, so this also
        // requires it to keep those states apart.
        ReferenceAllpassPath refUp[2] = { ReferenceAllpassPath(f), ReferenceAllpassPath(f) };
        ReferenceAllpassPath refDown[2] = { ReferenceAllpassPath(f), ReferenceAllpassPath(f) };
        AnyOversampler single(f), left(f), right(f);
        // The odd length leaves a remainder for code that works in groups of samples, and the
        // second block fails if any state was not carried over correctly.
        for (int block : { 173, 64 })
        {
            std::vector<double> in[2], high[2];
            for (int c = 0; c < 2; ++c)
            {
                in[c].resize((size_t) block);
                high[c].resize((size_t) (block * f));
                for (auto& x : in[c])
                    x = dist(rng);
                for (auto& x : high[c])
                    x = dist(rng);
            }
            const std::vector<double> upExpected[2] = { refUp[0].up(in[0]), refUp[1].up(in[1]) };
            const std::vector<double> downExpected[2] = { refDown[0].down(high[0]), refDown[1].down(high[1]) };

            std::vector<double> upOut((size_t) (block * f)), downOut((size_t) block);
            single.up(Path::minPhase, in[0].data(), upOut.data(), block);
            single.down(Path::minPhase, high[0].data(), downOut.data(), block);
            EXPECT_TRUE(sameBits(upExpected[0], upOut.data()));
            EXPECT_TRUE(sameBits(downExpected[0], downOut.data()));

            std::vector<double> upPair[2] = { upOut, upOut }, downPair[2] = { downOut, downOut };
            const double* upSrc[2] = { in[0].data(), in[1].data() };
            double* upDst[2] = { upPair[0].data(), upPair[1].data() };
            const double* downSrc[2] = { high[0].data(), high[1].data() };
            double* downDst[2] = { downPair[0].data(), downPair[1].data() };
            // The pair functions are static members of each resampler type, so the factor has to
            // be resolved by hand here; the pointer dereferenced is the one that f filled.
            if (f == 2)
            {
                Oversampler2x::upsampleMinPhasePair(*left.os2, *right.os2, upSrc, upDst, block);
                Oversampler2x::downsampleMinPhasePair(*left.os2, *right.os2, downSrc, downDst, block);
            }
            else if (f == 4)
            {
                Oversampler4x::upsampleMinPhasePair(*left.os4, *right.os4, upSrc, upDst, block);
                Oversampler4x::downsampleMinPhasePair(*left.os4, *right.os4, downSrc, downDst, block);
            }
            else
            {
                Oversampler8x::upsampleMinPhasePair(*left.os8, *right.os8, upSrc, upDst, block);
                Oversampler8x::downsampleMinPhasePair(*left.os8, *right.os8, downSrc, downDst, block);
            }
            for (int c = 0; c < 2; ++c)
            {
                EXPECT_TRUE(sameBits(upExpected[c], upPair[c].data())) << "channel " << c;
                EXPECT_TRUE(sameBits(downExpected[c], downPair[c].data())) << "channel " << c;
            }
        }
    }
}

// Signals for the stereo pass against each channel alone: both channels' samples at any rate.
struct PairSignal
{
    const char* name;
    // The value depends on channel and index alone, so a signal can be produced block by block at
    // the base rate or the high rate and still be continuous.
    std::function<double(int channel, int index)> sample;
};

// The noise is an integer hash reduced to 0..20000 and scaled to -1..1, computed in unsigned
// arithmetic so that it wraps. The impulse and infinity cases strike the channels one sample
// apart, which exposes any mixing of the lanes.
const PairSignal pairSignals[] = {
    { "noise, a different one per channel",
      [](int c, int i) { return (double) (((std::uint32_t) i * 2654435761u ^ (std::uint32_t) c * 0x9e3779b9u) % 20001u) / 10000.0 - 1.0; } },
    { "loud tones", [](int c, int i) { return 3.0e4 * std::sin(0.37 * i + c) + (c == 0 ? 0.0 : 1.0e3 * std::cos(2.9 * i)); } },
    { "impulse, then a decay down to subnormal states", [](int c, int i) { return i == c ? 1.0e-300 : 0.0; } },
    { "one channel silent, the other alternating at full scale", [](int c, int i) { return c == 0 ? 0.0 : (i % 2 == 0 ? 1.0 : -1.0); } },
    { "a constant and a negative zero", [](int c, int) { return c == 0 ? 0.75 : -0.0; } },
    { "an infinity and the not-a-number it leaves behind",
      [](int c, int i) { return i == 40 + c ? (c == 0 ? 1.0 : -1.0) * std::numeric_limits<double>::infinity() : 0.25; } },
};

// Blocks of these lengths one after the other, so that the states carry over through odd lengths.
constexpr int pairBlockLengths[] = { 1, 2, 3, 5, 17, 64, 173, 1, 96 };

// Returns void because ASSERT_ macros require it. A failure leaves this function only, and the
// caller goes on with the next factor.
template <class OS>
void expectPairIsEachChannelAlone(const PairSignal& signal)
{
    constexpr int f = OS::factor;
    auto left = makeOversampler<OS>(), right = makeOversampler<OS>();
    OversamplerPtr<OS> alone[2] = { makeOversampler<OS>(), makeOversampler<OS>() };
    // Base-rate index of the block's first sample; the high-rate signal resumes at f * position.
    // The blocks start at 0, 1, 3, 6, 11, 28, 92, 265 and 266.
    int position = 0;
    for (int n : pairBlockLengths)
    {
        SCOPED_TRACE(testing::Message() << "block of " << n << " at " << position);
        std::vector<double> base[2], high[2];
        for (int c = 0; c < 2; ++c)
        {
            for (int i = 0; i < n; ++i)
                base[c].push_back(signal.sample(c, position + i));
            for (int i = 0; i < n * f; ++i)
                high[c].push_back(signal.sample(c, f * position + i));
        }

        std::vector<double> upPair[2], downPair[2], upAlone[2], downAlone[2];
        for (int c = 0; c < 2; ++c)
        {
            // The pair and single outputs start from different values, so an element that either
            // call fails to write shows up as a mismatch, even if both skip it.
            upPair[c].assign((size_t) (n * f), 1.0);
            upAlone[c].assign((size_t) (n * f), 2.0);
            downPair[c].assign((size_t) n, 1.0);
            downAlone[c].assign((size_t) n, 2.0);
            alone[c]->upsampleMinPhase(base[c].data(), upAlone[c].data(), n);
            alone[c]->downsampleMinPhase(high[c].data(), downAlone[c].data(), n);
        }
        const double* upSrc[2] = { base[0].data(), base[1].data() };
        double* upDst[2] = { upPair[0].data(), upPair[1].data() };
        const double* downSrc[2] = { high[0].data(), high[1].data() };
        double* downDst[2] = { downPair[0].data(), downPair[1].data() };
        OS::upsampleMinPhasePair(*left, *right, upSrc, upDst, n);
        OS::downsampleMinPhasePair(*left, *right, downSrc, downDst, n);

        for (int c = 0; c < 2; ++c)
        {
            // Compared by bytes because NaN is not equal to itself and -0.0 equals 0.0 under ==.
            for (size_t i = 0; i < upAlone[c].size(); ++i)
                ASSERT_EQ(std::memcmp(&upPair[c][i], &upAlone[c][i], sizeof(double)), 0)
                    << "up, channel " << c << ", output " << i << ": " << upPair[c][i] << " alone " << upAlone[c][i];
            for (size_t i = 0; i < downAlone[c].size(); ++i)
                ASSERT_EQ(std::memcmp(&downPair[c][i], &downAlone[c][i], sizeof(double)), 0)
                    << "down, channel " << c << ", output " << i << ": " << downPair[c][i] << " alone " << downAlone[c][i];
        }
        position += n;
    }
}

// The stereo pass of a pair (four lanes, two channels x two branches, where the processor has
// AVX) gives each channel the bits of its own single-channel pass (two lanes, the branches), in
// both directions at every factor, through blocks of odd lengths, with the other channel playing
// something else or nothing, and through the extremes of the double range.
TEST(Oversampler, MinimumPhaseStereoPairIsEachChannelAloneBitForBit)
{
    // Labels failures with the form in use; the expectations are the same for both.
    SCOPED_TRACE(wideKernels::available() ? "the four-lane form" : "the two-lane form (no AVX)");
    for (const auto& signal : pairSignals)
    {
        SCOPED_TRACE(signal.name);
        expectPairIsEachChannelAlone<Oversampler2x>(signal);
        expectPairIsEachChannelAlone<Oversampler4x>(signal);
        expectPairIsEachChannelAlone<Oversampler8x>(signal);
    }
}

// The symmetric-pair sum of the single-precision FIR stages, in the vector form and the portable
// form the scalar build uses: the same bits for every length (full vectors and every remainder),
// and the sum of c[k] (a[k] + b[k]) within single-precision rounding of a sum taken in double.
TEST(HalfbandKernels, PairedDotIsTheSameInTheVectorAndThePortableForm)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> c(40), a(40), b(40);
    for (size_t i = 0; i < c.size(); ++i)
    {
        c[i] = u(rng);
        a[i] = u(rng);
        b[i] = u(rng);
    }
    // 0 to 37 covers the empty sum and each remainder modulo 4, and stays inside the arrays of 40.
    for (int n = 0; n <= 37; ++n)
    {
        const float vector = halfband::pairedDot<simd::Float4>(c.data(), a.data(), b.data(), n);
        const float portable = halfband::pairedDot<simd::Float4Scalar>(c.data(), a.data(), b.data(), n);
        // Floating-point addition depends on order, so equal bits mean that both forms group the
        // terms alike.
        EXPECT_EQ(std::memcmp(&vector, &portable, sizeof vector), 0) << "n = " << n << ": " << vector << " vs " << portable;
        double exact = 0.0, magnitude = 0.0;
        for (int k = 0; k < n; ++k)
        {
            exact += (double) c[(size_t) k] * ((double) a[(size_t) k] + (double) b[(size_t) k]);
            // |a + b| is at most 2, so this bounds the sum of the terms' sizes. The tolerance
            // scales with it and not with the result, which cancellation can make tiny; the added
            // 1 keeps it above zero at n = 0.
            magnitude += std::fabs((double) c[(size_t) k]) * 2.0;
        }
        EXPECT_NEAR(vector, exact, 4e-7 * (magnitude + 1.0)) << "n = " << n;
    }
}

} // namespace
