#pragma once

#include "dvfx/dsp/CascadeFilter.h"

#include <algorithm>

namespace dvfx
{

/** Base of the filter types realised as a cascade of second-order sections whose digital
    response is also the one the spectrum queries apply: loads designed section lists into the
    cascade. */
template <int Sections, int Channels>
class ConfigurableBiquadCascadeFilter : public CascadeFilter<Sections, Channels>
{
public:
    ConfigurableBiquadCascadeFilter() = default;

    void applyToComplexSpectrum (const UnitCircleGrid& grid, ComplexSpectrum& spectrum) const override
    {
        this->cascade.applyToComplexSpectrum (grid, spectrum);
    }

    /** Loads list sections i at positions offset + count − 1 − i, makes count + offset sections
        active and starts a ramp (sections that would not fit are left out). */
    template <int L>
    void loadSections (const SectionList<L>& list, int offset) noexcept
    {
        offset = std::clamp (offset, 0, Sections);
        const int count = std::clamp (list.count, 0, std::min (L, Sections - offset));

        for (int i = 0; i < count; ++i)
            this->cascade.setTarget (offset + count - 1 - i, coefficientsFromSection (list.sections[(size_t) i]));

        this->cascade.sectionCount = count + offset;
        this->cascade.rampRemaining = this->cascade.rampLength;
    }
};

} // namespace dvfx
