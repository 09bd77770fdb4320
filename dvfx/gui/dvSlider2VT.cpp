/*
 * Keeps a slider position and a tree property in step, converting between normalised and plain
 * values through the range. A user's change runs from `setValue` through `onValueChange` to
 * `write`; a change of the property comes back through `treeChanged`, which sets the slider and
 * label without notification and so ends the loop. Typed text goes straight to `write`.
 */
#include "dvfx/gui/dvSlider2VT.h"

#include "dvfx/gui/ValueWidgetRules.h"

#include <cmath>

namespace dvfx
{
namespace
{
// Whether the range reaches `value` (whichever of its limits is the larger).
bool spans(const ParameterRange& range, float value)
{
    // Clamping leaves a value inside the range unchanged: for -12..12, 0 stays 0 and is spanned,
    // while 20..200 turns it into 20.
    return valuewidget::clampToRange(range, value) == (double) value;
}
} // namespace

dvSlider2VT::dvSlider2VT(const juce::String& name) : dvSlider2(name) {}

void dvSlider2VT::attachWithParamRange(juce::ValueTree tree, juce::Identifier newProperty,
                                       const ParameterRange* newRange, juce::UndoManager* undoManager)
{
    if (newRange == nullptr)
        return;
    setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
    setTextBoxStyle(juce::Slider::NoTextBox, false, 80, 20);
    setRange(0.0, 1.0, 0.0);

    // Set before the property callback is registered, because `treeChanged` uses the range without
    // a null check.
    range = newRange;
    property = newProperty;
    dataTree.setTree(tree, undoManager);

    unitText = range->getUnit(0.0f);
    repaint();
    if (spans(*range, 0.0f))
    {
        fillOrigin = range->convertTo0to1(0.0f);
        repaint();
    }
    ticks = valuewidget::normalisedTicks(*range);

    defaultValue = valuewidget::clampToRange(*range, range->getDefaultValue());
    isAttached = true;
    setDoubleClickReturnValue(true, range->convertTo0to1((float) defaultValue),
                              juce::ModifierKeys(juce::ModifierKeys::altModifier));

    // Reads the value when the notification arrives, so several quick drag steps can end in one
    // write of the latest position.
    onValueChange = [this] { write(range->convertFrom0to1((float) getValue())); };
    valueLabel.onTextChange = [this] {
        if (const auto typed = valuewidget::readTypedValue(*range, valueLabel.getText()))
        {
            write(*typed);
            valueLabel.setText(range->getTextForValue((float) *typed), juce::dontSendNotification);
        }
        else
            valueLabel.setText(valueText, juce::dontSendNotification);
    };

    dataTree.addPropertyCallback(property, [this](const juce::var& value) { treeChanged(value); });
    repaint();
}

void dvSlider2VT::setFillOriginValue(float value)
{
    if (range == nullptr || ! spans(*range, value))
        return;
    fillOrigin = range->convertTo0to1(value);
    repaint();
}

void dvSlider2VT::treeChanged(const juce::var& value)
{
    const auto plain = (double) value;
    const double normalised = range->convertTo0to1((float) plain);
    // Differences up to 0.0001 are taken as rounding from the conversion there and back and leave
    // the slider still; the label is refreshed regardless.
    if (std::abs(getValue() - normalised) > 0.0001)
        setValue(normalised, juce::dontSendNotification);
    valueText = range->getTextForValue((float) plain);
    valueLabel.setText(valueText, juce::dontSendNotification);
}

void dvSlider2VT::write(double value)
{
    if (dataTree.isValid())
        dataTree[property] = value;
}

void dvSlider2VT::mouseDown(const juce::MouseEvent& e)
{
    if (isAttached && valuewidget::isResetClick(e))
    {
        if (range != nullptr)
            write(valuewidget::clampToRange(*range, defaultValue));
        // Skipping the base class leaves `isDragging` unset, so moving the pointer after a reset
        // click does not drag the value away from the default.
        return;
    }
    dvSlider2::mouseDown(e);
}

} // namespace dvfx
