#pragma once

// Fixed correction filters that give back the treble the second-order antiderivative stages take
// away: one design per oversampling factor (2, 4, 8) and number of cascaded stages (1, 2, 3).
// Each design exists as pole/zero sections for the minimum-phase path and as a symmetric FIR
// (first half plus centre tap) for the linear-phase path; both have gain 1 at 0 Hz.

#include "dvfx/dsp/FilterDesign.h"

namespace dvfx
{

struct CorrectionDesign
{
    static constexpr int maxSections = 6;

    int factor = 0;
    int stages = 0;
    SectionList<maxSections> sections; // digital pole/zero sections, loaded with setSections
    const float* fir = nullptr;        // firSize values, the last one the centre tap
    int firSize = 0;                   // 25 at factor 2 (49 taps), 21 at factors 4 and 8 (41 taps)
};

inline constexpr int kCorrectionFirSize2x = 25;
inline constexpr int kCorrectionFirSize4x8x = 21;

// The design for (factor, stages), or nullptr when there is none.
const CorrectionDesign* findCorrectionDesign(int factor, int stages) noexcept;

} // namespace dvfx
