/*
 * Places and draws the point markers of a graph, turns mouse drags on them into new axis values,
 * and builds on the same marker a guide that follows the pointer. A handle runs in a loop: its
 * value goes through both axes to pixel positions and bounds, painting works from those, and a
 * drag converts accumulated pixels back to a value that is handed to a callback or listener. The
 * owner is then expected to store that value and have the position recomputed, otherwise the
 * marker stays where it was. The guide feeds its marker from mouse events of the display and
 * separates recording a change from applying it.
 */
#include "dvfx/gui/GraphDragHandle.h"

#include "dvfx/core/NumberFormat.h"
#include "dvfx/gui/Fonts.h"
#include "dvfx/gui/GraphDisplay.h"
#include "dvfx/gui/HandleDot.h"
#include "dvfx/gui/PathShapes.h"
#include "dvfx/gui/PluginComponent.h"
#include "product/definitions/ColourIds.h"

#include <cmath>
#include <cstdio>

namespace dvfx
{
namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

// Truncation of v + 0.5.
int roundHalfUp(float v) noexcept
{
    // The cast cuts towards zero: 7.4 gives 7 and 7.5 gives 8, but -1.8 gives -1, so positions
    // left of or above the display's origin settle on the pixel nearer to zero.
    return (int) (v + 0.5f);
}

juce::Colour thirdAlpha(juce::Colour c)
{
    // JUCE also has a withAlpha taking a float from 0 to 1; the cast to uint8 selects the 0..255
    // version. An opaque colour (255) comes out with alpha 85.
    return c.withAlpha((juce::uint8) std::min(255, juce::roundToInt((float) c.getAlpha() * 0.3333333f)));
}

juce::String fixed(double value, int decimals)
{
    // snprintf stops at 63 characters plus the terminator, so a huge value is cut short instead of
    // overrunning the buffer.
    char text[64];
    std::snprintf(text, sizeof(text), "%.*f", decimals, value);
    return text;
}

// The value limited to the axis range; NaN gives the minimum.
double limitToAxis(double v, const DisplayAxis& axis) noexcept
{
    // NaN fails both comparisons inside jlimit and would pass through it into the pixel position,
    // so it is caught first.
    if (std::isnan(v))
        return axis.minimum;
    // An axis may run backwards, with minimum above maximum, while jlimit needs its limits in
    // ascending order.
    return juce::jlimit(std::min(axis.minimum, axis.maximum), std::max(axis.minimum, axis.maximum), v);
}

bool insideAxis(double v, const DisplayAxis& axis) noexcept
{
    // Both ends count as inside. NaN fails the comparisons and therefore counts as outside.
    return v >= std::min(axis.minimum, axis.maximum) && v <= std::max(axis.minimum, axis.maximum);
}

// Eight 4 px strokes at the corners of the area.
void drawCornerBrackets(juce::Graphics& g, juce::Rectangle<float> r)
{
    const float x = r.getX(), y = r.getY(), right = r.getRight(), bottom = r.getBottom();
    const float t = 0.7f;
    g.drawLine(x, y, x + 4, y, t);
    g.drawLine(x, y, x, y + 4, t);
    g.drawLine(right - 4, y, right, y, t);
    g.drawLine(right, y, right, y + 4, t);
    g.drawLine(x, bottom, x + 4, bottom, t);
    g.drawLine(x, bottom, x, bottom - 4, t);
    g.drawLine(right - 4, bottom, right, bottom, t);
    g.drawLine(right, bottom, right, bottom - 4, t);
}

// A triangle with vertices on a circle of `radius` around `centre` at the angles a + pi,
// a + 3 pi / 2 and a + 5 pi / 2 (0 up, clockwise), its corners rounded.
juce::Path arrowhead(juce::Point<float> centre, float a, float radius, float rounding)
{
    juce::Path triangle;
    for (int k = 0; k < 3; ++k)
    {
        const float theta = a + pi + (float) k * pi * 0.5f;
        const juce::Point<float> vertex = centre + juce::Point<float>(std::sin(theta), -std::cos(theta)) * radius;
        k == 0 ? triangle.startNewSubPath(vertex) : triangle.lineTo(vertex);
    }
    triangle.closeSubPath();
    return triangle.createPathWithRoundedCorners(rounding);
}

juce::Font boldFont10()
{
    return makeRegularFont10().boldened();
}
} // namespace

void drawHandleBadge(juce::Graphics& g, juce::Point<float> centre, const juce::String& text, juce::Colour colour,
                     juce::Colour badgeColour)
{
    const auto circle = juce::Rectangle<float>(11.0f, 11.0f).withCentre(centre);
    if (! badgeColour.isTransparent())
    {
        g.setColour(badgeColour);
        g.fillEllipse(circle);
    }
    g.setColour(colour);
    g.drawEllipse(circle, 0.75f);

    if (text.isEmpty())
        return;
    // The text becomes a path so that it can be centred by the box around its ink rather than by
    // font metrics. Where the line is laid out does not matter, because the translation below
    // subtracts the centre of that box.
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(makeRegularFont10().withHeight(text.length() > 1 ? 8.25f : 9.35f), text, 0.0f, 0.0f);
    juce::Path outline;
    glyphs.createPath(outline);
    juce::Point<float> nudge;
    if (text.length() == 1)
        switch (text[0])
        {
            case '1':
            case '5': nudge = { -0.25f, 0.0f }; break;
            case '4': nudge = { -0.5f, 0.0f }; break;
            case '7': nudge = { 0.5f, 0.25f }; break;
            default: break;
        }
    const auto target = centre + nudge - outline.getBounds().getCentre();
    g.fillPath(outline, juce::AffineTransform::translation(target));
}

//==================================================================================================
GraphDragHandle::GraphDragHandle(DisplayAxis* x, DisplayAxis* y, int styleToUse) : xAxis(x), yAxis(y), style(styleToUse)
{
    // The component still has no size here. Styles that keep their size are placed properly once
    // the owner sets one, because resized() comes back to updatePosition().
    updatePosition();
}

bool GraphDragHandle::flagPointsLeft() const
{
    // Without autoFlipFlag the side is fixed. With it, the flag turns inwards where its 12 px
    // would not fit: a left flag flips at x = 12 or less, and with pixelEnd at 400 a right flag
    // flips from x = 388 on. It reads drawnPosition, so that must be up to date before the call.
    if (! autoFlipFlag)
        return flagOnLeft;
    const float x = drawnPosition.x;
    if (flagOnLeft)
        return ! (x <= 12.0f);
    return xAxis != nullptr && x >= xAxis->pixelEnd - 12.0f;
}

void GraphDragHandle::updatePosition()
{
    if (xAxis == nullptr || yAxis == nullptr)
        return;
    // rawPosition keeps the unlimited place of the value, which dragging starts from;
    // drawnPosition may be held at the end of an axis, and painting uses that one.
    rawPosition = { xAxis->valueToPixel(value.x), yAxis->valueToPixel(value.y) };
    if (clampToAxes)
    {
        inRange = insideAxis(value.x, *xAxis) && insideAxis(value.y, *yAxis);
        drawnPosition = { xAxis->valueToPixel(limitToAxis(value.x, *xAxis)),
                          yAxis->valueToPixel(limitToAxis(value.y, *yAxis)) };
    }
    else
    {
        drawnPosition = rawPosition;
        inRange = true;
    }
    // The offset is added after limiting, so the marker may be drawn beyond the end of an axis by
    // that amount.
    drawnPosition += pixelOffset;
    rawPosition += pixelOffset;
    // Pinning comes after the offset, so fixedPixel is taken as the final raw pixel with nothing
    // added. The drawn position is left alone.
    if (pinFixedCoordinate)
    {
        if (! movableX)
            rawPosition.x = fixedPixel.x;
        if (! movableY)
            rawPosition.y = fixedPixel.y;
    }

    const float X = drawnPosition.x;
    const float Y = drawnPosition.y;
    auto bounds = getBounds();
    const int w = bounds.getWidth(), h = bounds.getHeight();
    // Bounds are in the parent's pixels. Some styles dictate the whole rectangle, others keep the
    // size, or one side of it, that the owner has set and only move it.
    switch (style)
    {
        case 0:
        case 20:
        case 21: bounds.setPosition(roundHalfUp(X) - w / 2, roundHalfUp(Y) - h / 2); break;
        case 1:
        case 11:
        case 17: bounds = { roundHalfUp(X) - 7, roundHalfUp(Y) - 7, 15, 15 }; break;
        case 2:
        case 7:
        {
            // `size` is half the thickness of the strip that takes the mouse: the default 6 gives
            // 12 px around a line about 1 px thick, which makes it easy to grab.
            const int height = (int) (2.0f * size);
            bounds = { bounds.getX(), roundHalfUp(Y) - height / 2, w, height };
            break;
        }
        case 3:
        {
            const int width = (int) (2.0f * size);
            bounds = { roundHalfUp(X) - width / 2, bounds.getY(), width, h };
            break;
        }
        // The width of 13 covers the 12 px flag plus the pixel column of the point itself: with X
        // at 100 a left flag spans 88 to 101, a right one 100 to 113.
        case 4: bounds = { flagPointsLeft() ? roundHalfUp(X) - 12 : roundHalfUp(X), bounds.getY(), 13, h }; break;
        case 5: bounds.setY(roundHalfUp(Y) - h / 2); break;
        case 6: bounds.setX(roundHalfUp(X) - w / 2); break;
        // The tag sits on top of the point: with Y = 100 and h = 14 the middle is 93 and the top
        // 86, so the lower edge lies at 100. The next style mirrors this and spans 100 to 114.
        case 8: bounds.setY(roundHalfUp(Y - (float) h * 0.5f) - h / 2); break;
        case 9: bounds.setY(roundHalfUp(Y + (float) h * 0.5f) - h / 2); break;
        case 10:
        case 16:
        {
            const int s = (int) (size + 7.0f);
            bounds = { roundHalfUp(X) - s / 2, roundHalfUp(Y) - s / 2, s, s };
            break;
        }
        case 12:
        case 13:
        case 14:
        case 15:
        case 18:
        case 22: bounds = { roundHalfUp(X) - 8, roundHalfUp(Y) - 8, 16, 16 }; break;
        case 19: bounds = { (int) (X - 5.5f), bounds.getY(), 13, h }; break;
        default: break;
    }
    // A changed size makes JUCE call resized(), which runs this method once more. The second pass
    // arrives at the same size, so the recursion ends there.
    setBounds(bounds);
}

void GraphDragHandle::resized()
{
    updatePosition();
}

//==================================================================================================
void GraphDragHandle::paint(juce::Graphics& g)
{
    // The bounds were rounded to whole pixels, and subtracting them from the exact position keeps
    // the fraction: with X = 100.4 and style 1 the left edge is 93 and cx is 7.4, so slow movement
    // stays smooth.
    const float cx = drawnPosition.x - (float) getX();
    const float cy = drawnPosition.y - (float) getY();
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const bool pressed = isMouseButtonDown();
    const juce::Point<float> centre(cx, cy);
    const auto palette = [this](const juce::Identifier& id) { return findColorFor(this, id.toString()); };

    switch (style)
    {
        case 1:
        case 11:
            // A value outside the axes is drawn at their edge, where the position alone no longer
            // tells it apart, so the range state is passed along.
            drawHandleDot(g, centre, pressed, ! inRange, colour);
            if (style == 11 && selected)
            {
                g.setColour(colour);
                drawCornerBrackets(g, { cx - 5, cy - 5, 10, 10 });
            }
            break;
        case 2:
        case 3:
        {
            g.setColour(colour);
            const float thickness = isMouseOver ? 1.25f : 0.75f;
            if (style == 2)
                g.drawLine(0.0f, cy, w, cy, thickness);
            else
                g.drawLine(cx, 0.0f, cx, h, thickness);
            break;
        }
        case 4:
        {
            // A flag with this text is left out when its value lies below the axis; limiting would
            // otherwise show it at the left end as if it belonged there.
            if (text == "S" && xAxis != nullptr && value.x < xAxis->minimum)
                break;
            const bool left = flagPointsLeft();
            const float top = 0.0f;
            juce::Path flag;
            // JUCE measures these angles clockwise from the top, so pi to 1.5 pi is the lower left
            // quarter and 0.5 pi to pi the lower right one. The circle is centred on the top edge,
            // which makes the flag hang down from it.
            flag.addPieSegment(cx - 12.0f, top - 12.0f, 24.0f, 24.0f, left ? pi : pi * 0.5f, left ? pi * 1.5f : pi, 0.0f);
            g.setColour(palette(ids::selectionmain).withMultipliedAlpha(isMouseOver ? 1.0f : 0.6f));
            g.fillPath(flag);
            g.setColour(palette(ids::textmain));
            g.setFont(boldFont10());
            if (left)
                g.drawText(text, juce::Rectangle<float>(cx - 10.0f, top, 8.0f, 12.0f), juce::Justification::topRight, false);
            else
                g.drawText(text, juce::Rectangle<float>(cx + 2.0f, top, 8.0f, 12.0f), juce::Justification::topLeft, false);
            break;
        }
        case 5:
        case 6: paintGuideTag(g, cx, cy); break;
        case 8:
        case 9:
        {
            // The box is 1 px lower than the component so that it ends at the point without
            // leaving the bounds: for style 8 with h = 14 and cy = 14 it runs from 1 to 14.
            const float y0 = style == 8 ? cy - (h - 1.0f) : cy;
            juce::Path tag;
            addRoundedRectanglePath(tag, 0.0f, y0, w, h - 1.0f, 4.0f, 4.0f, style == 8, style == 8, style == 9, style == 9);
            g.setColour(palette(ids::thresholdflag));
            g.fillPath(tag);
            g.setColour(palette(ids::thresholdtext));
            g.setFont(makeRegularFont10());
            g.drawText(valueTagText(value.y), juce::Rectangle<float>(0.0f, y0, w, h - 1.0f), juce::Justification::centred, true);
            break;
        }
        case 10:
            g.setColour(colour);
            g.drawEllipse(cx - 2.5f, cy - 2.5f, 5.0f, 5.0f, 0.5f);
            break;
        case 12:
        {
            const float s = pressed ? 7.5f : 7.0f;
            if (selected)
            {
                // The halo goes first so that the solid disc covers its middle. Unpressed, the
                // halo measures 9 px and the disc 5 px across.
                g.setColour(thirdAlpha(colour));
                g.fillEllipse(cx - s / 2 - 1, cy - s / 2 - 1, s + 2, s + 2);
            }
            g.setColour(colour);
            g.fillEllipse(cx - s / 2 + 1, cy - s / 2 + 1, s - 2, s - 2);
            break;
        }
        case 13:
        case 14:
        {
            // Distance by which the arrowhead is moved from the point along `angle`: 5 px for a
            // markerDistance of 0, 3 px for 2, and none from 5 on.
            const float t = std::max(5.0f - markerDistance, 0.0f);
            const juce::Point<float> direction(std::sin(angle), -std::cos(angle));
            if (selected)
            {
                g.setColour(thirdAlpha(colour));
                g.strokePath(arrowhead(centre + direction * (t + 0.9f), angle, 7.0f, 3.0f),
                             juce::PathStrokeType(2.0f, juce::PathStrokeType::curved));
            }
            g.setColour(colour);
            const auto head = arrowhead(centre + direction * t, angle, style == 13 ? 5.0f : 4.5f, 1.0f);
            if (style == 13)
                g.fillPath(head);
            else
                g.strokePath(head, juce::PathStrokeType(1.0f));
            break;
        }
        case 15:
        {
            const float s = pressed ? 7.5f : 7.0f;
            if (selected)
            {
                g.setColour(thirdAlpha(colour));
                g.fillRoundedRectangle(cx - s / 2 - 0.5f, cy - s / 2 - 0.5f, s + 1, s + 1, 2.5f);
            }
            g.setColour(colour);
            // Gives a 4 px square, or 4.5 px while pressed; the 1.5 px inset on the left and top
            // keeps it centred on the point.
            const float side = std::max(s - 3.0f, 0.0f);
            g.fillRoundedRectangle(cx - s / 2 + 1.5f, cy - s / 2 + 1.5f, side, side, 0.5f);
            break;
        }
        case 16:
            g.setColour(colour);
            g.fillRect(cx - 2.5f, cy - 2.5f, 5.0f, 5.0f);
            break;
        case 17:
        case 18:
            drawHandleBadge(g, centre, text, colour, badgeColour);
            if (style == 18 && selected)
            {
                g.setColour(colour);
                drawCornerBrackets(g, { cx - 7, cy - 7, 14, 14 });
            }
            break;
        case 19:
        {
            juce::Path tab;
            tab.startNewSubPath(cx, 1.0f);
            tab.lineTo(cx - 5.0f, 6.0f);
            tab.lineTo(cx - 5.0f, 13.0f);
            tab.lineTo(cx + 5.0f, 13.0f);
            tab.lineTo(cx + 5.0f, 6.0f);
            tab.closeSubPath();
            g.setColour(palette(ids::selectionmain).withMultipliedAlpha(isMouseOver ? 1.0f : 0.6f));
            g.fillPath(tab);
            g.setColour(palette(ids::textmain));
            g.setFont(boldFont10());
            g.drawText(text, juce::Rectangle<float>(cx - 4.0f, 1.0f, 8.0f, 12.0f), juce::Justification::centredBottom, false);
            break;
        }
        case 20:
            g.setColour(colour);
            g.drawEllipse(cx - 4.0f, cy - 4.0f, 8.0f, 8.0f, 0.87f);
            break;
        case 21:
        {
            juce::Path arcs;
            // Each arc spans 1.6 radians, the first centred on `angle` and the second on the
            // opposite direction, half a turn back. The final `true` starts a new subpath, without
            // which a straight line would join the two.
            arcs.addCentredArc(cx, cy, 4.0f, 4.0f, 0.0f, angle - 0.8f, angle + 0.8f, true);
            arcs.addCentredArc(cx, cy, 4.0f, 4.0f, 0.0f, angle - 3.9415927f, angle - 2.3415928f, true);
            g.setColour(colour);
            g.strokePath(arcs, juce::PathStrokeType(0.85f));
            break;
        }
        case 22:
        {
            juce::Path shape;
            juce::Point<float> anchor;
            // Selection shows in one of two ways: with a visible secondaryColour as an outline
            // drawn after the body, otherwise as a faint enlarged shape that has to be drawn
            // before the body to stay behind it.
            const bool outlined = selected && ! secondaryColour.isTransparent();
            if (selected && ! outlined)
            {
                makeHandleShape(shape, centre, shapeParameter, angle, pressed ? 1.5f : 1.25f, anchor);
                g.setColour(thirdAlpha(colour));
                g.fillPath(shape);
            }
            makeHandleShape(shape, centre, shapeParameter, angle, pressed ? 0.25f : 0.0f, anchor);
            g.setColour(colour);
            g.fillPath(shape);
            if (outlined)
            {
                makeHandleShape(shape, centre, shapeParameter, angle, pressed ? 1.25f : 1.0f, anchor);
                g.setColour(secondaryColour);
                g.strokePath(shape, juce::PathStrokeType(1.0f));
            }
            break;
        }
        default: break; // 0, 7 and unknown styles draw nothing
    }
}

juce::String GraphDragHandle::guideText(double v, bool withNote)
{
    // The sign is dropped, so -12.34 reads "12.3". The ranges are chosen before rounding: 1234
    // gives "1.23k", while 9.999 still counts as below 10 and gives "10.00".
    const double magnitude = std::abs(v);
    juce::String result;
    if (magnitude < 10.0)
        result = fixed(magnitude, 2);
    else if (magnitude < 100.0)
        result = fixed(magnitude, 1);
    else if (magnitude < 1000.0)
        result = fixed(magnitude, 0);
    else
        result = fixed(magnitude / 1000.0, 2) + "k";

    // Zero has no logarithm, so it gets neither the unit nor a note.
    if (withNote && magnitude > 0.0)
    {
        // Twelve steps per octave, with the reference pitch at note 69. With a reference of
        // log2(440), 450 Hz gives about 69.39, which is note 69 and +39 cents.
        const double n = (std::log2(magnitude) - referencePitchLog2.load()) * 12.0 + 69.0;
        const double nearest = std::round(n);
        const auto cents = (int) std::lround((n - nearest) * 100.0);
        // The sign is written separately from the magnitude so that positive deviations and zero
        // carry a plus as well.
        result << "hz\n" << midiNoteToName((int) nearest) << " " << (cents >= 0 ? "+" : "-") << std::abs(cents) << "c";
    }
    return result;
}

juce::String GraphDragHandle::valueTagText(double v)
{
    return juce::String(formatNumber(v, std::abs(v) > 10.0 ? 3 : 2, false, true)) + "dB";
}

void GraphDragHandle::paintGuideTag(juce::Graphics& g, float cx, float cy)
{
    // pixelOffset moves the tag beside the pointer, but the dashed line must stay on the value, so
    // it is taken out again. For X = 100, an offset of 13 and a width of 28, the left edge is 99
    // and the line falls at local x = 1, which is 100 in the display.
    cx -= pixelOffset.x;
    cy -= pixelOffset.y;
    const auto W = (float) getWidth();
    const auto H = (float) getHeight();
    const auto background = findColorFor(this, ids::mouseguidebackground.toString());
    const auto foreground = findColorFor(this, ids::mouseguideforeground.toString());
    const float dashes[] = { 2.8f, 1.4f };

    const bool frequency = style == 6;
    // The note needs a second line, so it is added from a height of 20 px on; a lower tag shows
    // the bare number.
    const auto label = guideText(frequency ? value.x : value.y, frequency && H >= 20.0f);
    const auto font = makeRegularFont10();
    float tw = 0.0f;
    for (const auto& line : juce::StringArray::fromLines(label))
        tw = std::max(tw, font.getStringWidthFloat(line));

    g.setFont(font);
    if (! frequency)
    {
        if (yAxis == nullptr)
            return;
        // The two pixel ends may come in either order, as a vertical axis usually grows upwards
        // while pixels grow downwards.
        const float low = std::min(yAxis->pixelStart, yAxis->pixelEnd);
        const float high = std::max(yAxis->pixelStart, yAxis->pixelEnd);
        // The raw position is tested because the drawn one may have been limited to the axis. In
        // this negated form a NaN position also draws nothing.
        if (! (rawPosition.y >= low && rawPosition.y <= high))
            return;
        g.setColour(foreground);
        g.drawDashedLine({ 0.0f, cy, W, cy }, dashes, 2);
        // Within 2 px of the lower end the line is kept but the text is left out.
        if (std::abs(rawPosition.y - high) <= 2.0f)
            return;
        // Near the left edge of the display the text moves to the right end of the tag.
        const bool flipped = getX() < 32;
        const juce::Rectangle<float> box(flipped ? W - tw : 0.0f, 2.0f, tw, H - 4.0f);
        g.setColour(background);
        g.fillRoundedRectangle(box, 2.0f);
        g.setColour(foreground);
        g.drawText(label, box.translated(flipped ? -1.0f : 1.0f, 0.0f),
                   flipped ? juce::Justification::centredRight : juce::Justification::centredLeft, false);
        return;
    }

    // A low tag gets an 8 px box at its top, and the dashed line continues below it. The line is
    // drawn after the box so that the fill does not cover it.
    const float boxHeight = H < 20.0f ? 8.0f : H;
    g.setColour(background);
    g.fillRoundedRectangle(2.0f, 0.0f, tw + 2.0f, boxHeight, 2.0f);
    g.setColour(foreground);
    g.drawDashedLine({ cx, 0.0f, cx, H }, dashes, 2);
    const juce::Rectangle<float> textBox(3.0f, 0.0f, tw, boxHeight);
    if (H < 20.0f)
        g.drawText(label, textBox, juce::Justification::centredLeft, true);
    else
        g.drawFittedText(label, textBox.toNearestInt(), juce::Justification::topLeft, 2);
}

//==================================================================================================
bool GraphDragHandle::isResetClick(const juce::MouseEvent& e) const
{
    // Without a default value the same keys make an ordinary press or drag.
    return hasDefaultValue && (e.mods.isAltDown() || (e.mods.isRightButtonDown() && e.mods.isCtrlDown()));
}

void GraphDragHandle::deliver(juce::Point<double> newValue)
{
    // The receiver may delete this handle, so no member is touched after the call, and callers
    // check their SafePointer before going on.
    if (onValueChanged)
        onValueChanged(newValue);
    else if (listener != nullptr)
        listener->graphHandleMoved(this, newValue);
    else
    {
        value = newValue;
        updatePosition();
    }
}

void GraphDragHandle::mouseEnter(const juce::MouseEvent& e)
{
    isMouseOver = true;
    if (listener != nullptr)
        listener->graphHandleMouseEnter(this, e);
    repaint();
}

void GraphDragHandle::mouseExit(const juce::MouseEvent& e)
{
    isMouseOver = false;
    if (listener != nullptr)
        listener->graphHandleMouseExit(this, e);
    repaint();
}

void GraphDragHandle::mouseMove(const juce::MouseEvent& e)
{
    if (style == 2 || style == 3)
        repaint();
    if (listener != nullptr)
        listener->graphHandleMouseMove(this, e);
}

void GraphDragHandle::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (listener != nullptr)
        listener->graphHandleMouseWheelMove(this, e, wheel);
}

void GraphDragHandle::mouseDoubleClick(const juce::MouseEvent& e)
{
    if (onDoubleClick)
        onDoubleClick();
    else if (listener != nullptr)
        listener->graphHandleDoubleClicked(this, e);
}

void GraphDragHandle::mouseDown(const juce::MouseEvent& e)
{
    // The callbacks below may delete the handle; the pointer turns null then, and it is tested
    // after them before members are used again.
    const juce::Component::SafePointer<GraphDragHandle> alive(this);
    valueAtMouseDown = value;
    axisLock = 0;
    // Kept in the parent's coordinates because the handle moves under the pointer: if both move by
    // 10 px the local position stays the same, while the sum with getPosition() shows the 10 px.
    lastMousePosition = e.getPosition() + getPosition();
    isDragging = true;
    if (onMouseDown)
        onMouseDown(e);
    else if (listener != nullptr)
        listener->graphHandlePressed(this, lastMousePosition.x, lastMousePosition.y);
    if (alive == nullptr)
        return;
    if (isResetClick(e))
        deliver(defaultValue);
    if (alive == nullptr)
        return;
    // Taken after the press and reset callbacks, so that a drag starts from where they have put
    // the handle.
    rawPositionAtMouseDown = rawPosition;
    // The offset is for display alone. Left in, it would be converted into the value and make the
    // handle jump at the first drag step.
    dragPosition = rawPosition - pixelOffset;
    repaint();
    // Ctrl with the right button is the reset click, so it does not also count as a right click.
    if (rightClickOnMouseDown && e.mods.isRightButtonDown() && ! e.mods.isCtrlDown() && listener != nullptr)
        listener->graphHandleRightClicked(this, e);
}

void GraphDragHandle::mouseDrag(const juce::MouseEvent& e)
{
    const juce::Component::SafePointer<GraphDragHandle> alive(this);
    if (style == 2 || style == 3)
        repaint();
    if (listener != nullptr)
    {
        // Drag events keep coming while the mouse rests near an edge, so the display can scroll.
        juce::Desktop::getInstance().beginDragAutoRepeat(16);
        listener->graphHandleDragAutoScroll(this, (int) rawPosition.x, (int) rawPosition.y, 16, 10);
        if (alive == nullptr)
            return;
    }

    const auto p = e.getPosition() + getPosition();
    // A coordinate that may not move contributes nothing, so sideways movement on a handle that is
    // only movable vertically ends at the test below without delivering a value.
    const int dx = movableX ? p.x - lastMousePosition.x : 0;
    const int dy = movableY ? p.y - lastMousePosition.y : 0;
    if (dx == 0 && dy == 0)
        return;
    dragDelta = { (float) dx, (float) dy };

    if (lockAxisWithShift)
    {
        // Releasing Shift frees the handle at once. While it is held, the direction is picked when
        // the pointer is more than 2 px from the press, and then stays: 5 px across and 2 px down
        // locks to horizontal. Equal distances leave the choice to a later event.
        if (! e.mods.isShiftDown())
            axisLock = 0;
        else if (axisLock == 0 && juce::roundToInt(e.getDistanceFromDragStart()) > 2)
        {
            const int across = std::abs(e.getDistanceFromDragStartX());
            const int down = std::abs(e.getDistanceFromDragStartY());
            if (down < across)
                axisLock = 1;
            else if (across < down)
                axisLock = 2;
        }
    }

    // The factor applies to this step alone, so pressing or releasing Ctrl in mid-drag causes no
    // jump. The sum is kept in floats because 10 px of fine movement amount to half a pixel.
    const float f = e.mods.isCtrlDown() ? 0.05f : 1.0f;
    dragPosition += juce::Point<float>((float) dx * f, (float) dy * f);
    // This overwrites what the other coordinate had gathered, so movement made against the lock
    // does not return when Shift is released.
    if (axisLock == 1)
        dragPosition.y = rawPositionAtMouseDown.y;
    else if (axisLock == 2)
        dragPosition.x = rawPositionAtMouseDown.x;

    // While the reset keys are held, each step that moves delivers the default again. dragPosition
    // goes on gathering movement meanwhile, and it is not limited to the axes, so if the owner
    // limits the value, the pointer has to come back the same distance before the handle follows.
    juce::Point<double> newValue = defaultValue;
    if (! isResetClick(e) && xAxis != nullptr && yAxis != nullptr)
        newValue = { xAxis->pixelToValue(dragPosition.x), yAxis->pixelToValue(dragPosition.y) };
    deliver(newValue);
    if (alive != nullptr)
        lastMousePosition = p;
}

void GraphDragHandle::mouseUp(const juce::MouseEvent& e)
{
    const juce::Component::SafePointer<GraphDragHandle> alive(this);
    if (isDragging)
    {
        // The release is reported first, then a right click, provided the mouse was not dragged
        // and the press has not already reported it. isDragging is still true during both calls.
        if (listener != nullptr)
            listener->graphHandleReleased(this, e);
        if (alive == nullptr)
            return;
        if (! rightClickOnMouseDown && e.mods.isRightButtonDown() && ! e.mods.isCtrlDown()
            && ! e.mouseWasDraggedSinceMouseDown() && listener != nullptr)
            listener->graphHandleRightClicked(this, e);
        if (alive == nullptr)
            return;
    }
    isDragging = false;
    axisLock = 0;
}

//==================================================================================================
GraphDisplayMouseGuide::GraphDisplayMouseGuide(juce::Component* displayToGuide, DisplayAxis* axis, bool verticalAxis)
    : display(displayToGuide)
{
    if (verticalAxis)
    {
        // updatePosition() does nothing unless both axes exist, so dummyAxis stands in for the
        // direction the guide does not use. It is declared before the marker and therefore
        // outlives it.
        marker = std::make_unique<GraphDragHandle>(&dummyAxis, axis, 5);
        marker->setSize(17, 12);
        marker->movableX = false;
        marker->pixelOffset = { 0.0f, 5.0f };
    }
    else
    {
        marker = std::make_unique<GraphDragHandle>(axis, &dummyAxis, 6);
        marker->setSize(28, 16);
        marker->movableY = false;
        marker->pixelOffset = { 13.0f, 0.0f };
    }
    marker->colour = juce::Colour(0xffc8281e);
    // The marker sits under the pointer; if it took clicks, it would block the display and the
    // handles below it.
    marker->setInterceptsMouseClicks(false, false);
    if (display != nullptr)
    {
        display->addChildComponent(*marker);
        // Events over child components arrive too, so the guide keeps following while the pointer
        // is on a handle.
        display->addMouseListener(this, true);
    }
}

GraphDisplayMouseGuide::~GraphDisplayMouseGuide()
{
    // A display that outlives its guide must not call into it.
    if (display != nullptr)
        display->removeMouseListener(this);
}

juce::Point<float> GraphDisplayMouseGuide::withPinnedCoordinates(juce::Point<float> pixel) const
{
    // A display that is gone or is not a GraphDisplay has nothing to pin, and the pixel passes
    // through unchanged.
    if (auto* graph = dynamic_cast<GraphDisplay*>(display.getComponent()))
    {
        if (graph->guidesPinnedX)
            pixel.x = graph->pinnedGuidePosition.x;
        if (graph->guidesPinnedY)
            pixel.y = graph->pinnedGuidePosition.y;
    }
    return pixel;
}

void GraphDisplayMouseGuide::setPixelPosition(juce::Point<float> pixel)
{
    if (marker->xAxis == nullptr || marker->yAxis == nullptr)
        return;
    const juce::Point<double> newValue(marker->xAxis->pixelToValue(pixel.x), marker->yAxis->pixelToValue(pixel.y));
    // Values are compared rather than pixels, since the same pixel means another value once an
    // axis has changed.
    if (newValue == guideValue)
        return;
    guideValue = newValue;
    updatePending = true;
    if (! deferUpdates)
        applyPendingUpdate();
}

void GraphDisplayMouseGuide::updatePosition()
{
    // Set up front because setPixelPosition() returns early when the value is unchanged, although
    // the marker still has to move if the axes now map that value to another pixel.
    updatePending = true;
    if (marker->xAxis == nullptr || marker->yAxis == nullptr)
        return;
    const juce::Point<float> pixel(marker->xAxis->valueToPixel(guideValue.x), marker->yAxis->valueToPixel(guideValue.y));
    setPixelPosition(withPinnedCoordinates(pixel));
}

void GraphDisplayMouseGuide::applyPendingUpdate()
{
    if (! updatePending)
        return;
    updatePending = false;
    // The marker is changed here and nowhere else after construction, so several recorded changes
    // between two calls cost one move and one repaint.
    marker->setVisible(mouseInside);
    marker->value = guideValue;
    marker->updatePosition();
    marker->repaint();
}

void GraphDisplayMouseGuide::mouseEnter(const juce::MouseEvent&)
{
    if (mouseInside)
        return;
    mouseInside = true;
    updatePending = true;
    if (! deferUpdates)
        applyPendingUpdate();
}

void GraphDisplayMouseGuide::mouseExit(const juce::MouseEvent&)
{
    if (! mouseInside)
        return;
    // Moving from the display onto one of its children produces an exit followed by an enter. With
    // deferUpdates the pair cancels out before it is applied, and the marker does not flicker.
    mouseInside = false;
    updatePending = true;
    if (! deferUpdates)
        applyPendingUpdate();
}

void GraphDisplayMouseGuide::mouseMove(const juce::MouseEvent& e)
{
    if (display == nullptr)
        return;
    // The event may come from a child and carry that child's coordinates, so it is converted to
    // the display's, in which the axes measure.
    setPixelPosition(withPinnedCoordinates(e.getEventRelativeTo(display).position));
}

void GraphDisplayMouseGuide::mouseDrag(const juce::MouseEvent& e)
{
    // JUCE sends drags instead of moves while a button is held; without this the guide would stand
    // still during a drag.
    mouseMove(e);
}

} // namespace dvfx
