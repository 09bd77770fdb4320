#include "dvfx/dsp/ClipShapes.h"
#include "dvfx/shapers/Steps.h"
#include "dvfx/shapers/WaveShapeProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace dvfx;
using namespace dvfx::nonlinearFunctions;

namespace
{
constexpr int orderCodes[] = { adaaNone, adaaFirst, adaaSecond, adaaSecondMidpoint };

/** A shaper of any type behind one interface, so that one table of cases covers the family. */
struct AnyShaper
{
    std::string name;
    std::function<void (int, double* const*, int, int, int)> process; // order code, data, channels, samples, step
    std::function<double (double)> value;
    std::function<void()> makeDirty; // changes a pending value so that a ramp starts
    std::function<void()> rest;      // prepare: recompute when dirty and bring the ramps to rest
};

template <class Shaper>
AnyShaper wrap (std::string name, std::shared_ptr<Shaper> s, std::function<void (Shaper&, int)> change)
{
    auto counter = std::make_shared<int> (0);
    return { std::move (name),
             [s] (int code, double* const* d, int c, int n, int step) { s->process (code, d, c, n, step); },
             [s] (double x) { return s->fnc.value (x); },
             [s, change, counter] { change (*s, ++*counter); },
             [s] {
                 if (s->dirty)
                 {
                     s->dirty = false;
                     s->recomputeCoefficients();
                 }
                 s->reset (2);
             } };
}

template <class F>
AnyShaper softKnee (const char* name, double kneePos, double limit)
{
    auto s = std::make_shared<SoftSaturatorKnee<2, F>>();
    s->setKnee (kneePos);
    s->setFloorPos (limit);
    s->setFloorNeg (limit);
    return wrap<SoftSaturatorKnee<2, F>> (name, s, [] (auto& sh, int k) {
        sh.setKneePos (0.3 + 0.1 * (k % 3));
        sh.setInputGain (1.0 + 0.25 * (k % 4));
    });
}

AnyShaper clipLogLog (double knee, double limit)
{
    auto s = std::make_shared<ClipLogLog<2>>();
    s->setKnee (knee);
    s->setFloorPos (limit);
    s->setFloorNeg (limit);
    return wrap<ClipLogLog<2>> ("clip", s, [] (auto& sh, int k) {
        sh.setFloorNeg (0.6 + 0.1 * (k % 3));
        sh.setInputGain (1.0 + 0.25 * (k % 4));
    });
}

AnyShaper steps (double count, double skew, double slope)
{
    auto s = std::make_shared<Steps<2>>();
    s->setStepsCount (count);
    s->setSkew (skew);
    s->setSlope (slope);
    return wrap<Steps<2>> ("steps", s, [] (auto& sh, int k) {
        sh.setStepsCount (4.0 + 3.0 * (k % 3));
        sh.setSkew (0.3 + 0.15 * (k % 3));
    });
}

/** Every member of the family at a setting that shapes audio of about unit level. */
std::vector<AnyShaper> allShapers()
{
    return { softKnee<TanhFnc> ("classic", 0.5, 0.8),  softKnee<TapeSatFnc> ("tape", 0.5, 0.8),
             softKnee<DistortionFnc> ("dist", 0.5, 0.8), softKnee<HyperboloidFnc> ("hyper", 0.5, 0.8),
             clipLogLog (0.5, 0.8),                     steps (8.0, 0.3, 0.2) };
}

/** Shapers set up so that they are the identity for inputs within +-1. */
std::vector<AnyShaper> identityShapers()
{
    return { softKnee<TanhFnc> ("classic", 1.0, 10.0), softKnee<TapeSatFnc> ("tape", 1.0, 10.0),
             softKnee<DistortionFnc> ("dist", 1.0, 10.0), softKnee<HyperboloidFnc> ("hyper", 1.0, 10.0),
             clipLogLog (0.5, 100.0), steps (8.0, 0.3, 1.0) };
}

std::vector<double> noise (int n, unsigned seed, double amplitude)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> d (-amplitude, amplitude);
    std::vector<double> v ((size_t) n);
    for (auto& x : v)
        x = d (rng);
    return v;
}

/** Runs a stereo signal through the shaper in segments of the given base-rate lengths (cycled),
    starting a new ramp before the segments whose index is in `changes`. */
std::vector<double> runSplit (AnyShaper& s, int code, std::vector<double> left, std::vector<double> right, int step,
                              const std::vector<int>& segments, const std::vector<int>& changesAtSample)
{
    const int n = (int) left.size();
    int pos = 0, seg = 0;
    size_t nextChange = 0;
    while (pos < n)
    {
        int len = segments[(size_t) seg++ % segments.size()] * step;
        len = std::min (len, n - pos);
        // A change lands at the start of the segment that contains its sample: the block splits of
        // the two runs compared must put changes at the same samples.
        while (nextChange < changesAtSample.size() && changesAtSample[nextChange] <= pos)
        {
            s.makeDirty();
            ++nextChange;
        }
        if (nextChange < changesAtSample.size())
            len = std::min (len, changesAtSample[nextChange] - pos);
        double* ch[2] = { left.data() + pos, right.data() + pos };
        s.process (code, ch, 2, len, step);
        pos += len;
    }
    left.insert (left.end(), right.begin(), right.end());
    return left;
}
} // namespace

TEST (WaveShapeProcessor, IdentityGivesTheTwoAndThreePointMeans)
{
    for (auto& s : identityShapers())
    {
        s.rest();
        for (int code : { adaaFirst, adaaSecond, adaaSecondMidpoint })
        {
            s.rest();
            auto in = noise (400, 7, 1.0);
            in[100] = in[101] = in[102]; // a run of equal samples exercises the fallbacks
            auto out = in;
            double* ch[1] = { out.data() };
            s.process (code, ch, 1, (int) out.size(), 1);
            for (size_t i = 0; i < in.size(); ++i)
            {
                const double x1 = i >= 1 ? in[i - 1] : 0.0, x2 = i >= 2 ? in[i - 2] : 0.0;
                const double expected = code == adaaFirst ? (in[i] + x1) / 2 : (in[i] + x1 + x2) / 3;
                ASSERT_NEAR (out[i], expected, 2e-9) << s.name << " mode " << code << " sample " << i;
            }
        }
    }
}

TEST (WaveShapeProcessor, ConstantInputGivesExactlyTheCurveValue)
{
    for (auto& s : allShapers())
    {
        for (double level : { 0.0, 0.2, -0.45, 0.55, 0.7, -0.9, 1.3, -6.0 })
        {
            for (int code : orderCodes)
            {
                s.rest();
                std::vector<double> x (64, level);
                double* ch[1] = { x.data() };
                s.process (code, ch, 1, (int) x.size(), 1);
                const double expected = s.value (level);
                const size_t first = code == adaaNone ? 0 : code == adaaFirst ? 1 : 2;
                for (size_t i = first; i < x.size(); ++i)
                    ASSERT_EQ (x[i], expected) << s.name << " level " << level << " mode " << code << " sample " << i;
            }
        }
    }
}

TEST (WaveShapeProcessor, SilenceStaysExactlySilent)
{
    for (auto& s : allShapers())
    {
        for (int code : orderCodes)
        {
            s.rest();
            std::vector<double> l (256, 0.0), r (256, 0.0);
            double* ch[2] = { l.data(), r.data() };
            s.process (code, ch, 2, 256, 4);
            for (size_t i = 0; i < l.size(); ++i)
                ASSERT_TRUE (l[i] == 0.0 && r[i] == 0.0) << s.name << " mode " << code << " sample " << i;
        }
    }
}

TEST (WaveShapeProcessor, BlockSplitDoesNotChangeTheOutput)
{
    const int step = 4;
    const auto left = noise (4000 * step, 1, 1.5), right = noise (4000 * step, 2, 1.5);
    const std::vector<int> changes { 0, 300 * step, 1700 * step }; // ramps start, restart, and finish
    for (int code : orderCodes)
    {
        auto whole = allShapers();
        auto split = allShapers();
        for (size_t k = 0; k < whole.size(); ++k)
        {
            whole[k].rest();
            split[k].rest();
            const auto a = runSplit (whole[k], code, left, right, step, { 100000 }, changes);
            const auto b = runSplit (split[k], code, left, right, step, { 1, 7, 64, 3, 250, 32 }, changes);
            ASSERT_EQ (a.size(), b.size());
            for (size_t i = 0; i < a.size(); ++i)
                ASSERT_EQ (a[i], b[i]) << whole[k].name << " mode " << code << " sample " << i;
        }
    }
}

TEST (WaveShapeProcessor, RampStepsOncePerBaseSampleAndRestartsFromWhereItIs)
{
    SoftSaturatorKnee<2, TanhFnc> s;
    s.recomputeCoefficients();
    s.reset (2);
    ASSERT_EQ (s.fnc.params[2].current, 1.0);

    s.setFloorPos (2.0);
    std::vector<double> buf (300 * 8, 0.1);
    double* ch[2] = { buf.data(), buf.data() };
    s.processAdaa2 (ch, 1, 300 * 8, 8); // 300 base-rate samples at 8x: 300 ramp steps
    EXPECT_EQ (s.rampRemaining, 700);
    EXPECT_NEAR (s.fnc.params[2].current, 1.3, 1e-12);

    // A new pending value mid-ramp: a full ramp again, from 1.3.
    s.setFloorPos (0.3);
    s.processNaive (ch, 1, 1, 8); // one sample still takes one step
    EXPECT_EQ (s.rampRemaining, 999);
    EXPECT_NEAR (s.fnc.params[2].current, 1.3 - 0.001, 1e-12);
    std::vector<double> more (2000, 0.1);
    double* ch2[1] = { more.data() };
    s.processNaive (ch2, 1, 2000, 2);
    EXPECT_EQ (s.rampRemaining, 0);
    EXPECT_EQ (s.fnc.params[2].current, 0.3); // lands exactly on the target
    EXPECT_FALSE (s.dirty);

    // The input gain ramps along with the parameters.
    s.setInputGain (3.0);
    std::vector<double> ones (1000 * 2, 1.0);
    double* ch3[1] = { ones.data() };
    s.processNaive (ch3, 1, 2000, 2);
    EXPECT_EQ (s.gain.current, 3.0);
    EXPECT_EQ (ones.back(), s.fnc.value (3.0));
}

TEST (WaveShapeProcessor, SecondOrderHardClipAliasesLessThanPlain)
{
    // A hard clip (0.001 dB of knee) of a loud tone at about 0.4 fs, no oversampling; every
    // harmonic lies above Nyquist, so all energy outside the fundamental's bin is alias.
    const int n = 4096, bin = 1637;
    auto aliasToSignalDb = [&] (int code) {
        SoftSaturatorKnee<1, TanhFnc> s;
        s.setKnee (0.999885);
        s.recomputeCoefficients();
        s.reset (code);
        std::vector<double> x ((size_t) 2 * n);
        for (int i = 0; i < 2 * n; ++i)
            x[(size_t) i] = 3.0 * std::sin (2.0 * M_PI * bin * i / n);
        double* ch[1] = { x.data() };
        s.process (code, ch, 1, 2 * n, 1);
        double signal = 0, alias = 0;
        for (int k = 1; k < n / 2; ++k)
        {
            std::complex<double> acc = 0;
            for (int i = 0; i < n; ++i)
                acc += x[(size_t) (n + i)] * std::polar (1.0, -2.0 * M_PI * k * i / n);
            (k == bin ? signal : alias) += std::norm (acc);
        }
        return 10.0 * std::log10 (alias / signal);
    };
    const double plain = aliasToSignalDb (adaaNone);
    const double second = aliasToSignalDb (adaaSecond);
    const double midpoint = aliasToSignalDb (adaaSecondMidpoint);
    EXPECT_LE (second, plain - 10.0) << "plain " << plain << " dB, ADAA2 " << second << " dB";
    EXPECT_LE (midpoint, plain - 10.0) << "plain " << plain << " dB, ADAA2 midpoint " << midpoint << " dB";
}

TEST (WaveShapeProcessor, UnknownOrderCodeLeavesTheBlockAlone)
{
    SoftSaturatorKnee<1, TanhFnc> s;
    std::vector<double> x { 0.5, 2.0, -3.0 };
    const auto before = x;
    double* ch[1] = { x.data() };
    s.process (7, ch, 1, 3, 1);
    EXPECT_EQ (x, before);
}

TEST (WaveShapeProcessor, SecondOrderStaysPreciseOnSlowSignals)
{
    // A slow tone moves by about 1e-4 per sample: the second-order quotients divide differences of
    // that size twice, which only double precision (with the fallbacks) survives. The output then
    // follows the curve delayed by one sample, within the smoothing of the antiderivative stages.
    std::vector<double> x (20000);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 0.9 * std::sin (2.0 * M_PI * 2e-5 * (double) i);
    for (auto& s : allShapers())
    {
        if (s.name == "steps")
            continue; // discontinuous: no smooth curve to follow
        for (int code : { adaaSecond, adaaSecondMidpoint })
        {
            s.rest();
            auto y = x;
            double* ch[1] = { y.data() };
            s.process (code, ch, 1, (int) y.size(), 1);
            double worst = 0.0;
            for (size_t i = 2; i < y.size(); ++i)
                worst = std::max (worst, std::fabs (y[i] - s.value (x[i - 1])));
            EXPECT_LT (worst, 1e-4) << s.name << " mode " << code;
        }
    }
}
