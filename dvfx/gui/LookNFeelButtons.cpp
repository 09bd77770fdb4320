// The look and feel of text buttons, toggle buttons, tab bars and tooltips.

#include "dvfx/gui/Fonts.h"
#include "dvfx/gui/LookNFeel.h"
#include "dvfx/gui/PluginComponent.h"

#include <cmath>

namespace dvfx
{
namespace
{
// Result is an alpha multiplier, so a disabled component fades whatever colour it already has.
float enabledAlpha(const juce::Component& c, float disabledAlpha)
{
    return c.isEnabled() ? 1.0f : disabledAlpha;
}

// Either character counts, so Windows and old Mac line endings are recognised as well as a plain
// newline.
bool containsLineBreak(const juce::String& text)
{
    return text.containsChar('\n') || text.containsChar('\r');
}
} // namespace

//==================================================================================================
// Buttons

void LookNFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                     bool mouseOver, bool buttonDown)
{
    // Connected edges are the sides where this button joins a neighbour in a group. They get a
    // fixed inset and square corners, so the group reads as one strip.
    const bool left = button.isConnectedOnLeft(), right = button.isConnectedOnRight();
    const bool top = button.isConnectedOnTop(), bottom = button.isConnectedOnBottom();

    // The shape grows by half a pixel per side on hover and shrinks by half a pixel when pressed.
    // A free button 100 pixels wide is drawn 98 wide at rest, 99 on hover and 97 while down.
    const float inset = buttonDown ? 1.5f : (mouseOver ? 0.5f : 1.0f);
    // A join on either side pins the horizontal inset at 0.5, so touching neighbours keep a
    // one-pixel gap that does not move with the mouse. The vertical inset is pinned only for
    // purely vertical groups; a button joined at the side still grows and shrinks in height.
    const float insetX = (left || right) ? 0.5f : inset;
    const float insetY = (! (left || right) && (top || bottom)) ? 0.5f : inset;

    juce::Path shape;
    // The sizes are held at zero or above because a very small button would otherwise give a
    // negative width or height. The four flags run top left, top right, bottom left, bottom right,
    // and a corner is rounded only if neither of the edges meeting there is connected.
    shape.addRoundedRectangle(insetX, insetY, std::max(0.0f, (float) button.getWidth() - 2.0f * insetX),
                              std::max(0.0f, (float) button.getHeight() - 2.0f * insetY), 4.0f, 4.0f,
                              ! (left || top), ! (right || top), ! (left || bottom), ! (right || bottom));

    // The order of the cases matters. A button that is up and off takes the caller's colour even
    // when disabled. Once it is down or on, the disabled colour wins over an "on" colour set on
    // the button itself, and the theme's selection colour is the last resort.
    if (! buttonDown && ! button.getToggleState())
    {
        g.setColour(backgroundColour);
    }
    else if (! button.isEnabled())
    {
        g.setColour(findColorFor(&button, "selectiondisabled"));
    }
    else if (button.isColourSpecified(juce::TextButton::buttonOnColourId))
    {
        g.setColour(button.findColour(juce::TextButton::buttonOnColourId));
    }
    else
    {
        g.setColour(findColorFor(&button, "selectionmain"));
    }
    g.fillPath(shape);
}

// The font is 80% of the button's height, capped at 13 and rounded to a whole size: a height of 12
// gives 9.6 and so 10, a height of 20 gives 16 and so 13. Measuring and drawing both go through
// here, so a change affects the fitted width as well as the look.
juce::Font LookNFeel::getTextButtonFont(juce::TextButton&, int buttonHeight)
{
    return juce::Font(std::round(std::min(13.0f, 0.8f * (float) buttonHeight)));
}

int LookNFeel::getTextButtonWidthToFitText(juce::TextButton& button, int buttonHeight)
{
    // Eight pixels of padding are added before the fraction is cut off, so a text 40.7 pixels wide
    // gives 48.
    return (int) (getTextButtonFont(button, buttonHeight).getStringWidthFloat(button.getButtonText()) + 8.0f);
}

void LookNFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool buttonDown)
{
    g.setFont(getTextButtonFont(button, button.getHeight()));
    // This is the same condition that makes drawButtonBackground leave the caller's colour, so the
    // text colour switches together with the fill behind it.
    const bool on = buttonDown || button.getToggleState();
    g.setColour(button.findColour(on ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId)
                    .withMultipliedAlpha(enabledAlpha(button, 0.5f)));

    // The line break test below looks at the converted string, since that is the one drawn.
    const auto text = applyLigatures(button.getButtonText());
    const auto area = button.getLocalBounds();
    // drawText sets a single line and ends it in an ellipsis when it is too long, so text with
    // line breaks has to go through drawFittedText. The limit of 100 lines is there only to be out
    // of the way.
    if (containsLineBreak(text))
        g.drawFittedText(text, area, juce::Justification::centred, 100);
    else
        g.drawText(text, area, juce::Justification::centred, true);
}

// Draws a filled disc, with a cross on it when the button is on, and the text to its right. Every
// size follows from the height: at 20 pixels the font is 15, the tick square 16.5, the stroke
// about 1.24 and the square's top edge 1.75.
void LookNFeel::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const float height = (float) button.getHeight();
    const float fontHeight = std::min(15.0f, 0.8f * height);
    const float tick = 1.1f * fontHeight;
    const float stroke = 0.075f * tick;
    const float diameter = std::max(0.0f, tick - 2.0f * stroke);
    const float top = (height - tick) * 0.5f;
    const bool on = button.getToggleState();

    g.setColour(on ? findColorFor(&button, "selectionmain") : button.findColour(juce::TextButton::buttonColourId));
    // The disc is inset by one stroke on each side of the tick square, which starts 4 pixels from
    // the left. With a tick of 16.5 the diameter is about 14.
    g.fillEllipse(4.0f + stroke, top + stroke, diameter, diameter);

    if (on)
    {
        // The arms of the cross run from 27.5% to 72.5% of the tick square, which keeps them well
        // inside the disc.
        const float e = 0.275f * tick;
        juce::Path cross;
        // addLineSegment adds each arm as a thin closed outline, not as a bare line. That is why
        // the cross can be filled and have its corners rounded.
        cross.addLineSegment({ 4.0f + e, top + e, 4.0f + tick - e, top + tick - e }, stroke);
        cross.addLineSegment({ 4.0f + e, top + tick - e, 4.0f + tick - e, top + e }, stroke);
        g.setColour(button.isColourSpecified(juce::ToggleButton::tickColourId)
                        ? button.findColour(juce::ToggleButton::tickColourId)
                        : findColorFor(&button, "buttoncontent"));
        g.fillPath(cross.createPathWithRoundedCorners(stroke * 0.5f));
    }

    g.setColour(button.findColour(juce::ToggleButton::textColourId));
    // Only the height is replaced; typeface and style stay those already set on the graphics
    // context.
    g.setFont(g.getCurrentFont().withHeight(fontHeight));
    // setOpacity replaces the alpha of the current colour, so it has to come after setColour. The
    // disc and cross are already painted and are not faded by it.
    if (! button.isEnabled())
        g.setOpacity(0.5f);

    // The text starts just past the tick square: a tick of 16.5 ends at 20.5 and the text begins
    // at 22. The width passed below leaves 2 pixels free on the right.
    const int textX = (int) tick + 6;
    g.drawFittedText(applyLigatures(button.getButtonText()), textX, 0, button.getWidth() - textX - 2, button.getHeight(),
                     juce::Justification::centredLeft, 10);
}

//==================================================================================================
// Tab bars

int LookNFeel::getTabButtonBestWidth(juce::TabBarButton& button, int tabDepth)
{
    // The factor 0.55 has to match layoutTabButtonText, which draws the text; otherwise tabs would
    // be measured with one size and painted with another.
    const juce::Font font(0.55f * (float) tabDepth);
    int width = (int) std::ceil(font.getStringWidthFloat(button.getButtonText().trim()))
                + 2 * getTabButtonOverlap(tabDepth) + 14;
    // Length is counted along the bar, so in a vertical bar the extra component adds its height
    // instead of its width.
    if (auto* extra = button.getExtraComponent())
        width += button.getTabbedButtonBar().isVertical() ? extra->getHeight() : extra->getWidth();
    // A tab is between two and eight times as long as it is deep: at a depth of 30, from 60 to 240
    // pixels, whatever the text needs.
    return juce::jlimit(2 * tabDepth, 8 * tabDepth, width);
}

juce::Rectangle<int> LookNFeel::getTabButtonExtraComponentBounds(const juce::TabBarButton& button,
                                                                 juce::Rectangle<int>& textArea,
                                                                 juce::Component& extraComponent)
{
    // The base class places the component and also shortens textArea, which is passed by
    // reference. Only the component is then trimmed by 4 pixels at top and bottom; the text area
    // stays as the base class left it.
    return juce::LookAndFeel_V3::getTabButtonExtraComponentBounds(button, textArea, extraComponent)
        .withTrimmedTop(4)
        .withTrimmedBottom(4);
}

juce::Font LookNFeel::getTabButtonFont(juce::TabBarButton&, float)
{
    // Both the tab and the height are ignored. drawTabButton does not use this font; it sizes its
    // text by the tab's depth in layoutTabButtonText.
    return makeRegularFont15().boldened();
}

void LookNFeel::drawTabButton(juce::TabBarButton& button, juce::Graphics& g, bool mouseOver, bool mouseDown)
{
    const auto area = button.getActiveArea().toFloat();
    const bool front = button.getToggleState();

    g.setColour(findColorFor(&button, front ? "backgroundtop" : "backgroundmiddle"));
    if (front)
    {
        g.fillRect(area.getX(), area.getY() + 1.5f, area.getWidth(), std::max(0.0f, area.getHeight() - 3.0f));
    }
    else
    {
        // The back tabs react to the mouse as buttons do: smaller when pressed, larger on hover.
        // In an area 40 pixels high the fill is 34 high at rest, 35 on hover and 33 when down.
        const float d = mouseDown ? 2.0f : (mouseOver ? 1.0f : 1.5f);
        g.fillRect(area.getX() + d, area.getY() + d + 1.5f, std::max(0.0f, area.getWidth() - 2.0f * d),
                   std::max(0.0f, std::max(0.0f, area.getHeight() - 2.0f * d) - 3.0f));
    }

    auto& bar = button.getTabbedButtonBar();
    const int textId = front ? juce::TabbedButtonBar::frontTextColourId : juce::TabbedButtonBar::tabTextColourId;
    // The fallback is a colour that contrasts with the tab's own background. A text colour set on
    // the bar comes first, then one set on this look and feel.
    auto colour = bar.getTabBackgroundColour(button.getIndex()).contrasting(1.0f);
    if (bar.isColourSpecified(textId))
        colour = bar.findColour(textId);
    else if (isColourSpecified(textId))
        colour = findColour(textId);
    // Being disabled is tested first, so a disabled tab stays at 0.3 even under the mouse.
    colour = colour.withMultipliedAlpha(! button.isEnabled() ? 0.3f : ((mouseOver || mouseDown) ? 1.0f : 0.8f));

    const auto textArea = button.getTextArea().toFloat();
    // Length runs along the line of text and depth across it. In a vertical bar the text is
    // turned, so the two sides of the text area change places before the layout is made.
    float length = textArea.getWidth(), depth = textArea.getHeight();
    if (bar.isVertical())
        std::swap(length, depth);

    juce::TextLayout layout;
    layoutTabButtonText(button, length, depth, colour, layout);

    juce::AffineTransform transform;
    // The layout is made flat at the origin and then moved into place. On the left it is turned a
    // quarter anticlockwise and starts at the bottom left corner, so it reads upwards; on the
    // right it is turned clockwise from the top right corner and reads downwards. The corner
    // matters, because the turn alone would put the text outside the tab.
    switch (bar.getOrientation())
    {
        case juce::TabbedButtonBar::TabsAtLeft:
            transform = juce::AffineTransform::rotation(-juce::MathConstants<float>::halfPi)
                            .translated(textArea.getX(), textArea.getBottom());
            break;
        case juce::TabbedButtonBar::TabsAtRight:
            transform = juce::AffineTransform::rotation(juce::MathConstants<float>::halfPi)
                            .translated(textArea.getRight(), textArea.getY());
            break;
        case juce::TabbedButtonBar::TabsAtTop:
        case juce::TabbedButtonBar::TabsAtBottom:
        default:
            transform = juce::AffineTransform::translation(textArea.getX(), textArea.getY());
            break;
    }

    // The saved state takes the transform off again on return, so it does not reach later drawing
    // in the same context.
    juce::Graphics::ScopedSaveState saved(g);
    g.addTransform(transform);
    layout.draw(g, { 0.0f, 0.0f, length, depth });
}

void LookNFeel::layoutTabButtonText(juce::TabBarButton& button, float maxWidth, float depth, juce::Colour colour,
                                    juce::TextLayout& layout)
{
    juce::Font font(0.55f * depth);
    // The underline marks keyboard focus. Passing false counts only focus on the tab itself, not
    // on a child such as its extra component.
    font.setUnderline(button.hasKeyboardFocus(false));

    juce::AttributedString text;
    text.setJustification(juce::Justification::centred);
    text.append(button.getButtonText().trim(), font, colour);
    layout.createLayout(text, maxWidth);
}

//==================================================================================================
// Tooltips

juce::TextLayout LookNFeel::layoutTooltipText(const juce::String& text, juce::Colour colour)
{
    juce::AttributedString string;
    string.setJustification(juce::Justification::centredLeft);
    string.setWordWrap(juce::AttributedString::byWord);

    const juce::Font plain(13.0f), bold(13.0f, juce::Font::bold);
    bool inBold = false;
    // Each "**" switches between plain and bold. In "a **b** c" the pieces are "a " in plain, "b"
    // in bold and " c" in plain. A mark that is never closed leaves the rest of the text bold, and
    // an empty tip still appends one empty piece because start is 0.
    for (int start = 0;;)
    {
        const int mark = text.indexOf(start, "**");
        if (mark < 0)
        {
            // A "**" at the very end closes the last piece without opening an empty one.
            if (start == 0 || start < text.length())
                string.append(text.substring(start), inBold ? bold : plain, colour);
            break;
        }
        string.append(text.substring(start, mark), inBold ? bold : plain, colour);
        inBold = ! inBold;
        start = mark + 2;
    }

    juce::TextLayout layout;
    // Lines wrap at 250 pixels; the huge height means the number of lines is not limited.
    layout.createLayout(string, 250.0f, 10000000.0f);
    return layout;
}

juce::Rectangle<int> LookNFeel::getTooltipBounds(const juce::String& tipText, juce::Point<int> screenPos,
                                                 juce::Rectangle<int> parentArea)
{
    // Colour has no effect on the size, so black will do here. drawTooltip uses the same layout
    // function, which keeps the measured box and the painted text in step.
    const auto layout = layoutTooltipText(tipText, juce::Colours::black);
    // The 12 extra pixels cover the 6-pixel left margin used in drawTooltip and as much on the
    // right.
    const int w = (int) (layout.getWidth() + 12.0f);
    const int h = (int) (layout.getHeight() + 10.0f);
    // The tip opens towards the middle of the parent area. With an area from 0 to 1000 and a tip
    // 100 wide, a pointer at 900 puts it at 788 and a pointer at 100 puts it at 124.
    const int x = screenPos.x > parentArea.getCentreX() ? screenPos.x - w - 12 : screenPos.x + 24;
    const int y = screenPos.y > parentArea.getCentreY() ? screenPos.y - h - 6 : screenPos.y + 6;
    // Near an edge the box is pushed back inside, and one larger than the area is cut down to it.
    return juce::Rectangle<int>(x, y, w, h).constrainedWithin(parentArea);
}

void LookNFeel::drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto background = findColour(tooltipBackgroundColourId);
    // The half-pixel inset keeps the outline, which is centred on this rectangle's edge, within
    // the component.
    const juce::Rectangle<float> box(0.5f, 0.5f, std::max(0.0f, (float) width - 1.0f),
                                     std::max(0.0f, (float) height - 1.0f));
    g.setColour(background);
    g.fillRoundedRectangle(box, 4.0f);
    g.setColour(background.darker(0.4f));
    g.drawRoundedRectangle(box, 4.0f, 0.5f);

    // The layout is centred vertically in the box, so the spare height from getTooltipBounds is
    // shared between top and bottom. The trim is limited to the box's width for very narrow tips.
    layoutTooltipText(text, findColour(tooltipTextColourId))
        .draw(g, box.withTrimmedLeft(std::min(6.0f, box.getWidth())));
}

} // namespace dvfx
