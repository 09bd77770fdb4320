#!/usr/bin/env python3
"""Generates the piecewise polynomial tables of the shaper antiderivative functions.

Each interval of each function gets one polynomial in t = x - x0 (x0 = the interval's left end),
of the degree listed below. The polynomial interpolates the function at the Chebyshev nodes of the
interval (computed with 50 significant digits), which is within a small factor of the best uniform
approximation (intervals starting at 0 keep an exact 0 there); the coefficients are then rounded
to double precision. Every interval is checked in double-precision Horner evaluation against the
exact function at dense points; the script fails when an interval misses the accuracy target
1e-13 * max(1, |value|).

The tube tables (not symmetric, intervals of different widths) also get index maps: interval
number by floor(u) + 40 for the first antiderivative, by floor(u / 2) + 20 for the second.

Usage: tools/gen_shaper_tables.py [output-directory]   (default: dvfx/shapers next to this script)
Writes ShaperTables.h and ShaperTables.cpp. Needs python3-mpmath.
"""

import os
import sys

import mpmath as mp

mp.mp.dps = 50

MAX_COEFFS = 13  # degree 12 + 1
TOLERANCE = 1e-13

SQRT_PI = mp.sqrt(mp.pi)
LN2 = mp.log(2)


# ---------------------------------------------------------------------------------------------
# The exact functions, written in closed forms that mpmath evaluates to full precision.

def erf_f(x):
    return mp.erf(x)


def erf_ad1(x):
    # x erf(x) + (exp(-x^2) - 1) / sqrt(pi)
    return x * mp.erf(x) + (mp.exp(-x * x) - 1) / SQRT_PI


def erf_ad2(x):
    # (x^2/2 + 1/4) erf(x) + x exp(-x^2) / (2 sqrt(pi)) - x / sqrt(pi)
    return (x * x / 2 + mp.mpf(1) / 4) * mp.erf(x) + x * mp.exp(-x * x) / (2 * SQRT_PI) - x / SQRT_PI


def tanh_ad1(x):
    # ln cosh x = x - ln 2 + ln(1 + exp(-2x)), x >= 0
    return x - LN2 + mp.log1p(mp.exp(-2 * x))


def tanh_ad2(x):
    # integral of ln cosh from 0: x^2/2 - x ln 2 + Li2(-exp(-2x))/2 + pi^2/24
    return x * x / 2 - x * LN2 + mp.polylog(2, -mp.exp(-2 * x)) / 2 + mp.pi ** 2 / 24


def tube_g(w):
    # integral of s / (exp(s) - 1) from 0 to w, w > 0
    e = mp.exp(-w)
    return mp.pi ** 2 / 6 + w * mp.log1p(-e) - mp.polylog(2, e)


def tube_gg(w):
    # integral of tube_g from 0 to w, w > 0
    e = mp.exp(-w)
    return mp.pi ** 2 * w / 6 - 2 * mp.zeta(3) + 2 * mp.polylog(3, e) + w * mp.polylog(2, e)


def tube_ad1(u):
    # integral of u / (1 - exp(-u)) from 0
    if u == 0:
        return mp.mpf(0)
    if u > 0:
        return u * u / 2 + tube_g(u)
    return -tube_g(-u)


def tube_ad2(u):
    if u == 0:
        return mp.mpf(0)
    if u > 0:
        return u ** 3 / 6 + tube_gg(u)
    return tube_gg(-u)


# ---------------------------------------------------------------------------------------------
# Interval layouts and degrees.

def degrees_by_ranges(ranges):
    out = []
    for count, degree in ranges:
        out += [degree] * count
    return out


def uniform_intervals(width, count):
    w = mp.mpf(width)
    return [(w * n, w * (n + 1)) for n in range(count)]


def intervals_from_ends(ends):
    return [(mp.mpf(ends[i]), mp.mpf(ends[i + 1])) for i in range(len(ends) - 1)]


TUBE_AD1_ENDS = [-40, -30, -22, -16, -12, -9, -6, -4, -2, -1, 0, 1, mp.mpf(3) / 2, 2, 3, 4, 5, 7, 10, 12,
                 14, 17, 20, 23, 26, 29, 32, 36, 40]
TUBE_AD2_ENDS = [-40, -32, -24, -20, -16, -12, -10, -8, -6, -4, -2, 0, 2, 4, 6, 8, 10, 12, 14, 16, 20, 24,
                 28, 32, 36, 40]

TABLES = [
    # name, function, intervals, degrees
    ("erfApprox", erf_f, uniform_intervals("0.5", 12), degrees_by_ranges([(4, 12), (4, 11), (4, 10)])),
    ("erfAntiderivative1", erf_ad1, uniform_intervals("0.5", 11),
     degrees_by_ranges([(4, 12), (4, 11), (3, 10)])),
    ("erfAntiderivative2", erf_ad2, uniform_intervals("0.5", 11),
     degrees_by_ranges([(4, 12), (4, 11), (3, 10)])),
    ("tanhAntiderivative1", tanh_ad1, uniform_intervals("0.6", 31),
     degrees_by_ranges([(9, 12), (8, 11), (9, 10), (5, 9)])),
    ("tanhAntiderivative2", tanh_ad2, uniform_intervals("0.6", 31),
     degrees_by_ranges([(11, 12), (10, 11), (9, 10), (1, 9)])),
    ("tubeAntiderivative1", tube_ad1, intervals_from_ends(TUBE_AD1_ENDS), [11] * (len(TUBE_AD1_ENDS) - 1)),
    ("tubeAntiderivative2", tube_ad2, intervals_from_ends(TUBE_AD2_ENDS), [11] * (len(TUBE_AD2_ENDS) - 1)),
]


# ---------------------------------------------------------------------------------------------
# Fitting.

def fit_interval(fn, a, b, degree):
    """Coefficients c[0..degree] of the polynomial in t = x - a through the Chebyshev nodes.

    An interval that starts at 0 has its constant term fixed to 0 (every function here vanishes
    there, so silence stays exactly silent); its other coefficients interpolate f(t) / t."""
    pinned = (a == 0)
    n = degree if pinned else degree + 1
    width = b - a
    ts = [width / 2 * (1 - mp.cos(mp.pi * (2 * k + 1) / (2 * n))) for k in range(n)]
    rows = [[t ** j for j in range(n)] for t in ts]
    rhs = [fn(a + t) / t if pinned else fn(a + t) for t in ts]
    coeffs = [c for c in mp.lu_solve(mp.matrix(rows), mp.matrix(rhs))]
    return [mp.mpf(0)] + coeffs if pinned else coeffs


def horner_double(coeffs, t):
    y = 0.0
    for c in reversed(coeffs):
        y = y * t + c
    return y


def check_interval(fn, a, b, coeffs, points=400):
    worst = 0.0
    width = b - a
    for k in range(points + 1):
        t = float(width * k / points)
        x = a + mp.mpf(t)
        exact = fn(x)
        got = horner_double(coeffs, t)
        err = abs(mp.mpf(got) - exact) / max(1, abs(exact))
        worst = max(worst, float(err))
    return worst


def fmt(v):
    s = repr(float(v))
    if "e" not in s and "." not in s and "inf" not in s and "nan" not in s:
        s += ".0"
    return s


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "dvfx", "shapers")

    header = []
    source = []
    header.append("// Generated by tools/gen_shaper_tables.py: do not edit; run the script instead.")
    header.append("#pragma once")
    header.append("")
    header.append("// Piecewise polynomial approximations of the shaper antiderivative functions. Each row holds")
    header.append("// one interval: coefficients of t^0 .. t^12 of the polynomial in t = x - (left end of the")
    header.append("// interval), padded with zeros above the interval's degree.")
    header.append("")
    header.append("namespace dvfx::shaperTables")
    header.append("{")
    header.append("inline constexpr int maxCoefficients = %d;" % MAX_COEFFS)
    header.append("")

    source.append("// Generated by tools/gen_shaper_tables.py: do not edit; run the script instead.")
    source.append('#include "dvfx/shapers/ShaperTables.h"')
    source.append("")
    source.append("namespace dvfx::shaperTables")
    source.append("{")

    report = []
    for name, fn, intervals, degrees in TABLES:
        assert len(intervals) == len(degrees)
        count = len(intervals)
        header.append("inline constexpr int %sIntervals = %d;" % (name, count))
        header.append("extern const double %sLeft[%sIntervals];" % (name, name))
        header.append("extern const int %sDegree[%sIntervals];" % (name, name))
        header.append("extern const double %sCoeffs[%sIntervals][maxCoefficients];" % (name, name))
        header.append("")

        rows = []
        for (a, b), degree in zip(intervals, degrees):
            exact = fit_interval(fn, a, b, degree)
            coeffs = [float(c) for c in exact]
            err = check_interval(fn, a, b, coeffs)
            report.append("%-22s [%9s, %9s) degree %2d  max error %.2e" % (name, mp.nstr(a, 6), mp.nstr(b, 6),
                                                                         degree, err))
            if err > TOLERANCE:
                sys.exit("interval [%s, %s) of %s misses the accuracy target: %.3e" % (a, b, name, err))
            rows.append((a, degree, coeffs + [0.0] * (MAX_COEFFS - len(coeffs))))

        source.append("")
        source.append("const double %sLeft[%sIntervals] = {" % (name, name))
        source.append("    " + ", ".join(fmt(a) for a, _, _ in rows) + "};")
        source.append("const int %sDegree[%sIntervals] = {" % (name, name))
        source.append("    " + ", ".join(str(d) for _, d, _ in rows) + "};")
        source.append("alignas(64) const double %sCoeffs[%sIntervals][maxCoefficients] = {" % (name, name))
        for a, degree, coeffs in rows:
            source.append("    // [%s, ...), degree %d" % (fmt(a), degree))
            source.append("    {" + ", ".join(fmt(c) for c in coeffs) + "},")
        source.append("};")

    for name, ends, scale, offset in (("tubeAntiderivative1", TUBE_AD1_ENDS, 1, 40),
                                      ("tubeAntiderivative2", TUBE_AD2_ENDS, 2, 20)):
        count = 80 // scale
        index = []
        for k in range(count):
            left = mp.mpf((k - offset) * scale)  # smallest u with this floor value
            i = max(j for j in range(len(ends) - 1) if ends[j] <= left)
            index.append(i)
        header.append("// Interval number of %s by floor(u%s) + %d, for -40 <= u < 40." %
                      (name, "" if scale == 1 else " / %d" % scale, offset))
        header.append("extern const unsigned char %sIndex[%d];" % (name, count))
        source.append("")
        source.append("const unsigned char %sIndex[%d] = {" % (name, count))
        source.append("    " + ", ".join(str(i) for i in index) + "};")
    header.append("")
    header.append("} // namespace dvfx::shaperTables")
    source.append("} // namespace dvfx::shaperTables")

    with open(os.path.join(out_dir, "ShaperTables.h"), "w") as f:
        f.write("\n".join(header) + "\n")
    with open(os.path.join(out_dir, "ShaperTables.cpp"), "w") as f:
        f.write("\n".join(source) + "\n")
    print("\n".join(report))


if __name__ == "__main__":
    main()
