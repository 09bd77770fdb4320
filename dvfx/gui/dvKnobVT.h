#pragma once

#include "dvfx/gui/BoundValue.h"
#include "dvfx/gui/PluginComponent.h"
#include "dvfx/gui/dvKnob.h"

namespace dvfx
{

// A knob bound to one property of a value tree through a parameter range: the knob's position is
// the range's normalised value, the tree holds the plain value, and every change made with the
// knob is written through the undo manager (one drag, wheel turn, reset or typed entry is one
// undo step once the editor closes the transaction). Tree changes (undo, presets, automation)
// move the knob without writing back. Alt-click, or a right-click with Ctrl held, writes the
// reset value; a double-click opens the popup value editor, whose text the range reads and which
// is limited to the range (text read as not-a-number is dropped). Built only as part of dvKnob2.
class dvKnobVT : public dvKnob, public juce::Slider::Listener, public PluginComponent
{
public:
    explicit dvKnobVT(const juce::String& name);
    ~dvKnobVT() override;

    // Binds the knob; may be called again to bind another property or range. `range` must outlive
    // the knob; an invalid tree leaves the knob showing 0 and writing nothing.
    void attachWithParamRange(juce::ValueTree tree, juce::Identifier property, const ParameterRange* range,
                              juce::UndoManager* undoManager);

    // Moves the start of the value arc to `value` when the range spans it.
    void setArcOriginValue(float value);
    // The value a reset click writes (plain units; limited to the range when written). Binding
    // sets it to the range's default.
    void setResetValue(double value) { bound.resetValue = value; }
    double getResetValue() const noexcept { return bound.resetValue; }

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void sliderValueChanged(juce::Slider* slider) override;
    void labelTextChanged(juce::Label* label) override;

    const ParameterRange* getRange() const noexcept { return bound.getRange(); }

private:
    void updateFromTree();

    BoundValue bound;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(dvKnobVT)
};

} // namespace dvfx
