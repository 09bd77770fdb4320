/*
 * Draws a rotary dial and turns mouse input into slider values. The mouse handlers replace those
 * of the JUCE slider: they pass events to the shared drag and wheel rules, which call back into
 * snapValue before they set the value. Painting reads the slider's value, the ticks and the arc
 * origin, which share the normalised scale. Derived classes fill in ticks and texts and can reuse
 * paintDial with a geometry of their own.
 */
#include "dvfx/gui/dvKnob.h"

#include "dvfx/gui/Fonts.h"
#include "dvfx/gui/HandleDot.h"
#include "dvfx/gui/PluginComponent.h"
#include "dvfx/gui/PopupValueEditor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace dvfx
{
namespace
{
constexpr float angleSpan = 4.1887903f;   // 240 degrees
constexpr float angleStart = -2.0943952f; // -120 degrees

// Position 0.25 gives 0.25 * 240 - 120 = -60 degrees, up and to the left; 0.5 gives 0, straight
// up.
float angleFor(float position)
{
    return position * angleSpan + angleStart;
}

// Angles are measured clockwise from the top, as in JUCE's arcs, hence sine for x and negated
// cosine for y. Radius 10 at 90 degrees lands 10 to the right of the centre.
juce::Point<float> pointAt(juce::Point<float> centre, float radius, float angle)
{
    return { centre.x + radius * std::sin(angle), centre.y - radius * std::cos(angle) };
}
} // namespace

dvKnob::dvKnob(const juce::String& name) : juce::Slider(name)
{
    setSize(600, 400);
    setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
    setTextBoxStyle(juce::Slider::NoTextBox, false, 80, 20);
    // The interval 0 keeps the slider continuous, so JUCE rounds nothing and snapping happens only
    // through snapValue.
    setRange(0.0, 1.0, 0.0);

    valueLabel.setFont(makeRegularFont13());
    valueLabel.setJustificationType(juce::Justification::centred);
    valueLabel.setBorderSize(juce::BorderSize<int>(0));
    // The label lets the mouse through, so a drag or double-click that starts on it reaches the
    // knob.
    valueLabel.setInterceptsMouseClicks(false, false);
    addAndMakeVisible(valueLabel);
    valueLabel.addListener(this);

    captionText = name;
}

dvKnob::~dvKnob()
{
    valueLabel.removeListener(this);
}

void dvKnob::setHover(bool over)
{
    // Mouse moves arrive in a stream; only a real change of state costs a repaint.
    if (isMouseOver != over)
    {
        isMouseOver = over;
        repaint();
    }
}

void dvKnob::mouseMove(const juce::MouseEvent&)
{
    setHover(true);
}

void dvKnob::mouseEnter(const juce::MouseEvent&)
{
    setHover(true);
}

void dvKnob::mouseExit(const juce::MouseEvent&)
{
    setHover(false);
}

void dvKnob::mouseDown(const juce::MouseEvent& e)
{
    // The drag is recorded even on a disabled knob; mouseDrag tests the enabled state itself,
    // before it changes anything.
    dragState.begin(e, getValue());
}

void dvKnob::mouseDrag(const juce::MouseEvent& e)
{
    if (! isEnabled() || ! dragState.isDragging())
        return;
    // Keeps the hover look while a drag runs beyond the knob's edges.
    setHover(true);
    valuewidget::dragSlider(*this, dragState, e);
}

void dvKnob::mouseUp(const juce::MouseEvent&)
{
    dragState.end();
}

void dvKnob::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Handled or not, the wheel stays here: a knob inside a scrolling view does not scroll it.
    if (isEnabled())
        valuewidget::turnSlider(*this, dragState, e, wheel);
}

double dvKnob::snapValue(double attemptedValue, DragMode)
{
    return valuewidget::snapToTick(ticks, attemptedValue);
}

void dvKnob::mouseDoubleClick(const juce::MouseEvent&)
{
    if (isEnabled())
        openValueEditor(captionText + " " + unitText, valueLabel.getText(), nullptr);
}

void dvKnob::openValueEditor(const juce::String& title, const juce::String& text, juce::Label::Listener* listener)
{
    auto* editor = valuewidget::findEditorParent(*this);
    if (editor == nullptr || getParentComponent() == nullptr)
        return;
    // getBounds is relative to the parent component, so the area is converted from the parent's
    // coordinates to the editor's. That is why a knob without a parent returns above.
    const auto area = editor->getLocalArea(getParentComponent(), getBounds());
    PopupValueEditor::launch(title, text, area, editor, listener, &valueLabel);
    setHover(false);
}

juce::Colour dvKnob::updateLabelColour()
{
    const auto colour = findColorFor(this, "textmain").withAlpha((juce::uint8) (isEnabled() ? 255 : 128));
    valueLabel.setColour(juce::Label::textColourId, colour);
    return colour;
}

void dvKnob::paintDial(juce::Graphics& g, const DialGeometry& geometry)
{
    const auto centre = geometry.centre;
    const float r = geometry.radius;
    const bool enabled = isEnabled();

    juce::Path track;
    track.addCentredArc(centre.x, centre.y, r, r, 0.0f, angleStart, -angleStart, true);
    g.setColour(geometry.trackColour);
    g.strokePath(track, juce::PathStrokeType(2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    for (const auto& tick : ticks)
    {
        // The range test is negated so that a tick at NaN, which fails both comparisons, is
        // skipped too. Ticks above level 1 are not drawn but still take part in snapping.
        if (tick.level > 1 || ! (tick.value >= geometry.tickLow && tick.value <= geometry.tickHigh))
            continue;
        const float angle = angleFor(tick.value);
        const float end = tick.level == 0 ? geometry.majorTickEnd : geometry.minorTickEnd;
        g.drawLine({ pointAt(centre, geometry.tickStart, angle), pointAt(centre, end, angle) },
                   tick.level == 0 ? 1.25f : 0.75f);
    }

    const float position = (float) ((getValue() - getMinimum()) / (getMaximum() - getMinimum()));
    // Taking the smaller position first lets the arc grow either way from its origin: origin 0.5
    // with position 0.25 draws from -60 to 0 degrees.
    const float from = angleFor(std::min(arcOrigin, position));
    const float to = angleFor(std::max(arcOrigin, position));
    juce::Path arc;
    arc.addCentredArc(centre.x, centre.y, r, r, 0.0f, from, to, true);
    g.setColour(findColorFor(this, enabled ? "selectionmain" : "selectiondisabled"));
    g.strokePath(arc, juce::PathStrokeType(2.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));

    if (enabled)
        drawHandleDot(g, pointAt(centre, r, angleFor(position)), isMouseOver, false, findColorFor(this, "handle"));
}

void dvKnob::paint(juce::Graphics& g)
{
    // The label's colour is refreshed with each paint, so a change of the enabled state shows at
    // the next one.
    const auto textColour = updateLabelColour();
    const float w = (float) getWidth();
    const float captionHeight = captionText.isNotEmpty() ? 9.0f : 0.0f;

    DialGeometry geometry;
    // With a caption the centre lies at y = 29, and the default radius of 13.5 puts the track
    // between 15.5 and 42.5, below the caption's 12 px line.
    geometry.centre = { w * 0.5f, captionHeight + 20.0f };
    geometry.trackColour = findColorFor(this, "backgroundbottom");
    paintDial(g, geometry);

    g.setColour(textColour);
    g.setFont(makeRegularFont13());
    g.drawText(unitText, juce::Rectangle<float>(0.0f, captionHeight, w, 38.0f), juce::Justification::centred, false);
    g.drawText(captionText, juce::Rectangle<float>(0.0f, 0.0f, w, std::min(12.0f, (float) getHeight())),
               juce::Justification::centred, false);
}

void dvKnob::resized()
{
    juce::Slider::resized();
    valueLabel.setBounds((getWidth() - 38) / 2, getHeight() - 14, 38, 14);
}

} // namespace dvfx
