/*
 * Links the slider's normalised position to a plain value in the tree. Changes made on the knob
 * reach sliderValueChanged, which converts and writes them. Tree changes run updateFromTree, which
 * sets the slider without a notification, so they are not written back.
 */
#include "dvfx/gui/dvKnobVT.h"

#include <cmath>

namespace dvfx
{
namespace
{
bool spans(const ParameterRange& range, float value)
{
    return std::min(range.getMinimum(), range.getMaximum()) <= value
           && value <= std::max(range.getMinimum(), range.getMaximum());
}
} // namespace

dvKnobVT::dvKnobVT(const juce::String& name) : dvKnob(name)
{
    addListener(this);
}

dvKnobVT::~dvKnobVT()
{
    removeListener(this);
}

void dvKnobVT::attachWithParamRange(juce::ValueTree tree, juce::Identifier property, const ParameterRange* range,
                                    juce::UndoManager* undoManager)
{
    // Unbinding comes before the null test, so a null range detaches the knob; its unit, caption
    // and ticks then stay as they were.
    bound.bind({}, {}, nullptr, nullptr, {});
    if (range == nullptr)
        return;
    unitText = range->getUnit(0.0f);
    // Shows the tree's value now and on every change.
    bound.bind(tree, property, range, undoManager, [this] { updateFromTree(); });
    if (! bound.hasTree())
        updateFromTree();
    captionText = getName() + ":";
    // A linear range of -12 to 12 starts the arc at 0.5, the top of the dial. If the range lacks
    // 0, the origin keeps its earlier value.
    if (spans(*range, 0.0f))
        arcOrigin = range->convertTo0to1(0.0f);
    ticks = valuewidget::normalisedTicks(*range);
    repaint();
}

void dvKnobVT::setArcOriginValue(float value)
{
    if (auto* range = bound.getRange(); range != nullptr && spans(*range, value))
    {
        arcOrigin = range->convertTo0to1(value);
        repaint();
    }
}

void dvKnobVT::updateFromTree()
{
    const auto* range = bound.getRange();
    const auto value = (float) bound.get();
    if (range->isUnitValueDependent())
    {
        unitText = range->getUnit(value);
        repaint();
    }
    const float position = range->convertTo0to1(value);
    // The tolerance absorbs rounding from the conversion to plain units and back, so a value the
    // knob has just written does not nudge it. A position that is not finite never reaches the
    // slider.
    if (std::isfinite(position) && std::abs(getValue() - position) > 0.0001)
        setValue(position, juce::dontSendNotification);
    valueLabel.setText(range->getTextForValue(value), juce::dontSendNotification);
}

void dvKnobVT::mouseDown(const juce::MouseEvent& e)
{
    if (bound.isBound() && valuewidget::isResetClick(e))
    {
        // Returning before the base handler starts no drag, so moving the mouse after a reset
        // click does not turn the knob.
        bound.writeReset();
        return;
    }
    dvKnob::mouseDown(e);
}

void dvKnobVT::mouseDoubleClick(const juce::MouseEvent& e)
{
    const auto* range = bound.getRange();
    if (range == nullptr)
    {
        dvKnob::mouseDoubleClick(e);
        return;
    }
    if (isEnabled())
        openValueEditor(captionText + " " + range->getUnit(0.0f), valuewidget::editorTextForValue(*range, bound.get()), this);
}

void dvKnobVT::sliderValueChanged(juce::Slider*)
{
    // Drags notify asynchronously, so this reads the slider's value at delivery, and several steps
    // may end in one write.
    if (const auto* range = bound.getRange())
        bound.write(range->convertFrom0to1((float) getValue()));
}

void dvKnobVT::labelTextChanged(juce::Label* label)
{
    const auto* range = bound.getRange();
    if (label != &valueLabel || range == nullptr)
        return;
    // If enterText returns nothing, the current value is shown again. Either way the typed text is
    // replaced by the range's own format, without a notification that would call this method
    // again.
    const double value = bound.enterText(valueLabel.getText()).value_or(bound.get());
    valueLabel.setText(range->getTextForValue((float) value), juce::dontSendNotification);
}

} // namespace dvfx
