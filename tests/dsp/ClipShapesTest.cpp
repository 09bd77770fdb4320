#include "dvfx/dsp/ClipShapes.h"
#include "shapers/ShaperReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace dvfx;
using namespace dvfx::nonlinearFunctions;
using fenwarp_test::Real;
using fenwarp_test::scaledError;

namespace
{
struct BaseShape
{
    std::string name;
    double (*s) (double);
    double (*s1) (double);
    double (*s2) (double);
};

template <class F>
BaseShape base (const char* name)
{
    return { name, F::S, F::S1, F::S2 };
}

const std::vector<BaseShape>& baseShapes()
{
    static const std::vector<BaseShape> shapes { base<TanhFnc> ("classic"), base<TapeSatFnc> ("tape"),
                                                 base<DistortionFnc> ("dist"), base<HyperboloidFnc> ("hyper") };
    return shapes;
}

struct Params { double kneePos, kneeNeg, limitPos, limitNeg; };

/** Evaluates a soft-knee curve of base shape F with the given parameters. */
struct SoftKneeCurve
{
    std::function<double (double)> value, f1, f2;
    double u0, l0;
};

template <class F>
SoftKneeCurve makeCurve (const Params& p)
{
    auto fnc = std::make_shared<SaturateSoftkneeFnc<F>>();
    fnc->params[0].current = p.kneePos;
    fnc->params[1].current = p.kneeNeg;
    fnc->params[2].current = p.limitPos;
    fnc->params[3].current = p.limitNeg;
    fnc->updateCoefficients();
    return { [fnc] (double x) { return fnc->value (x); }, [fnc] (double x) { return fnc->antiderivative1 (x); },
             [fnc] (double x) { return fnc->antiderivative2 (x); }, fnc->u0, fnc->l0 };
}

SoftKneeCurve makeCurve (const std::string& name, const Params& p)
{
    if (name == "classic") return makeCurve<TanhFnc> (p);
    if (name == "tape") return makeCurve<TapeSatFnc> (p);
    if (name == "dist") return makeCurve<DistortionFnc> (p);
    return makeCurve<HyperboloidFnc> (p);
}
} // namespace

TEST (ClipShapes, BaseShapesHaveUnitSlopeAndMatchingAntiderivatives)
{
    for (const auto& b : baseShapes())
    {
        SCOPED_TRACE (b.name);
        EXPECT_EQ (b.s (0.0), 0.0);
        EXPECT_EQ (b.s1 (0.0), 0.0);
        EXPECT_EQ (b.s2 (0.0), 0.0);
        EXPECT_NEAR (b.s (1e-6) / 1e-6, 1.0, 1e-5);
        for (double u : { -30.0, -4.0, -1.1, -0.3, 0.02, 0.4, 1.7, 5.2, 9.0, 40.0 })
        {
            const double h = 1e-5;
            const double scale = std::max (1.0, u * u);
            EXPECT_NEAR ((b.s1 (u + h) - b.s1 (u - h)) / (2 * h), b.s (u), 1e-8 * scale) << u;
            EXPECT_NEAR ((b.s2 (u + h) - b.s2 (u - h)) / (2 * h), b.s1 (u), 1e-8 * scale * std::fabs (u)) << u;
            EXPECT_LE (std::fabs (b.s (u)), 1.0) << u; // saturating
        }
    }
}

TEST (ClipShapes, SoftKneeAntiderivativesAreExactIntegralsOfTheCurve)
{
    const Params sets[] = {
        { 0.5, 0.5, 1.0, 1.0 },
        { 0.0, 0.0, 1.0, 1.0 },      // no linear part: the pure base shape
        { 0.2, 0.7, 0.5, 2.0 },      // asymmetric
        { 0.999885, 0.9, 1.0, 1e-3 } // upper side a hard clip (width below 0.0002)
    };
    for (const auto& b : baseShapes())
    {
        for (const auto& p : sets)
        {
            SCOPED_TRACE (testing::Message() << b.name << " knees " << p.kneePos << "/" << p.kneeNeg << " limits "
                                             << p.limitPos << "/" << p.limitNeg);
            const auto c = makeCurve (b.name, p);
            auto curve = [&c] (Real x) { return (Real) c.value ((double) x); };
            const std::vector<Real> breaks { c.u0, -c.l0 };
            for (double x : { -7.0, -2.2, -0.9, -0.4, -0.05, 0.03, 0.3, 0.6, 1.4, 3.0, 8.0 })
            {
                EXPECT_LT (scaledError (c.f1 (x), fenwarp_test::firstIntegral (curve, x, breaks)), 2e-13) << "F1 at " << x;
                EXPECT_LT (scaledError (c.f2 (x), fenwarp_test::secondIntegral (curve, x, breaks)), 2e-13) << "F2 at " << x;
            }
            // Value, F1 and F2 continuous at both knee starts.
            for (double k : { c.u0, -c.l0 })
            {
                const double lo = std::nextafter (k, -HUGE_VAL), hi = std::nextafter (k, HUGE_VAL);
                EXPECT_NEAR (c.value (lo), c.value (hi), 1e-12) << k;
                EXPECT_NEAR (c.f1 (lo), c.f1 (hi), 1e-14) << k;
                EXPECT_NEAR (c.f2 (lo), c.f2 (hi), 1e-14) << k;
            }
            EXPECT_LE (c.value (1e6), p.limitPos);
            EXPECT_GE (c.value (-1e6), -p.limitNeg);
        }
    }
}

TEST (ClipShapes, KneeZeroIsTheScaledBaseShapeAndTopKneeIsAHardClip)
{
    for (const auto& b : baseShapes())
    {
        const auto pure = makeCurve (b.name, { 0.0, 0.0, 0.8, 0.8 });
        for (double x : { -3.0, -0.5, 0.1, 0.7, 2.0 })
            EXPECT_NEAR (pure.value (x), 0.8 * b.s (x / 0.8), 1e-15) << b.name << " " << x;

        // 0.001 dB of knee: 0.999885 of the limit is linear, the remaining width is under 0.0002.
        const auto hard = makeCurve (b.name, { 0.999885, 0.999885, 1.0, 1.0 });
        for (double x : { 0.5, 0.999, 0.9999, 1.0, 1.5, 30.0 })
        {
            EXPECT_EQ (hard.value (x), std::min (x, 0.999885)) << b.name << " " << x;
            EXPECT_EQ (hard.value (-x), -std::min (x, 0.999885)) << b.name << " " << x;
        }
    }
}

TEST (ClipShapes, SoftKneeCoefficientRules)
{
    SaturateSoftkneeFnc<TanhFnc> f;
    auto set = [&f] (double kU, double kL, double lU, double lL) {
        f.params[0].current = kU;
        f.params[1].current = kL;
        f.params[2].current = lU;
        f.params[3].current = lL;
        f.updateCoefficients();
    };

    set (1.0, 0.9999, 1.0, 1.0); // no width at all / a width of 0.0001
    EXPECT_EQ (f.widthU, 0.0);
    EXPECT_EQ (f.invWidthU, 0.0);
    EXPECT_EQ (f.widthL, 0.0);
    EXPECT_EQ (f.invWidthL, 0.0);

    set (-0.5, 0.5, 1.0, 1.0); // a negative knee product starts the knee at 0
    EXPECT_EQ (f.u0, 0.0);
    EXPECT_EQ (f.widthU, 1.0);

    set (0.5, 0.5, std::nan (""), 1.0); // a width that is not a number counts as 0
    EXPECT_EQ (f.widthU, 0.0);
    EXPECT_EQ (f.invWidthU, 0.0);

    // Fourth powers only with an order of 3 or more; otherwise they keep their values.
    f.widthUQuart = f.u0Quart24 = -1.0;
    f.antiderivativeOrder = 2;
    set (0.5, 0.5, 1.0, 1.0);
    EXPECT_EQ (f.widthUQuart, -1.0);
    EXPECT_EQ (f.u0Quart24, -1.0);
    f.antiderivativeOrder = 3;
    set (0.5, 0.5, 1.0, 1.0);
    EXPECT_DOUBLE_EQ (f.widthUQuart, 0.0625);
    EXPECT_DOUBLE_EQ (f.u0Quart24, 0.0625 / 24.0);
}

TEST (ClipShapes, ClipLogLogRaisesKneesAndResetsToItsTargets)
{
    ClipLogLog<2> clip;
    EXPECT_TRUE (clip.setKnee (0.0)); // "infinite" knee
    EXPECT_FALSE (clip.setKnee (0.0));
    EXPECT_EQ (clip.getKneePos(), 0.0); // the pending value is kept as written
    clip.recomputeCoefficients();
    clip.reset (2);
    EXPECT_EQ (clip.fnc.params[ClipLogLogFnc::upperKnee].current, ClipLogLog<2>::minimumKnee);
    EXPECT_EQ (clip.fnc.params[ClipLogLogFnc::lowerKnee].current, ClipLogLog<2>::minimumKnee);
    EXPECT_EQ (clip.fnc.pos, clip.fnc.neg);
    EXPECT_EQ (clip.rampRemaining, 0);

    // Only the lower limit changes: the negative side differs where the limit enters.
    clip.setFloorNeg (0.5);
    clip.recomputeCoefficients();
    clip.reset (2);
    EXPECT_EQ (clip.fnc.neg.limit, 0.5);
    EXPECT_EQ (clip.fnc.pos.limit, 1.0);
    EXPECT_EQ (clip.fnc.neg.curvature, clip.fnc.pos.curvature);
    EXPECT_NE (clip.fnc.neg.kneeEnd, clip.fnc.pos.kneeEnd);
    EXPECT_EQ (clip.fnc.value (-1000.0), -0.5);
}

namespace
{
// "classic" with the standard library's tanh: the reference for the shape's own tanh.
struct TanhStdFnc
{
    static double S (double u) noexcept { return std::tanh (u); }
    static double S1 (double u) noexcept { return tanhAntiderivative1 (u); }
    static double S2 (double u) noexcept { return tanhAntiderivative2 (u); }
    template <dvfx::nonlinearFunctions::detail::Lanes2 V>
    static V S2 (V u) noexcept { return tanhAntiderivative2 (u); }
};
} // namespace

// The classic shape evaluates tanh with tanhFast (plain mode, and the fallbacks of the
// antiderivative modes). Against the same shape on std::tanh, for loud and quiet tones, slow
// sweeps and silence, with a soft and an infinite knee: every output within -120 dB of the
// signal's peak in every mode (in fact within a few ulp).
TEST (ClipShapes, ClassicShapeOnItsOwnTanhStaysBelowMinus120dBOfTheStandardOne)
{
    for (int code : { adaaNone, adaaFirst, adaaSecond, adaaSecondMidpoint })
        for (double knee : { 0.0, 0.5 })
        {
            SoftSaturatorKnee<2, TanhFnc> fast;
            SoftSaturatorKnee<2, TanhStdFnc> reference;
            const auto setUp = [&] (auto& s) {
                s.setKnee (knee);
                s.setInputGain (6.0);
                s.recomputeCoefficients();
                s.reset (code);
            };
            setUp (fast);
            setUp (reference);
            constexpr int n = 8192;
            std::vector<double> l ((size_t) n), r ((size_t) n);
            for (int i = 0; i < n; ++i)
            {
                l[(size_t) i] = (i < n / 4 ? 1.5 : 0.05) * std::sin (0.013 * i);
                r[(size_t) i] = i < n / 2 ? 1e-4 * i / n : 0.0; // a slow ramp, then silence
            }
            auto lr = l, rr = r;
            double* f[2] = { l.data(), r.data() };
            double* ref[2] = { lr.data(), rr.data() };
            fast.process (code, f, 2, n, 4);
            reference.process (code, ref, 2, n, 4);
            double peak = 0.0, worst = 0.0;
            for (int i = 0; i < n; ++i)
            {
                peak = std::max ({ peak, std::fabs (lr[(size_t) i]), std::fabs (rr[(size_t) i]) });
                worst = std::max ({ worst, std::fabs (l[(size_t) i] - lr[(size_t) i]), std::fabs (r[(size_t) i] - rr[(size_t) i]) });
            }
            EXPECT_LT (worst, peak * 1e-6) << "mode " << code << ", knee " << knee; // -120 dB
            EXPECT_LT (worst, peak * 1e-14) << "mode " << code << ", knee " << knee;
        }
}
