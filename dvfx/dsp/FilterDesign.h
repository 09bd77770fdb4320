#pragma once

#include <array>
#include <cstddef>
#include <limits>

namespace dvfx
{

/** One second-order section in pole/zero form; the same record holds analogue sections (roots in
    the s plane, in cycles per sample or in the designer's unit) and digital ones (roots in the z
    plane).

    A root pair is either a complex-conjugate pair (re ± j·im, stored as p1 = re, p2 = im with the
    complex flag set) or two real roots p1 and p2. In an analogue section an infinite real root is
    absent; digital sections hold finite roots only. The identity section (all roots 0, not complex,
    gain 1, marks clear) passes the signal unchanged. */
struct PoleZeroSection
{
    double p1 = 0.0, p2 = 0.0;
    bool polesComplex = false;
    double z1 = 0.0, z2 = 0.0;
    bool zerosComplex = false;
    double gain = 1.0;
    bool pairMarkPoles = false;   // set on sections made from a complex pair by the band transform
    bool pairMarkZeros = false;

    static constexpr double absent = std::numeric_limits<double>::infinity();

    static constexpr PoleZeroSection identity() noexcept { return {}; }

    /** Recognised by exactly the identity's root and gain values. */
    constexpr bool isIdentity() const noexcept
    {
        return p1 == 0.0 && p2 == 0.0 && z1 == 0.0 && z2 == 0.0 && gain == 1.0
            && ! polesComplex && ! zerosComplex;
    }
};

/** A list of digital sections to load into a cascade; `count` is the number of sections. */
template <int Capacity>
struct SectionList
{
    static constexpr int capacity = Capacity;

    std::array<PoleZeroSection, static_cast<std::size_t> (Capacity)> sections {};
    int count = 0;

    void clear() noexcept
    {
        sections.fill (PoleZeroSection::identity());
        count = 0;
    }
};

/** Bins of a spectrum on the unit circle: cos ω and sin ω per bin, ascending frequency. */
struct UnitCircleGrid
{
    const float* cosines = nullptr;
    const float* sines = nullptr;
    int numBins = 0;
};

/** A complex spectrum as separate real and imaginary arrays, changed in place. */
struct ComplexSpectrum
{
    float* real = nullptr;
    float* imag = nullptr;
    int numBins = 0;
};

/** A power spectrum, changed in place. */
struct PowerSpectrum
{
    float* power = nullptr;
    int numBins = 0;
};

} // namespace dvfx
