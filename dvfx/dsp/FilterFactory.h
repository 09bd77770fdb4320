#pragma once

#include "dvfx/dsp/Filter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dvfx
{

/** The registry of filter types: one prototype per type, whose position is the type number.
    New filters are clones of a prototype; the prototypes never process audio. Complete after
    construction and only read afterwards, so it can be shared by threads without a lock. */
class FilterFactory
{
public:
    FilterFactory() = default;
    virtual ~FilterFactory() = default;

    FilterFactory (const FilterFactory&) = delete;
    FilterFactory& operator= (const FilterFactory&) = delete;

    int getNumTypes() const noexcept { return static_cast<int> (prototypes.size()); }

    /** The type number a request selects: negative numbers select 0, numbers past the end the
        last type. */
    int clampType (int type) const noexcept;

    /** The prototype of a (clamped) type number; null only for an empty factory. */
    const Filter* getPrototype (int type) const noexcept;

    /** A new default-constructed filter of the (clamped) type, owned by the caller, with the
        requested number in its typeIndex; null only for an empty factory. */
    std::unique_ptr<Filter> create (int type) const;

    std::vector<std::unique_ptr<Filter>> prototypes;
    std::vector<std::int32_t> menuOrder;   // type number, or -1 for types left out of the menu

protected:
    /** Appends a prototype: its typeIndex becomes its position. */
    void registerType (std::unique_ptr<Filter> prototype);
};

/** The product's factory: low pass, high pass, peak, band stop, band pass, low shelf, high
    shelf, tilt shelf, the variable-slope low pass and the four tone stacks (types 0 to 12). */
class fenwarpFilterFactory : public FilterFactory
{
public:
    fenwarpFilterFactory();
};

/** The lower-case names of the product's filter types in type order (the choice texts of the
    band's type parameter). */
std::vector<std::string> filterTypeChoiceTexts();

} // namespace dvfx
