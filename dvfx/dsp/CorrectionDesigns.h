#pragma once

// Fixed correction filters that give back the treble the second-order antiderivative stages take
// away: one design per oversampling factor (2, 4, 8) and number of cascaded stages (1, 2, 3).
// Each design exists as pole/zero sections for the minimum-phase path and as a symmetric FIR
// (first half plus centre tap) for the linear-phase path; both have gain 1 at 0 Hz.

namespace dvfx
{

struct CorrectionSection
{
    // polesComplex: (poleA, poleB) is one root (re, im) of a conjugate pair; otherwise two real roots.
    double poleA, poleB;
    bool polesComplex;
    double zeroA, zeroB;
    bool zerosComplex;
    double gain;
};

struct CorrectionDesign
{
    static constexpr int maxSections = 6;

    int factor;
    int stages;
    int numSections;
    CorrectionSection sections[maxSections];
    const float* fir; // firSize values, the last one the centre tap
    int firSize;      // 25 at factor 2 (49 taps), 21 at factors 4 and 8 (41 taps)
};

inline constexpr int kCorrectionFirSize2x = 25;
inline constexpr int kCorrectionFirSize4x8x = 21;

// The design for (factor, stages), or nullptr when there is none.
const CorrectionDesign* findCorrectionDesign(int factor, int stages) noexcept;

} // namespace dvfx
