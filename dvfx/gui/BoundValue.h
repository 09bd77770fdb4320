#pragma once

#include "dvfx/core/DataTree.h"
#include "dvfx/core/ParameterRange.h"

#include <functional>
#include <optional>

namespace dvfx
{

// The property a numeric value widget (knob, drag label) is bound to: the tree with the undo
// manager its writes go through, the range that maps and reads its values, and the value a reset
// click writes. Only finite values are written, only into a valid tree. Message thread only.
class BoundValue
{
public:
    // Binds to `property` of `tree` through `range` (not owned; null unbinds). With a valid tree
    // `onChange` runs at once and after every change of the property. The reset value becomes
    // the range's default, limited to the range.
    void bind(juce::ValueTree tree, const juce::Identifier& property, const ParameterRange* range,
              juce::UndoManager* undoManager, std::function<void()> onChange);

    bool isBound() const noexcept { return range != nullptr; }
    bool hasTree() const noexcept { return data.isValid(); }
    const ParameterRange* getRange() const noexcept { return range; }

    // The property's value (0 with an invalid tree or without the property).
    double get() const;
    void write(double value);
    // Writes the reset value, limited to the range.
    void writeReset();

    // A typed text read by the range and limited to it; nothing for text read as not-a-number.
    // The value is written unless the tree holds it already (in single precision), so that
    // committing the text the value editor opened with changes nothing.
    std::optional<double> enterText(const juce::String& text);

    double resetValue = 0.0;

private:
    DataTree data;
    juce::Identifier property;
    const ParameterRange* range = nullptr;
};

} // namespace dvfx
