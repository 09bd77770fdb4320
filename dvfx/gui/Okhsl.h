#pragma once

#include <juce_graphics/juce_graphics.h>

namespace dvfx
{

// The sRGB colour of an Okhsl colour (hue in turns, so 0.25 is 90 degrees; saturation, lightness
// and alpha on 0..1). Lightness exactly 1 is white and exactly 0 black, whatever the hue. Each
// channel is rounded to the nearest of 0..255; values outside the gamut are clamped.
juce::Colour colourFromOkhsl(float hueTurns, float saturation, float lightness, float alpha);

} // namespace dvfx
