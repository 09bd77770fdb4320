/*
 * Builds one square centred on the given point for both styles; the outline straddles its edge,
 * reaching 0.375 px beyond a filled dot.
 */
#include "dvfx/gui/HandleDot.h"

namespace dvfx
{

void drawHandleDot(juce::Graphics& g, juce::Point<float> centre, bool large, bool outlineOnly, juce::Colour colour)
{
    g.setColour(colour);
    const float diameter = large ? 7.0f : 6.0f;
    const auto area = juce::Rectangle<float>(diameter, diameter).withCentre(centre);
    if (outlineOnly)
        g.drawEllipse(area, 0.75f);
    else
        g.fillEllipse(area);
}

} // namespace dvfx
