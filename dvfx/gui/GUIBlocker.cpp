/*
 * Paints a translucent black layer and passes mouse releases to an optional callback.
 */
#include "dvfx/gui/GUIBlocker.h"

namespace dvfx
{

GUIBlocker::GUIBlocker()
{
    setBounds(0, 0, 600, 400);
}

void GUIBlocker::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0x3F000000));
}

void GUIBlocker::mouseUp(const juce::MouseEvent&)
{
    if (onMouseUp)
        onMouseUp();
}

} // namespace dvfx
