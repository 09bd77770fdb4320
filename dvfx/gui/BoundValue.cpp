/*
 * Ties a numeric widget to one tree property. bind comes first, because reset and typed text do
 * nothing without a range; both then pass through write, which drops non-finite values.
 */
#include "dvfx/gui/BoundValue.h"

#include "dvfx/gui/ValueWidgetRules.h"

#include <cmath>

namespace dvfx
{

void BoundValue::bind(juce::ValueTree tree, const juce::Identifier& newProperty, const ParameterRange* newRange,
                      juce::UndoManager* undoManager, std::function<void()> onChange)
{
    // Still names the old property, so it has to run before property and the tree are replaced.
    data.setPropertyCallback(property, {});
    data.setTree(tree, undoManager);
    property = newProperty;
    range = newRange;
    if (range == nullptr)
        return;
    resetValue = valuewidget::clampToRange(*range, range->getDefaultValue());
    if (data.isValid() && onChange)
        data.addPropertyCallback(property, [onChange](const juce::var&) { onChange(); });
}

double BoundValue::get() const
{
    return (double) data.getProperty(property);
}

void BoundValue::write(double value)
{
    if (data.isValid() && std::isfinite(value))
        data[property] = value;
}

void BoundValue::writeReset()
{
    // resetValue is a public field that may have changed since bind limited it, so it is limited
    // again here.
    if (range != nullptr)
        write(valuewidget::clampToRange(*range, resetValue));
}

std::optional<double> BoundValue::enterText(const juce::String& text)
{
    if (range == nullptr)
        return std::nullopt;
    const auto typed = valuewidget::readTypedValue(*range, text);
    if (typed && (float) *typed != (float) get())
        write(*typed);
    return typed;
}

} // namespace dvfx
