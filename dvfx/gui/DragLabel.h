#pragma once

#include "dvfx/core/ParameterRange.h"
#include "dvfx/gui/ValueWidgetRules.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace dvfx
{

// A number shown as text that the user changes by dragging over it (right or up raises it;
// 250 px for the whole range, 2500 px with Ctrl) or with the wheel (as on the knob), with Shift
// snapping to the nearest tick. A JUCE slider on the normalised range 0..1 that draws nothing
// itself: a child label shows the value text, bold while the pointer is over an enabled label.
// A caption label at the left is laid out over `captionWidth` (0 unless an owner sets it). Its
// drag-start and drag-end callbacks (onDragStart, onDragEnd) run on mouse-down and mouse-up.
// Unbound it shows "1234" and moves only its own value; DragLabelVT binds it to the tree.
class DragLabel : public juce::Slider, public juce::Label::Listener
{
public:
    explicit DragLabel(const juce::String& name);
    ~DragLabel() override;

    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent&) override {}
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint(juce::Graphics&) override {}
    void resized() override;
    double snapValue(double attemptedValue, DragMode dragMode) override;

    void labelTextChanged(juce::Label*) override {}

    // Shows `text` in the value label (no change message).
    void setValueText(const juce::String& text);

    juce::Label& getValueLabel() noexcept { return valueLabel; }
    juce::Label& getCaptionLabel() noexcept { return captionLabel; }
    const juce::String& getValueText() const noexcept { return valueText; }
    const juce::String& getUnitText() const noexcept { return unitText; }

    int captionWidth = 0;

protected:
    void setBold(bool bold);

    std::vector<ParameterRange::Tick> ticks;
    juce::String popupName;
    juce::String unitText;
    juce::String valueText;
    juce::Label captionLabel;
    juce::Label valueLabel;
    valuewidget::DragState dragState;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DragLabel)
};

} // namespace dvfx
