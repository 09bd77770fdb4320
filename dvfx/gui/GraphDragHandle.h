#pragma once

#include "dvfx/gui/DisplayAxis.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace dvfx
{

class GraphDragHandle;

// The numbered badge of graph handles and slider thumbs: a circle of 11 px diameter centred on
// `centre`, filled with `badgeColour` unless that is transparent, outlined 0.75 px in `colour`,
// with `text` in `colour` centred by its glyph outline (height 9.35 for one character, 8.25 for
// more; the single digits 1, 4, 5 and 7 are nudged so that they look centred).
void drawHandleBadge(juce::Graphics& g, juce::Point<float> centre, const juce::String& text, juce::Colour colour,
                     juce::Colour badgeColour);

// Told what happens to a graph handle: a GraphDragHandle or any other handle component on a
// graph (a ring turned like a knob, for one) reports through it, passing itself first. Every
// operation is empty by default.
class GraphHandleListener
{
public:
    virtual ~GraphHandleListener() = default;
    // Press (unless the handle's onMouseDown is set); x, y in the display's coordinates.
    virtual void graphHandlePressed(juce::Component*, int /*x*/, int /*y*/) {}
    // A new value from a drag or reset (unless onValueChanged is set).
    virtual void graphHandleMoved(juce::Component*, juce::Point<double> /*newValue*/) {}
    virtual void graphHandleReleased(juce::Component*, const juce::MouseEvent&) {}
    // Double click (unless onDoubleClick is set).
    virtual void graphHandleDoubleClicked(juce::Component*, const juce::MouseEvent&) {}
    virtual void graphHandleRightClicked(juce::Component*, const juce::MouseEvent&) {}
    // Every drag step, with the handle's raw pixel position and the margins in which the display
    // should scroll; the result is not used.
    virtual bool graphHandleDragAutoScroll(juce::Component*, int /*x*/, int /*y*/, int /*marginX*/, int /*marginY*/)
    {
        return false;
    }
    virtual void graphHandleMouseEnter(juce::Component*, const juce::MouseEvent&) {}
    virtual void graphHandleMouseExit(juce::Component*, const juce::MouseEvent&) {}
    virtual void graphHandleMouseMove(juce::Component*, const juce::MouseEvent&) {}
    virtual void graphHandleMouseWheelMove(juce::Component*, const juce::MouseEvent&, const juce::MouseWheelDetails&) {}
};

// A small child of a graph display that stands for a point (x, y) in the display's value space:
// it places itself through two axes of the display, draws one of 23 marker styles and turns
// drags into new values, with a fine mode (Ctrl: a twentieth), an axis lock (Shift with
// lockAxisWithShift), a reset click to a default value (Alt, or Ctrl with the right button), edge
// auto-scroll requests and callbacks. A new value goes to onValueChanged, else to the listener's
// graphHandleMoved; with neither, the handle takes it itself. With a callback or listener the
// handle's `value` changes only when its owner sets it (and calls updatePosition()).
//
// The owner adds the handle to the display whose axes it uses (so that the handle's parent
// coordinates are the display's pixels) and sets its size where the style keeps the size.
// Styles: 0, 7 nothing; 1 dot; 2, 3 horizontal and vertical lines; 4 flag; 5, 6 mouse-guide tags;
// 8, 9 value tags above and below the point; 10, 20 rings; 11 dot with selection brackets; 12 disc;
// 13, 14 arrowheads; 15, 16 squares; 17, 18 numbered badges; 19 tab; 21 two arcs; 22 the handle
// shape of makeHandleShape. Message thread only.
class GraphDragHandle : public juce::Component, public juce::SettableTooltipClient
{
public:
    GraphDragHandle(DisplayAxis* xAxis, DisplayAxis* yAxis, int style);

    // Recomputes inRange, rawPosition and drawnPosition from `value` and sets the bounds the style
    // asks for. Call after changing the value, the axes, pixelOffset or the flags.
    virtual void updatePosition();

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    // The text of a mouse-guide tag for a value: the magnitude with 2, 1 or 0 decimals below 10,
    // 100 and 1000, from 1000 on in thousands with 2 decimals and "k"; with `withNote` (a
    // frequency) followed by "hz" and a line with the nearest note and its deviation in cents.
    static juce::String guideText(double value, bool withNote);
    // The text of a value tag (styles 8 and 9): the y value with 3 significant digits above 10 in
    // magnitude, else 2, and "dB".
    static juce::String valueTagText(double value);

    std::function<void(const juce::MouseEvent&)> onMouseDown;
    std::function<void(juce::Point<double>)> onValueChanged;
    std::function<void()> onDoubleClick;
    DisplayAxis* xAxis = nullptr;
    DisplayAxis* yAxis = nullptr;
    juce::Point<double> value;
    bool selected = false;
    bool movableX = true;
    bool movableY = true;
    juce::Point<float> fixedPixel;
    // Pins the raw position of a non-movable coordinate to fixedPixel.
    bool pinFixedCoordinate = false;
    // Draws the handle at the value limited to the axis ranges.
    bool clampToAxes = true;
    bool inRange = true;
    juce::Point<float> drawnPosition;
    juce::Point<float> rawPosition;
    juce::Point<float> pixelOffset;
    float angle = 0.0f; // radians, 0 up, clockwise
    float markerDistance = 0.0f;
    float shapeParameter = 0.0f;
    juce::Colour colour { 0xff000000 };
    juce::Colour secondaryColour;
    juce::String text;
    juce::Colour badgeColour { 0xffffffff };
    int style = 0;
    GraphHandleListener* listener = nullptr;
    juce::Point<int> lastMousePosition;
    juce::Point<float> dragDelta;
    bool isMouseOver = false;
    bool isDragging = false;
    juce::Point<double> valueAtMouseDown;
    juce::Point<float> rawPositionAtMouseDown;
    bool lockAxisWithShift = false;
    bool rightClickOnMouseDown = false;
    int axisLock = 0; // 0 none, 1 horizontal only, 2 vertical only
    bool flagOnLeft = true;
    bool autoFlipFlag = false;
    juce::Point<float> dragPosition;
    bool hasDefaultValue = false;
    juce::Point<double> defaultValue;
    float size = 6.0f;

private:
    // Whether the flag of style 4 points left now.
    bool flagPointsLeft() const;
    // Whether the keys of a reset click are held (Alt, or Ctrl with the right button).
    bool isResetClick(const juce::MouseEvent& e) const;
    void deliver(juce::Point<double> newValue);
    void paintGuideTag(juce::Graphics& g, float cx, float cy);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(GraphDragHandle)
};

// A marker that follows the mouse over a graph display and shows the value under the pointer on
// one axis: a level guide (a dashed line across with the level, style 5) or a frequency guide (a
// dashed line down with the frequency, style 6). The marker is hidden until the pointer enters the
// display and hidden again when it leaves. With deferUpdates (the default) changes are only
// recorded; the display applies them in its own refresh (applyPendingUpdate). The guide owns its
// marker; it listens to the display's mouse events (also over its children) and stops listening
// when it is deleted. Either may be deleted first.
class GraphDisplayMouseGuide : public juce::MouseListener
{
public:
    // `display` receives the marker as a hidden child; `axis` is the display's axis the guide
    // reads (the vertical one when `verticalAxis`).
    GraphDisplayMouseGuide(juce::Component* display, DisplayAxis* axis, bool verticalAxis);
    ~GraphDisplayMouseGuide() override;

    // Takes the values under a pixel of the display; a change is recorded (and applied at once
    // unless deferUpdates).
    void setPixelPosition(juce::Point<float> pixel);
    // Maps the guide's value to pixels again (after the display's axes changed or its guides were
    // pinned or unpinned) and takes it as a new position.
    void updatePosition();
    // Shows or hides the marker and moves it to the guide's value, when a change is pending.
    void applyPendingUpdate();

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;

    bool deferUpdates = true;
    bool updatePending = false;
    juce::Point<double> guideValue { -1.0, -1.0 };
    bool mouseInside = false;
    juce::Component::SafePointer<juce::Component> display;
    DisplayAxisLinear dummyAxis;
    std::unique_ptr<GraphDragHandle> marker;

private:
    // The point with the display's pinned coordinates put in.
    juce::Point<float> withPinnedCoordinates(juce::Point<float> pixel) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(GraphDisplayMouseGuide)
};

} // namespace dvfx
