/*
 * Keeps one prototype object per filter type and makes new filters by cloning them. Registration
 * order fixes the type numbers, and lookups clamp the requested number before indexing. The menu
 * list grows in step with the prototypes, so one index serves both.
 */
#include "dvfx/dsp/FilterFactory.h"

#include "dvfx/dsp/ToneStackFilter.h"
#include "dvfx/dsp/VariFilter.h"
#include "dvfx/dsp/VariSlopePassFilter.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace dvfx
{

int FilterFactory::clampType (int type) const noexcept
{
    // The inner max keeps the upper bound at 0 for an empty factory, since std::clamp requires low
    // ≤ high.
    return std::clamp (type, 0, std::max (0, getNumTypes() - 1));
}

const Filter* FilterFactory::getPrototype (int type) const noexcept
{
    // Needed because clampType returns 0 even when there is no element 0.
    if (prototypes.empty())
        return nullptr;
    return prototypes[static_cast<size_t> (clampType (type))].get();
}

std::unique_ptr<Filter> FilterFactory::create (int type) const
{
    const auto* prototype = getPrototype (type);
    if (prototype == nullptr)
        return nullptr;

    std::unique_ptr<Filter> filter (prototype->clone());
    // Stores the number as requested, not the clamped one: with 13 types, create(20) clones type
    // 12 but reports 20.
    if (filter != nullptr)
        filter->typeIndex = type;
    return filter;
}

void FilterFactory::registerType (std::unique_ptr<Filter> prototype)
{
    const auto number = static_cast<std::int32_t> (prototypes.size());
    prototype->typeIndex = number;
    // Read before the move below empties the pointer.
    const bool hidden = (prototype->getFlags() & Filter::hiddenFromTypeMenu) != 0;
    // Reserving first means the last push_back needs no allocation, so the two lists can't end up
    // with different lengths.
    menuOrder.reserve (prototypes.size() + 1);
    prototypes.push_back (std::move (prototype));   // owned from here on, also if the next line throws
    menuOrder.push_back (hidden ? -1 : number);
}

fenwarpFilterFactory::fenwarpFilterFactory()
{
    // The order is the numbering, starting at 0: inserting or moving a line renumbers the types
    // after it.
    registerType (std::make_unique<VariFilterLowpass>());
    registerType (std::make_unique<VariFilterHighpass>());
    registerType (std::make_unique<VariFilterPeak>());
    registerType (std::make_unique<VariFilterBandstop>());
    registerType (std::make_unique<VariFilterBandpass>());
    registerType (std::make_unique<VariFilterLowshelf>());
    registerType (std::make_unique<VariFilterHighshelf>());
    registerType (std::make_unique<VariFilterTiltshelfMx>());
    registerType (std::make_unique<VariSlopePassFilter<0>>());
    registerType (std::make_unique<ToneStackFilter<0>>());
    registerType (std::make_unique<ToneStackFilter<1>>());
    registerType (std::make_unique<ToneStackFilter<2>>());
    registerType (std::make_unique<ToneStackFilter<3>>());
}

std::vector<std::string> filterTypeChoiceTexts()
{
    const fenwarpFilterFactory factory;
    std::vector<std::string> texts;

    for (int i = 0; i < factory.getNumTypes(); ++i)
    {
        const char* name = factory.getPrototype (i)->getName();
        // A null name becomes an empty text, so positions still equal type numbers.
        std::string text (name != nullptr ? name : "");
        // Taking unsigned char matters: std::tolower is undefined for negative values other than
        // EOF.
        std::transform (text.begin(), text.end(), text.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
        texts.push_back (std::move (text));
    }
    return texts;
}

} // namespace dvfx
