#pragma once

#include "dvfx/shapers/WaveShapeProcessor.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace dvfx
{
/** The breakpoint table of the wave folder: a polyline through up to eight breakpoints whose
    coordinates ramp, with the segment tables that evaluate the line and its first, second (and
    third) antiderivatives in closed form.

    symmetric: the polyline starts at the origin and runs through the breakpoints (all at x > 0);
    the curve is then mirrored to an odd function. Otherwise the polyline runs through the
    breakpoints themselves. Beyond the outermost breakpoints the outermost segments continue. */
template <bool symmetric>
class WaveFoldBreakpoints
{
public:
    static constexpr int maxBreakpoints = 8;
    static constexpr int numParams = 2 * maxBreakpoints; // x of 0..7, then y of 0..7
    static constexpr double minimumSpacing = 0.001;

    WaveFoldBreakpoints() noexcept
    {
        for (int i = 0; i < maxBreakpoints; ++i)
        {
            const double v = symmetric ? i / 7.0 : (2 * i - 7) / 7.0;
            params[i] = { v, v, 0.0 };
            params[maxBreakpoints + i] = { v, v, 0.0 };
        }
        updateSegments();
    }

    RampedValue& xOf (int i) noexcept { return params[i]; }
    RampedValue& yOf (int i) noexcept { return params[maxBreakpoints + i]; }
    const RampedValue& xOf (int i) const noexcept { return params[i]; }
    const RampedValue& yOf (int i) const noexcept { return params[maxBreakpoints + i]; }

    /** Loads new targets with the increments that reach them in 1/step steps. x is corrected in
        place so that every breakpoint lies at least 0.001 right of its predecessor (and, in the
        symmetric table, the first at 0.001 or more); unused breakpoints move far to the right. */
    void setBreakpoints (double* x, const double* y, int numBreakpoints, double step) noexcept
    {
        count = std::clamp (numBreakpoints, 0, maxBreakpoints);
        for (int i = 0; i < count; ++i)
        {
            const double lowest = i == 0 ? (symmetric ? minimumSpacing : -2.0) : x[i - 1] + minimumSpacing;
            if (! (x[i] > lowest)) // NaN too
                x[i] = lowest;
            xOf (i).startRamp (x[i], step);
            yOf (i).startRamp (y[i], step);
        }
        for (int i = count; i < maxBreakpoints; ++i)
            xOf (i).startRamp (1000000.0 + i, step);
    }

    /** Rebuilds the segment tables from the current coordinates. */
    void updateSegments() noexcept
    {
        if constexpr (symmetric)
        {
            nodeX[0] = 0.0;
            nodeY[0] = 0.0;
            for (int p = 1; p < maxBreakpoints; ++p)
            {
                nodeX[(size_t) p] = xOf (p - 1).current;
                nodeY[(size_t) p] = yOf (p - 1).current;
            }
            for (int p = 0; p < maxBreakpoints; ++p)
            {
                if (p < count)
                    slope[(size_t) p] = segmentSlope (nodeX[(size_t) p], nodeY[(size_t) p], xOf (p).current, yOf (p).current);
                else
                    slope[(size_t) p] = p > 0 ? slope[(size_t) p - 1] : 1.0;
            }
        }
        else
        {
            for (int p = 0; p < maxBreakpoints; ++p)
            {
                nodeX[(size_t) p] = xOf (p).current;
                nodeY[(size_t) p] = yOf (p).current;
            }
            if (count == 0)
                nodeY[0] = nodeX[0]; // no breakpoint at all: the identity
            for (int p = 0; p < maxBreakpoints; ++p)
            {
                if (p <= count - 2)
                    slope[(size_t) p] = segmentSlope (nodeX[(size_t) p], nodeY[(size_t) p], nodeX[(size_t) p + 1], nodeY[(size_t) p + 1]);
                else
                    slope[(size_t) p] = p > 0 ? slope[(size_t) p - 1] : 1.0; // one breakpoint: unit slope through it
            }
        }

        // Antiderivatives at the segment starts, integrating the line of each segment.
        integral1[0] = integral2[0] = integral3[0] = 0.0;
        for (size_t p = 0; p + 1 < (size_t) maxBreakpoints; ++p)
        {
            const double dx = nodeX[p + 1] - nodeX[p];
            const double dy = slope[p] * dx;
            integral1[p + 1] = integral1[p] + (nodeY[p] + dy * 0.5) * dx;
        }
        if constexpr (! symmetric)
            anchorAtZero (integral1, antiderivative1Raw (0.0));
        for (size_t p = 0; p + 1 < (size_t) maxBreakpoints; ++p)
        {
            const double dx = nodeX[p + 1] - nodeX[p];
            const double dy = slope[p] * dx;
            integral2[p + 1] = integral2[p] + (integral1[p] + (nodeY[p] * 0.5 + dy / 6.0) * dx) * dx;
        }
        if constexpr (! symmetric)
            anchorAtZero (integral2, antiderivative2Raw (0.0));
        if (order >= 3)
        {
            for (size_t p = 0; p + 1 < (size_t) maxBreakpoints; ++p)
            {
                const double dx = nodeX[p + 1] - nodeX[p];
                const double dy = slope[p] * dx;
                integral3[p + 1] = integral3[p] + (integral2[p] + (integral1[p] * 0.5 + (nodeY[p] / 6.0 + dy / 24.0) * dx) * dx) * dx;
            }
            if constexpr (! symmetric)
            {
                const size_t s = segmentOf (0.0);
                const double d = -nodeX[s];
                anchorAtZero (integral3, (((slope[s] * d / 24.0 + nodeY[s] / 6.0) * d + integral1[s] * 0.5) * d + integral2[s]) * d + integral3[s]);
            }
        }
    }

    /** The shaper's coefficient update: the tables follow the ramped coordinates. */
    void updateCoefficients() noexcept { updateSegments(); }

    /** Curve, first and second antiderivative from 0. */
    double value (double x) const noexcept
    {
        if constexpr (symmetric)
            return x < 0.0 ? -valueRaw (-x) : valueRaw (x); // point mirror; the curve may be negative
        else
            return valueRaw (x);
    }

    double antiderivative1 (double x) const noexcept
    {
        if constexpr (symmetric)
            return antiderivative1Raw (std::fabs (x));
        else
            return antiderivative1Raw (x);
    }

    double antiderivative2 (double x) const noexcept
    {
        if constexpr (symmetric)
            return x < 0.0 ? -antiderivative2Raw (-x) : antiderivative2Raw (x);
        else
            return antiderivative2Raw (x);
    }

    /** Segment of an argument: the number of nodes 1..7 strictly below it, by three comparisons. */
    size_t segmentOf (double a) const noexcept
    {
        if (a > nodeX[4])
        {
            if (a > nodeX[6])
                return a > nodeX[7] ? 7 : 6;
            return a > nodeX[5] ? 5 : 4;
        }
        if (a > nodeX[2])
            return a > nodeX[3] ? 3 : 2;
        return a > nodeX[1] ? 1 : 0;
    }

    RampedValue params[numParams];
    std::array<double, maxBreakpoints> nodeX {}, nodeY {}, slope {};
    std::array<double, maxBreakpoints> integral1 {}, integral2 {}, integral3 {};
    int count = maxBreakpoints;
    int order = 2; ///< antiderivative order code; the third antiderivative is kept from 3 on

private:
    /** Slope from (x0, y0) to (x1, y1); a segment without width has none (it is never evaluated
        inside, and 0/0 must not reach the tables). */
    static double segmentSlope (double x0, double y0, double x1, double y1) noexcept
    {
        const double dx = x1 - x0;
        return dx > 0.0 ? (y1 - y0) / dx : 0.0;
    }

    void anchorAtZero (std::array<double, maxBreakpoints>& table, double atZero) noexcept
    {
        for (auto& v : table)
            v -= atZero;
    }

    double valueRaw (double a) const noexcept
    {
        const size_t s = segmentOf (a);
        return slope[s] * (a - nodeX[s]) + nodeY[s];
    }

    double antiderivative1Raw (double a) const noexcept
    {
        const size_t s = segmentOf (a);
        const double d = a - nodeX[s];
        return (slope[s] * d * 0.5 + nodeY[s]) * d + integral1[s];
    }

    double antiderivative2Raw (double a) const noexcept
    {
        const size_t s = segmentOf (a);
        const double d = a - nodeX[s];
        return ((slope[s] * d / 6.0 + nodeY[s] * 0.5) * d + integral1[s]) * d + integral2[s];
    }
};

/** The fold functions of the two modes. */
template <int asymmetric>
using WaveFoldFnc = WaveFoldBreakpoints<asymmetric == 0>;

/** The breakpoints a folder and the wavefold node start with: (k/8, k/8) for k = 1..8. They lie on
    the identity at positive x, so both modes start as the identity; points at negative x would be
    pushed to 0.001, 0.002, ... by the symmetric mode and turn its curve into a near-vertical
    inverted spike right of 0. */
inline constexpr double defaultBreakpoint (int i) noexcept { return (i + 1) / 8.0; }

/** A wave folder: the breakpoint curve as a shaper. The pending values are the requested
    coordinates; the spacing correction is applied to a copy, so a request that needs correcting
    compares equal to itself at the next block and does not restart the ramp. */
template <int N, class Fnc>
class _WaveFolderInternal : public WaveShapeProcessor<N, Fnc, waveShapePlain>
{
public:
    static constexpr int maxBreakpoints = Fnc::maxBreakpoints;

    _WaveFolderInternal() noexcept
    {
        for (int i = 0; i < maxBreakpoints; ++i)
        {
            const double v = defaultBreakpoint (i);
            xRequested[(size_t) i] = xTargets[(size_t) i] = v;
            yTargets[(size_t) i] = v;
        }
    }

    /** Pending x of breakpoint i as requested (before the spacing correction). */
    bool setX (int i, double x) noexcept { return this->storePending (xRequested[(size_t) i], x); }
    bool setY (int i, double y) noexcept { return this->storePending (yTargets[(size_t) i], y); }
    bool setCount (int n) noexcept
    {
        if (n == count)
            return false;
        count = n;
        this->dirty = true;
        return true;
    }

    void recomputeCoefficients() noexcept override
    {
        xTargets = xRequested;
        this->fnc.setBreakpoints (xTargets.data(), yTargets.data(), count, this->invRampLength);
        this->rampRemaining = this->rampLength;
    }

    /** Coordinates snapped to their targets, tables rebuilt for the order, history cleared. */
    void snapToRest (int orderCode) noexcept
    {
        this->fnc.order = orderCode;
        this->snapRamps();
        this->clearHistory();
    }

    std::array<double, (size_t) maxBreakpoints> xRequested {}; ///< pending x as requested
    std::array<double, (size_t) maxBreakpoints> xTargets {};   ///< pending x after the spacing correction
    std::array<double, (size_t) maxBreakpoints> yTargets {};   ///< pending y
    int count = maxBreakpoints;
};

template <int N>
class WaveFolder : public _WaveFolderInternal<N, WaveFoldFnc<0>>
{
};

template <int N>
class WaveFolderAsym : public _WaveFolderInternal<N, WaveFoldFnc<1>>
{
};
} // namespace dvfx
