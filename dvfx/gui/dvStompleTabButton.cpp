/*
 * Paints a tab in two stages, first the box and then its text, from the toggle state, the pointer
 * state and the edges connected to neighbours. The setters only store text placement and ask for a
 * repaint.
 */
#include "dvfx/gui/dvStompleTabButton.h"

#include "dvfx/gui/PathShapes.h"
#include "dvfx/gui/PluginComponent.h"

namespace dvfx
{

dvStompleTabButton::dvStompleTabButton(const juce::String& name) : juce::TextButton(name)
{
    setSize(20, 100);
}

dvStompleTabButton::~dvStompleTabButton() = default;

void dvStompleTabButton::setTextOffset(float x, float y)
{
    textOffset = { x, y };
    repaint();
}

void dvStompleTabButton::setTextOrientation(int orientation)
{
    if (textOrientation != orientation)
    {
        textOrientation = orientation;
        repaint();
    }
}

void dvStompleTabButton::paint(juce::Graphics& g)
{
    const bool selected = getToggleState();
    const float inset = isMouseButtonDown() ? 2.0f : isMouseOver() ? 1.0f : 1.5f;

    auto area = getLocalBounds().toFloat();
    if (! selected)
    {
        // `setLeft` and `setTop` keep the opposite edge in place, whereas the width and height
        // changes pull in the right and bottom. A 20 pixel wide tab with an inset of 1.5 on both
        // sides thus runs from 1.5 to 18.5.
        if (insetLeft)
            area.setLeft(area.getX() + inset);
        if (insetTop)
            area.setTop(area.getY() + inset);
        if (insetRight)
            area.setWidth(std::max(0.0f, area.getWidth() - inset));
        if (insetBottom)
            area.setHeight(std::max(0.0f, area.getHeight() - inset));
    }

    const bool left = isConnectedOnLeft(), right = isConnectedOnRight();
    const bool top = isConnectedOnTop(), bottom = isConnectedOnBottom();
    juce::Path shape;
    // A corner stays round only if neither of the two edges meeting there is connected.
    addRoundedRectanglePath(shape, area.getX(), area.getY(), area.getWidth(), area.getHeight(), 6.0f, 6.0f,
                            ! (left || top), ! (right || top), ! (left || bottom), ! (right || bottom));
    g.setColour(findColorFor(this, selected ? "backgroundtop" : "backgroundmiddle"));
    g.fillPath(shape);

    if (textOrientation != 0 && textOrientation != 1)
        return;

    auto textColour = findColorFor(this, "textmain");
    if (! selected)
        textColour = textColour.withAlpha((juce::uint8) 178);
    g.setColour(textColour);

    const auto upperCase = getButtonText().toUpperCase();
    // The text size follows the side across the reading direction: a 20 pixel wide tab with turned
    // text gets a font height of about 11.7.
    const float side = (float) (textOrientation == 0 ? getHeight() : getWidth());
    juce::Font font(side * 0.5833334f);
    font.setExtraKerningFactor(0.03f);

    if (textOrientation == 0)
    {
        g.setFont(font);
        g.drawText(upperCase, juce::Rectangle<float>(textOffset.x, textOffset.y, (float) getWidth(), (float) getHeight()),
                   juce::Justification::centred, false);
        return;
    }

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(font, upperCase, 0.0f, 0.0f);
    juce::Path outline;
    glyphs.createPath(outline);
    // A positive quarter turn is clockwise on screen, so the text reads downwards. It turns about
    // the origin and moves the outline away, hence the centring by its bounds afterwards;
    // `textOffset` plays no part here.
    outline.applyTransform(juce::AffineTransform::rotation(juce::MathConstants<float>::halfPi));
    const auto centre = outline.getBounds().getCentre();
    const auto middle = getLocalBounds().toFloat().getCentre();
    outline.applyTransform(juce::AffineTransform::translation(middle - centre));
    g.fillPath(outline);
}

} // namespace dvfx
