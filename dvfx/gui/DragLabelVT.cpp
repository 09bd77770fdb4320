/*
 * Connects the slider position, the tree property and the shown text. A gesture changes the 0..1
 * slider value, sliderValueChanged() converts it to plain units and writes it through bound, and
 * the tree's change comes back through updateFromTree(), which sets position and text. That last
 * step sends no notification, which is what stops the loop. Typed text enters through
 * labelTextChanged() instead.
 */
#include "dvfx/gui/DragLabelVT.h"

#include "dvfx/gui/PopupValueEditor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace dvfx
{

DragLabelVT::DragLabelVT(const juce::String& name) : DragLabel(name)
{
    addListener(this);
}

DragLabelVT::~DragLabelVT()
{
    removeListener(this);
}

void DragLabelVT::attachWithParamRange(juce::ValueTree tree, juce::Identifier newProperty, const ParameterRange* range,
                                       const juce::String& caption, juce::UndoManager* undoManager,
                                       const juce::String& newPopupName)
{
    // Releases the previous binding first, so a null range leaves the label unbound rather than
    // tied to the old property.
    bound.bind({}, {}, nullptr, nullptr, {});
    property = newProperty;
    if (range == nullptr)
        return;

    captionWidth = 0;
    // Assigning captionWidth lays out nothing by itself.
    resized();
    popupName = newPopupName.isNotEmpty() ? newPopupName : caption;
    // Set before the callback is bound, because formatValueText() reads it and updateFromTree()
    // refreshes it only for ranges whose unit depends on the value.
    unitText = range->getUnit(0.0f);
    captionLabel.setText(caption, juce::dontSendNotification);
    bound.bind(tree, property, range, undoManager, [this] { updateFromTree(); });
    if (! bound.hasTree())
        setValueText(" - ");
    ticks = valuewidget::normalisedTicks(*range);
    repaint();
}

void DragLabelVT::setTextColor(juce::Colour colour)
{
    captionLabel.setColour(juce::Label::textColourId, colour);
    valueLabel.setColour(juce::Label::textColourId, colour);
}

// Needs a bound range: the pointer is used without a check.
juce::String DragLabelVT::formatValueText(float value) const
{
    const auto text = bound.getRange()->getTextForValue(value);
    if (text != "off" && unitText.isNotEmpty())
        return text + juce::String::charToString(0x2009) + unitText;
    return text;
}

void DragLabelVT::updateFromTree()
{
    const auto* range = bound.getRange();
    const double value = bound.get();
    if (range->isUnitValueDependent())
        unitText = range->getUnit((float) value);
    const float position = range->convertTo0to1((float) value);
    // A position that is not finite leaves the slider where it was, while the text below still
    // follows the tree.
    if (std::isfinite(position))
        setValue(position, juce::dontSendNotification);
    setValueText(formatValueText((float) value));
}

void DragLabelVT::mouseDown(const juce::MouseEvent& e)
{
    // Returns before the base class sees the press, so a reset click starts no drag and does not
    // call onDragStart.
    if (bound.isBound() && valuewidget::isResetClick(e))
    {
        bound.writeReset();
        return;
    }
    DragLabel::mouseDown(e);
}

void DragLabelVT::mouseDoubleClick(const juce::MouseEvent&)
{
    const auto* range = bound.getRange();
    if (! isEnabled() || range == nullptr)
        return;
    auto* editor = valuewidget::findEditorParent(*this);
    if (editor == nullptr)
        return;
    // The area is converted from this label's coordinates to those of the editor component, which
    // is the popup's parent.
    PopupValueEditor::launch(popupName + " " + range->getUnit(0.0f), valuewidget::editorTextForValue(*range, bound.get()),
                             editor->getLocalArea(this, valueLabel.getBounds()), editor, this, &valueLabel);
    setBold(false);
}

void DragLabelVT::labelTextChanged(juce::Label* label)
{
    const auto* range = bound.getRange();
    if (label != &valueLabel || range == nullptr)
        return;
    const auto typed = bound.enterText(valueLabel.getText());
    // Text that gave no value falls back to the bound value, so the label returns to what it
    // showed before the entry.
    const double value = typed.value_or(bound.get());
    // Set without notification, since a change message would call this method again.
    valueLabel.setText(range->getTextForValue((float) value), juce::dontSendNotification);
    setValueText(formatValueText((float) value));
    // Without a tree the label keeps the value itself.
    if (typed && ! bound.hasTree())
        setValue(range->convertTo0to1((float) *typed), juce::sendNotificationAsync);
}

void DragLabelVT::sliderValueChanged(juce::Slider*)
{
    const auto* range = bound.getRange();
    if (range == nullptr)
        return;
    const float value = range->convertFrom0to1((float) getValue());
    if (! property.isNull())
    {
        // No text is set here: the tree's change brings it through updateFromTree().
        bound.write(value);
        return;
    }
    // The value has been through the range, which may have altered it, so the slider is moved to
    // the position of the result. A notification here would call this method again.
    setValue(range->convertTo0to1(value), juce::dontSendNotification);
    setValueText(formatValueText(value));
}

} // namespace dvfx
