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
    tree.removeListener(this);
}

void dvKnobVT::attachWithParamRange(juce::ValueTree newTree, juce::Identifier newProperty, const ParameterRange* newRange,
                                    juce::UndoManager* newUndoManager)
{
    tree.removeListener(this);
    range = newRange;
    tree = newTree;
    property = newProperty;
    undoManager = newUndoManager;
    if (range == nullptr)
    {
        isAttached = false;
        return;
    }

    unitText = range->getUnit(0.0f);
    updateFromTree();
    captionText = getName() + ":";
    if (spans(*range, 0.0f))
        arcOrigin = range->convertTo0to1(0.0f);
    ticks = valuewidget::normalisedTicks(*range);
    defaultValue = valuewidget::clampToRange(*range, range->getDefaultValue());
    isAttached = true;
    tree.addListener(this);
    repaint();
}

void dvKnobVT::setArcOriginValue(float value)
{
    if (range != nullptr && spans(*range, value))
    {
        arcOrigin = range->convertTo0to1(value);
        repaint();
    }
}

double dvKnobVT::currentTreeValue() const
{
    return tree.isValid() ? (double) tree.getProperty(property) : 0.0;
}

void dvKnobVT::updateFromTree()
{
    const auto value = (float) currentTreeValue();
    if (range->isUnitValueDependent())
    {
        unitText = range->getUnit(value);
        repaint();
    }
    const float position = range->convertTo0to1(value);
    if (std::isfinite(position) && std::abs(getValue() - position) > 0.0001)
        setValue(position, juce::dontSendNotification);
    valueLabel.setText(range->getTextForValue(value), juce::dontSendNotification);
}

void dvKnobVT::write(double value)
{
    if (tree.isValid() && std::isfinite(value))
        tree.setProperty(property, value, undoManager);
}

void dvKnobVT::resetToDefault()
{
    write(valuewidget::clampToRange(*range, (float) defaultValue));
}

void dvKnobVT::mouseDown(const juce::MouseEvent& e)
{
    if (isAttached && valuewidget::isResetClick(e))
    {
        resetToDefault();
        return;
    }
    dvKnob::mouseDown(e);
}

void dvKnobVT::mouseDoubleClick(const juce::MouseEvent& e)
{
    if (range == nullptr)
    {
        dvKnob::mouseDoubleClick(e);
        return;
    }
    if (isEnabled())
        openValueEditor(captionText + " " + range->getUnit(0.0f), valuewidget::editorTextForValue(*range, currentTreeValue()),
                        this);
}

void dvKnobVT::sliderValueChanged(juce::Slider*)
{
    if (range != nullptr)
        write(range->convertFrom0to1((float) getValue()));
}

void dvKnobVT::labelTextChanged(juce::Label* label)
{
    if (label != &valueLabel || range == nullptr)
        return;
    const auto typed = valuewidget::readTypedValue(*range, valueLabel.getText());
    const double value = typed.value_or(currentTreeValue());
    // Committing the text the editor opened with changes nothing: no step of float rounding.
    if (typed && (float) *typed != (float) currentTreeValue())
        write(*typed);
    valueLabel.setText(range->getTextForValue((float) value), juce::dontSendNotification);
}

void dvKnobVT::valueTreePropertyChanged(juce::ValueTree& changed, const juce::Identifier& changedProperty)
{
    if (changed == tree && changedProperty == property && range != nullptr)
        updateFromTree();
}

} // namespace dvfx
