/*
 * Derives the dial's measures from the component's size: paint fills the geometry from the smaller
 * side and hands it to the inherited paintDial, while resized places the value label and hides it
 * on small knobs.
 */
#include "dvfx/gui/dvKnob2.h"

#include "dvfx/gui/Fonts.h"

namespace dvfx
{

dvKnob2::dvKnob2(const juce::String& name) : dvKnobVT(name)
{
}

void dvKnob2::paint(juce::Graphics& g)
{
    const auto textColour = updateLabelColour();
    const float w = (float) getWidth();
    const float d = (float) std::min(getWidth(), getHeight()) - 6.0f;

    // A 50 x 60 knob has d = 44, so the centre lies at y = 22 and the radius is 18.5. Major ticks
    // then end at 22.1, about half of d, which keeps them close to the top edge.
    DialGeometry geometry;
    geometry.centre = { w * 0.5f, d * 0.5f };
    geometry.radius = (d - 7.0f) * 0.5f;
    geometry.trackColour = findColorFor(this, "widgetrail", "backgroundbottom");
    geometry.tickStart = geometry.radius - 1.0f;
    geometry.majorTickEnd = geometry.radius + 3.6f;
    geometry.minorTickEnd = geometry.radius + 3.0f;
    geometry.tickLow = 0.0f;
    geometry.tickHigh = 1.0f;
    paintDial(g, geometry);

    if (d > 24.0f)
    {
        auto box = juce::Rectangle<float>(geometry.centre.x - d * 0.5f, 0.0f, d, d).getSmallestIntegerContainer();
        box.removeFromBottom(d > 36.0f ? 2 : 1);
        g.setColour(textColour);
        g.setFont(makeRegularFont13());
        g.drawText(unitText, box, juce::Justification::centred, false);
    }
}

void dvKnob2::resized()
{
    juce::Slider::resized();
    const int w = getWidth();
    const int h = getHeight();
    valueLabel.setBounds((w - 38) / 2, h < 14 ? (h - 14) / 2 : h - 14, 38, 14);
    valueLabel.setVisible(std::min(w, h) > 30);
}

} // namespace dvfx
