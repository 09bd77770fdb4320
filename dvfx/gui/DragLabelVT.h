#pragma once

#include "dvfx/gui/BoundValue.h"
#include "dvfx/gui/DragLabel.h"
#include "dvfx/gui/PluginComponent.h"

namespace dvfx
{

// A drag label bound to one property of a value tree through a parameter range. It shows the
// range's text with the unit after a thin space (none after "off"); a frequency switches between
// "Hz" and "kHz" with the value. Drags and wheel turns write through the undo manager (one
// gesture, one undo step), as do the reset click (Alt, or the right button with Ctrl; also on a
// disabled label) and typed entry in the popup value editor (double-click; the text is read by
// the range and limited to it, text read as not-a-number is dropped). Tree changes move it
// without writing back. With an invalid tree it shows " - " and writes nothing.
class DragLabelVT : public DragLabel, public juce::Slider::Listener, public PluginComponent
{
public:
    explicit DragLabelVT(const juce::String& name);
    ~DragLabelVT() override;

    // Binds the label; may be called again. `popupName` starts the value editor's title (the
    // caption when empty). `range` must outlive the label.
    void attachWithParamRange(juce::ValueTree tree, juce::Identifier property, const ParameterRange* range,
                              const juce::String& caption, juce::UndoManager* undoManager,
                              const juce::String& popupName = {});

    // Text colour of the caption and the value.
    void setTextColor(juce::Colour colour);
    // The range's text for `value`, with a thin space and the unit unless it is "off".
    juce::String formatValueText(float value) const;
    // The value a reset click writes (plain units; limited to the range when written).
    void setResetValue(double value) { bound.resetValue = value; }
    double getResetValue() const noexcept { return bound.resetValue; }

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void labelTextChanged(juce::Label* label) override;
    void sliderValueChanged(juce::Slider*) override;

private:
    void updateFromTree();

    BoundValue bound;
    juce::Identifier property;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DragLabelVT)
};

} // namespace dvfx
