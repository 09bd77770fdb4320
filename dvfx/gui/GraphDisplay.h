#pragma once

#include "dvfx/gui/DisplayAxis.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace dvfx
{

// Base of every graph view: a component with a horizontal and a vertical axis (set by the
// subclass), a background, a grid of tick marks, grid lines and labels queued by paintGrid(), and
// optional ruler lines at its edges. With `cacheBackground` (the default) that static part is
// rendered once into an image at the editor's physical resolution (without an alpha channel while
// the background is opaque), so that the moving content drawn over it on every repaint costs no
// text layout. Message thread only.
//
// A subclass overrides paint() and calls paintGraph() from it, overrides paintGrid() to queue its
// grid with addAxisMark(), and sets its axes' pixel ends in resized(). Whoever changes what the grid
// depends on (axis ranges, texts, colours, marks) drops the image with dropCachedBackground(); a
// change of the image size (component size or display scale) is noticed by paintGraph() itself.
class GraphDisplay : public juce::Component
{
public:
    struct AxisLabel
    {
        juce::Rectangle<float> area;
        juce::String text;
        int justification = juce::Justification::left;
        juce::Colour colour;
    };

    struct AxisMark
    {
        juce::Rectangle<float> area;
        juce::Colour colour;
    };

    GraphDisplay();
    ~GraphDisplay() override;

    // Hooks of displays with mouse guides and draggable handles (nothing, false here).
    virtual void updateMouseGuides() {}
    virtual bool autoScroll(int x, int y, int marginX, int marginY);
    // Fills the whole graphics area with `backgroundColour` unless that is fully transparent.
    virtual void paintBackground(juce::Graphics& g);
    // Queues the grid with addAxisMark() (nothing here).
    virtual void paintGrid(juce::Graphics& g);

    void paint(juce::Graphics& g) override;
    // Hands the wheel to horizontalWheelTarget when the movement is mainly horizontal, else to
    // verticalWheelTarget; nothing when that target is missing.
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    void setColors(juce::Colour background, juce::Colour label);
    // Ruler lines at the left, right and bottom edges (never at the top).
    void setEdgeLines(bool left, bool right, bool bottom);

    // Background, grid, edge lines, marks and labels, through the image cache when it is on.
    void paintGraph(juce::Graphics& g);

    // Queues one tick mark or grid line of `value` on `axis` and, unless `text` is empty, its
    // label. `placement` 0..13 chooses where (0, 1, 13 ticks at the left or right edge of a
    // vertical axis; 2, 3, 11 ticks at the top or bottom edge of a horizontal axis; 4..7 vertical
    // grid lines; 8, 10, 12 horizontal grid lines labelled at the right; 9 a horizontal line
    // without label). Values outside the axis range, marks within 1 px of the area's edges and
    // unknown codes queue nothing. Called from paintGrid() overrides only.
    void addAxisMark(juce::Graphics& g, DisplayAxis* axis, float value, const juce::String& text, const float& length,
                     const int& placement, const juce::Colour& colour);

    // paintBackground(), then the edge lines, the queued marks and the queued labels.
    void drawEdgeLines(juce::Graphics& g);

    // With clipToRoundedCorners: clips to the component's rectangle with the flagged corners
    // rounded by cornerSize.
    void applyRoundedClip(juce::Graphics& g);

    // Makes the next paint render the grid again.
    void dropCachedBackground();

    std::vector<AxisLabel> labels;
    std::vector<AxisMark> marks;
    juce::WeakReference<juce::Component> horizontalWheelTarget;
    juce::WeakReference<juce::Component> verticalWheelTarget;
    bool cacheBackground = true;
    std::unique_ptr<juce::Image> cachedBackground;
    float labelSize = 15.0f;
    // While set, the mouse guides of this display take the pinned coordinate instead of the
    // pointer's.
    bool guidesPinnedX = false;
    bool guidesPinnedY = false;
    juce::Point<float> pinnedGuidePosition;
    float cornerSize = 6.0f;
    bool clipToRoundedCorners = false;
    bool roundTopLeft = false;
    bool roundTopRight = false;
    bool roundBottomLeft = false;
    bool roundBottomRight = false;
    bool leftEdgeLine = false;
    bool topEdgeLine = false;
    bool rightEdgeLine = false;
    bool bottomEdgeLine = false;
    DisplayAxis* xAxis = nullptr;
    DisplayAxis* yAxis = nullptr;
    // The area the placement codes measure in; the whole component while its width is 0 or less.
    juce::Rectangle<float> plotArea;
    juce::Colour backgroundColour { 0xffffffff };
    juce::Colour labelColour { 0xff000000 };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(GraphDisplay)
};

} // namespace dvfx
