/*
 * Makes a slider without a text box behave as draggable text. The mouse overrides replace the
 * slider's own handling: mouseDown() starts dragState from the current value, mouseDrag() moves
 * the slider only while that state is active, and mouseUp() ends it. The shown text is separate
 * from the slider value and changes only through the value label or setValueText().
 */
#include "dvfx/gui/DragLabel.h"

#include "dvfx/gui/Fonts.h"

namespace dvfx
{

DragLabel::DragLabel(const juce::String& name) : juce::Slider(name)
{
    setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
    setTextBoxStyle(juce::Slider::NoTextBox, false, 80, 20);
    setRange(0.0, 1.0, 0.0);

    valueLabel.setFont(makeRegularFont13());
    valueLabel.setBorderSize(juce::BorderSize<int>(0));
    valueLabel.setText("1234", juce::dontSendNotification);
    valueLabel.setJustificationType(juce::Justification::centredLeft);
    valueLabel.setEditable(false, false, false);
    // The label covers part of the slider; without this it would take the presses meant for
    // dragging.
    valueLabel.setInterceptsMouseClicks(false, false);
    addAndMakeVisible(valueLabel);
    valueLabel.addListener(this);

    captionLabel.setFont(makeRegularFont13());
    captionLabel.setBorderSize(juce::BorderSize<int>(0, 0, 0, 3));
    captionLabel.setJustificationType(juce::Justification::centredRight);
    captionLabel.setEditable(false, false, false);
    captionLabel.setInterceptsMouseClicks(false, false);
    addAndMakeVisible(captionLabel);
}

DragLabel::~DragLabel()
{
    valueLabel.removeListener(this);
}

void DragLabel::setValueText(const juce::String& text)
{
    valueText = text;
    valueLabel.setText(text, juce::dontSendNotification);
}

void DragLabel::setBold(bool bold)
{
    // Changes only the style and keeps the height; an unchanged font is not set again.
    const auto font = valueLabel.getFont().withTypefaceStyle(bold ? "Bold" : "Regular");
    if (font != valueLabel.getFont())
        valueLabel.setFont(font);
}

void DragLabel::mouseEnter(const juce::MouseEvent&)
{
    if (isEnabled())
        setBold(true);
}

void DragLabel::mouseExit(const juce::MouseEvent&)
{
    // Not tied to isEnabled(), so a label disabled while the pointer is over it still loses its
    // bold text.
    setBold(false);
}

void DragLabel::mouseDown(const juce::MouseEvent& e)
{
    if (onDragStart)
        onDragStart();
    // The value is read after onDragStart has run, so a change made by that callback is part of
    // the drag's starting point.
    dragState.begin(e, getValue());
}

void DragLabel::mouseDrag(const juce::MouseEvent& e)
{
    if (isEnabled() && dragState.isDragging())
        valuewidget::dragSlider(*this, dragState, e);
}

void DragLabel::mouseUp(const juce::MouseEvent&)
{
    if (onDragEnd)
        onDragEnd();
    dragState.end();
}

void DragLabel::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Handled or not, the wheel is not passed on to the parents.
    if (isEnabled())
        valuewidget::turnSlider(*this, dragState, e, wheel);
}

double DragLabel::snapValue(double attemptedValue, DragMode)
{
    // Ticks must be in the slider's own 0..1 units, not in the parameter's plain units.
    return valuewidget::snapToTick(ticks, attemptedValue);
}

void DragLabel::resized()
{
    // The caption never exceeds the label: with a width of 60 and a captionWidth of 80, the
    // caption gets 60 and the value 0.
    const int c = std::min(getWidth(), captionWidth);
    captionLabel.setBounds(0, 0, c, getHeight());
    valueLabel.setBounds(c, 0, getWidth() - c, getHeight());
}

} // namespace dvfx
