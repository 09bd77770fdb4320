#pragma once

#include <juce_graphics/juce_graphics.h>

namespace dvfx
{

// The round marker of knob handles and graph handles: a dot of 7 px diameter when `large`, else
// 6 px, centred on `centre`, filled with `colour`, or with `outlineOnly` its outline stroked
// 0.75 px wide. Leaves `colour` as the context's current colour.
void drawHandleDot(juce::Graphics& g, juce::Point<float> centre, bool large, bool outlineOnly, juce::Colour colour);

} // namespace dvfx
