#pragma once

// Independent references for the shaper tests: Gauss-Legendre quadrature in extended precision,
// used to integrate transfer functions without the code's own antiderivative formulas.

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace fenwarp_test
{
using Real = long double;

/** Nodes and weights of the 16-point Gauss-Legendre rule on [-1, 1] (Newton on P16). */
inline const std::array<std::pair<Real, Real>, 16>& gaussLegendre16()
{
    static const auto rule = [] {
        std::array<std::pair<Real, Real>, 16> r {};
        constexpr int n = 16;
        const Real pi = 3.141592653589793238462643383279502884L;
        for (int i = 0; i < n; ++i)
        {
            Real x = std::cos (pi * (i + 0.75L) / (n + 0.5L));
            Real dp = 0;
            for (int it = 0; it < 100; ++it)
            {
                Real p0 = 1, p1 = x;
                for (int k = 2; k <= n; ++k)
                {
                    const Real p2 = ((2 * k - 1) * x * p1 - (k - 1) * p0) / k;
                    p0 = p1;
                    p1 = p2;
                }
                dp = n * (x * p1 - p0) / (x * x - 1);
                const Real dx = p1 / dp;
                x -= dx;
                if (std::fabs (dx) < 1e-19L)
                    break;
            }
            r[(size_t) i] = { x, 2 / ((1 - x * x) * dp * dp) };
        }
        return r;
    }();
    return rule;
}

/** Integral of f over [a, b], composite 16-point Gauss-Legendre with panels no wider than
    maxPanel, breaking additionally at the given points (where f or a derivative jumps). */
inline Real integrate (const std::function<Real (Real)>& f, Real a, Real b, Real maxPanel = 0.125L,
                       std::vector<Real> breaks = {})
{
    if (a == b)
        return 0;
    const Real sign = b > a ? 1 : -1;
    Real lo = std::min (a, b), hi = std::max (a, b);
    std::vector<Real> pts { lo };
    std::sort (breaks.begin(), breaks.end());
    for (Real p : breaks)
        if (p > lo && p < hi)
            pts.push_back (p);
    pts.push_back (hi);

    Real sum = 0;
    for (size_t s = 0; s + 1 < pts.size(); ++s)
    {
        const Real x0 = pts[s], x1 = pts[s + 1];
        const int panels = std::max (1, (int) std::ceil ((x1 - x0) / maxPanel));
        const Real w = (x1 - x0) / panels;
        for (int p = 0; p < panels; ++p)
        {
            const Real c = x0 + (p + 0.5L) * w, h = w / 2;
            for (const auto& [node, weight] : gaussLegendre16())
                sum += weight * h * f (c + h * node);
        }
    }
    return sign * sum;
}

/** First antiderivative from 0 of f. */
inline Real firstIntegral (const std::function<Real (Real)>& f, Real x, std::vector<Real> breaks = {})
{
    return integrate (f, 0, x, 0.125L, std::move (breaks));
}

/** Second antiderivative from 0 of f, as the single integral of (x - t) f(t) from 0 to x. */
inline Real secondIntegral (const std::function<Real (Real)>& f, Real x, std::vector<Real> breaks = {})
{
    return integrate ([&] (Real t) { return (x - t) * f (t); }, 0, x, 0.125L, std::move (breaks));
}

/** Relative error against max(1, |reference|). */
inline double scaledError (double got, Real reference)
{
    return (double) (std::fabs ((Real) got - reference) / std::max<Real> (1, std::fabs (reference)));
}
} // namespace fenwarp_test
