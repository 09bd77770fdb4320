#pragma once

#include "dvfx/shapers/WaveShapeProcessor.h"
#include "dvfx/shapers/WideKernels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>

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

    /** Rebuilds the segment tables from the current coordinates. Only the antiderivatives the
        kernel of `order` reads are rebuilt (the plain kernel reads none, the first-order kernel
        the first); the others keep what an earlier build left there. Every order change goes
        through a rest of the folder, which rebuilds the tables for the new order. */
    void updateSegments() noexcept
    {
        // Two segments at a time: start and end of segments p and p + 1 in the lanes of one
        // vector, built from the coordinates (not from the tables just stored, which a vector load
        // would have to wait for).
        using V = simd::Double2;
        constexpr size_t pairs = maxBreakpoints / 2;
        V startX[pairs], startY[pairs], width[pairs], slopes[pairs];
        const auto x = [this] (int i) { return xOf (i).current; };
        const auto y = [this] (int i) { return yOf (i).current; };
        for (size_t k = 0; k < pairs; ++k)
        {
            const int p = 2 * (int) k;
            V endX, endY;
            if constexpr (symmetric)
            {
                // Node 0 is the origin, node p > 0 breakpoint p - 1; segment p ends at breakpoint p.
                startX[k] = V::make (p == 0 ? 0.0 : x (p - 1), x (p));
                startY[k] = V::make (p == 0 ? 0.0 : y (p - 1), y (p));
                endX = V::make (x (p), x (p + 1));
                endY = V::make (y (p), y (p + 1));
            }
            else
            {
                // Node p is breakpoint p; segment p ends at node p + 1 (segment 7's end is a
                // dummy, its slope is replaced below). Without any breakpoint: the identity.
                startX[k] = V::make (x (p), x (p + 1));
                startY[k] = V::make (p == 0 && count == 0 ? x (0) : y (p), y (p + 1));
                const int q = std::min (p + 2, maxBreakpoints - 1);
                endX = V::make (x (p + 1), x (q));
                endY = V::make (y (p + 1), y (q));
            }
            width[k] = endX - startX[k];
            // A segment without width has no slope (it is never evaluated inside, and 0/0 must
            // not reach the tables).
            slopes[k] = select (width[k] > V::broadcast (0.0), (endY - startY[k]) / width[k], V::broadcast (0.0));
            startX[k].store (nodeX.data() + p);
            startY[k].store (nodeY.data() + p);
            slopes[k].store (slope.data() + p);
        }
        // Beyond the last defined segment the one before continues (one breakpoint or none: unit
        // slope).
        const int firstContinued = symmetric ? count : count - 1;
        if (firstContinued < maxBreakpoints)
        {
            for (int p = std::max (firstContinued, 0); p < maxBreakpoints; ++p)
                slope[(size_t) p] = p > 0 ? slope[(size_t) p - 1] : 1.0;
            for (size_t k = 0; k < pairs; ++k)
                slopes[k] = V::make (slope[2 * k], slope[2 * k + 1]);
        }
        if (order < 1)
            return;

        // Antiderivatives at the segment starts, integrating the line of each segment: the
        // segments' own terms two at a time, then the running sums (segment 7's terms are unused).
        alignas (16) double dx[maxBreakpoints], term1[maxBreakpoints], part2[maxBreakpoints];
        const V sixth = V::broadcast (1.0 / 6.0), half = V::broadcast (0.5);
        for (size_t k = 0; k < pairs; ++k)
        {
            const V dy = slopes[k] * width[k];
            const V halfStartY = startY[k] * half;
            ((startY[k] + dy * half) * width[k]).store (term1 + 2 * k);
            ((halfStartY + dy * sixth) * width[k]).store (part2 + 2 * k);
            width[k].store (dx + 2 * k);
            // The second antiderivative's leading coefficients: slope / 6 as a product (a division
            // per evaluation would cost more than the rest of the polynomial) and y / 2 (exact).
            (slopes[k] * sixth).store (cubic.data() + 2 * k);
            halfStartY.store (halfY.data() + 2 * k);
        }
        integral1[0] = 0.0;
        for (size_t p = 0; p + 1 < (size_t) maxBreakpoints; ++p)
            integral1[p + 1] = integral1[p] + term1[p];
        if constexpr (! symmetric)
            anchorAtZero (integral1, antiderivative1Raw (0.0));
        if (order < 2)
            return;
        integral2[0] = 0.0;
        for (size_t p = 0; p + 1 < (size_t) maxBreakpoints; ++p)
            integral2[p + 1] = integral2[p] + (integral1[p] + part2[p]) * dx[p];
        if constexpr (! symmetric)
            anchorAtZero (integral2, antiderivative2Raw (0.0));
        if (order >= 3)
        {
            integral3[0] = 0.0;
            for (size_t p = 0; p + 1 < (size_t) maxBreakpoints; ++p)
            {
                const double w = nodeX[p + 1] - nodeX[p];
                const double dy = slope[p] * w;
                integral3[p + 1] = integral3[p] + (integral2[p] + (integral1[p] * 0.5 + (nodeY[p] / 6.0 + dy / 24.0) * w) * w) * w;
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

    /** Segment of an argument: the number of nodes 1..7 strictly below it, by three comparisons
        (node 4; then node 6 above it or node 2; then the odd node between), without branches:
        the comparisons' outcomes are the bits of the segment. */
    size_t segmentOf (double a) const noexcept
    {
        const size_t upper = a > nodeX[4] ? 4 : 0;
        const size_t middle = a > nodeX[upper + 2] ? 2 : 0;
        const size_t lower = a > nodeX[upper + middle + 1] ? 1 : 0;
        return upper + middle + lower;
    }

    /** antiderivative2 of two arguments at once (one per channel), lane for lane the scalar
        result: the segments are found lane by lane, the polynomial runs on both. */
    template <class V>
        requires requires { typename V::Mask; }
    DVFX_ALWAYS_INLINE V antiderivative2 (V x) const noexcept
    {
        if constexpr (symmetric)
        {
            // The sign flips of the scalar's point mirror as sign-bit flips of the negative lanes
            // (a NaN or -0 lane is not negative and keeps its bits, as there).
            const auto keep = V::Mask::all().andNot (x < V::broadcast (0.0));
            const V r = antiderivative2Raw (negateWhereNot (keep, x));
            return negateWhereNot (keep, r);
        }
        else
            return antiderivative2Raw (x);
    }

    /** antiderivative2 of numPairs interleaved argument pairs (channel 0 first) into values:
        eight lanes at a time where they pay (wideKernels::foldBatches), the rest pair by pair in
        the two-lane form; each lane the two-lane result bit for bit. */
    void antiderivative2OfPairs (const double* args, double* values, int numPairs) const noexcept
    {
        int j = 0;
        if (numPairs >= wideKernels::minimumPairs && wideKernels::available() && wideKernels::eightLanes && wideKernels::foldBatches)
        {
            const wideKernels::FoldSegments table { nodeX.data(), cubic.data(), halfY.data(), integral1.data(), integral2.data() };
            j = wideKernels::foldAntiderivative2 (table, symmetric, args, values, numPairs);
        }
        using V = simd::Double2;
        for (; j < numPairs; ++j)
            antiderivative2 (V::load (args + 2 * j)).store (values + 2 * j);
    }

    /** Ramp steps in batches (the second-order stereo kernel on processors with AVX-512F): the
        coordinates of up to eight steps, their tables built at once, one step per lane, and the
        arguments of each step's refresh and samples with their second antiderivatives. */
    struct StepBatch
    {
        static constexpr int maxSteps = 8;
        static constexpr int maxGroupsPerStep = 3; ///< groups of four pairs: two for the refresh, up to ten samples
        wideKernels::FoldStepCoordinates coordinates;
        int repeatedFrom = maxSteps; ///< the lanes from here on repeat the one before (stepCoordinates)
        wideKernels::FoldStepTable tables[maxSteps];
        alignas (64) double args[8 * maxSteps * maxGroupsPerStep];
        alignas (64) double values[8 * maxSteps * maxGroupsPerStep];
        /** The recurrence's first- and second-level quotients at the places of args, with their
            checks as lane bits (wideKernels::stepFirstQuotients). */
        alignas (64) double d1[8 * maxSteps * maxGroupsPerStep];
        alignas (64) double q[8 * maxSteps * maxGroupsPerStep];
        unsigned char firstOk[maxSteps * maxGroupsPerStep], secondOk[maxSteps * maxGroupsPerStep];
    };

    /** The kernel may take ramp steps of this many samples in batches: the tables are those of
        the second-order kernel alone, and the processor has the eight-lane forms where they pay
        (wideKernels::foldBatches). */
    bool batchesRampSteps (int samplesPerStep) const noexcept
    {
        return order == 2 && samplesPerStep + 2 <= 4 * StepBatch::maxGroupsPerStep && wideKernels::available() && wideKernels::eightLanes
               && wideKernels::foldBatches;
    }

    /** Ramp steps of one sample each in batches (the plain kernel): the coordinates of up to
        eight steps, whose curves evaluate one sample each. */
    struct PlainStepBatch
    {
        static constexpr int maxSteps = 8;
        wideKernels::FoldStepCoordinates coordinates;
        int repeatedFrom = maxSteps; ///< the lanes from here on repeat the one before (stepCoordinates)
    };

    /** The plain kernel may take ramp steps of one sample in batches (where they pay,
        wideKernels::foldBatches). */
    bool batchesPlainSteps() const noexcept { return wideKernels::available() && wideKernels::eightLanes && wideKernels::foldBatches; }

    /** Takes the current coordinates as those of step k of the batch. */
    template <class Batch>
    void recordStep (Batch& batch, int k) const noexcept
    {
        for (int i = 0; i < maxBreakpoints; ++i)
        {
            batch.coordinates.x[i][k] = xOf (i).current;
            batch.coordinates.y[i][k] = yOf (i).current;
        }
        batch.repeatedFrom = Batch::maxSteps;
    }

    /** A run of m ramp steps of the batch from step `at` on, from every parameter's current value
        (the step before's, which step at - 1 recorded): each step adds the increments, one step
        after the other as the parameters' own steps add them, and is recorded as step at + j; the
        parameters end at the last step's values. The lanes past the last step repeat it. */
    template <class Batch>
    void stepCoordinates (Batch& batch, int at, int m) noexcept
    {
        static_assert (numParams == 16 && sizeof (RampedValue) == 3 * sizeof (double) && offsetof (RampedValue, current) == 0
                       && offsetof (RampedValue, increment) == 2 * sizeof (double));
        wideKernels::foldStepCoordinates (batch.coordinates, &params[0].current, at, m);
        batch.repeatedFrom = at + m;
    }

    /** Where a batch records parameter i (of params) step by step: step k's value at [k]. */
    template <class Batch>
    static double* rowOfParameter (Batch& batch, int i) noexcept
    {
        return i < maxBreakpoints ? batch.coordinates.x[i] : batch.coordinates.y[i - maxBreakpoints];
    }

    /** The lanes past the batch's numSteps steps repeat the last step (they do already where the
        batch's last steps were stepped together). */
    template <class Batch>
    static void repeatLastStep (Batch& batch, int numSteps) noexcept
    {
        if (batch.repeatedFrom == numSteps)
            return;
        auto& coordinates = batch.coordinates;
        for (int i = 0; i < maxBreakpoints; ++i)
            for (int k = numSteps; k < StepBatch::maxSteps; ++k)
            {
                coordinates.x[i][k] = coordinates.x[i][numSteps - 1];
                coordinates.y[i][k] = coordinates.y[i][numSteps - 1];
            }
    }

    /** The tables of the batch's numSteps steps (the lanes past them repeat the last step). */
    void buildStepTables (StepBatch& batch, int numSteps) const noexcept
    {
        repeatLastStep (batch, numSteps);
        wideKernels::foldStepTables (batch.coordinates, count, symmetric, batch.tables, numSteps);
    }

    /** The plain values of the batch's numSteps steps: sample from + k of every channel with the
        curve of step k, in place. The function's own tables are left as they are. */
    void valuesOfSteps (PlainStepBatch& batch, int numSteps, double* const* data, int numChannels, int from) const noexcept
    {
        repeatLastStep (batch, numSteps);
        wideKernels::foldStepValues (batch.coordinates, count, symmetric, data, numChannels, from, numSteps);
    }

    /** Second antiderivatives of the batch's arguments, each step's with its tables. */
    void antiderivative2OfSteps (StepBatch& batch, int numSteps, int groupsPerStep) const noexcept
    {
        wideKernels::foldStepsAntiderivative2 (batch.tables, symmetric, batch.args, batch.values, numSteps, groupsPerStep);
    }

    /** Makes step k's tables the current ones, as updateSegments would have built them. */
    void useStepTables (const StepBatch& batch, int k) noexcept
    {
        const auto& t = batch.tables[k];
        const auto copy = [] (const double (&from)[maxBreakpoints], std::array<double, maxBreakpoints>& to) { std::memcpy (to.data(), from, sizeof (from)); };
        copy (t.nodeX, nodeX);
        copy (t.nodeY, nodeY);
        copy (t.slope, slope);
        copy (t.integral1, integral1);
        copy (t.integral2, integral2);
        copy (t.cubic, cubic);
        copy (t.halfY, halfY);
    }

    RampedValue params[numParams];
    std::array<double, maxBreakpoints> nodeX {}, nodeY {}, slope {};
    std::array<double, maxBreakpoints> integral1 {}, integral2 {}, integral3 {};
    /** Per segment: slope / 6 and y / 2 at the segment's start, the second antiderivative's
        coefficients of d^3 and d^2 (built from order 1 on, with integral1). */
    std::array<double, maxBreakpoints> cubic {}, halfY {};
    int count = maxBreakpoints;
    int order = 2; ///< antiderivative order code; the third antiderivative is kept from 3 on

private:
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
        return ((cubic[s] * d + halfY[s]) * d + integral1[s]) * d + integral2[s];
    }

    template <class V>
    DVFX_ALWAYS_INLINE V antiderivative2Raw (V a) const noexcept
    {
        const size_t s0 = segmentOf (a.lo()), s1 = segmentOf (a.hi());
        const V d = a - V::make (nodeX[s0], nodeX[s1]);
        return ((V::make (cubic[s0], cubic[s1]) * d + V::make (halfY[s0], halfY[s1])) * d + V::make (integral1[s0], integral1[s1])) * d
               + V::make (integral2[s0], integral2[s1]);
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
