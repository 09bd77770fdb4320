// The graph drag handle and the mouse guide: where each style puts the handle, dragging it in a
// real window (both axes, limits, fine mode, axis lock, reset, fixed axes, right clicks, the
// listener's calls), the guide following the pointer with its value tag, the tag texts, the
// lifetimes of guide and display in either order, and pictures of every style.

#include "dvfx/gui/GraphDisplay.h"
#include "dvfx/gui/GraphDragHandle.h"
#include "dvfx/gui/PluginComponent.h"
#include "gui/support/BoundWidgetFixture.h"
#include "product/definitions/ColourIds.h"

#include <cmath>

namespace
{
using namespace fwtest::gui;
using input::Button;
using Point = juce::Point<double>;

// A display of 300 x 200 whose x axis runs 0..100 over 0..300 px and y axis 0..10 over 200..0.
struct TestDisplay : dvfx::GraphDisplay
{
    // The maxima and axis pointers are set before setSize, because setSize calls resized() at once
    // and that computes the pixel scales.
    TestDisplay()
    {
        across.maximum = 100.0;
        upward.maximum = 10.0;
        xAxis = &across;
        yAxis = &upward;
        setSize(300, 200);
    }
    void resized() override
    {
        across.pixelStart = 0.0f;
        across.pixelEnd = (float) getWidth();
        // The y axis starts at the bottom edge, so larger values lie higher: one unit is 20 px and
        // the value 5 sits at 200 - 5 * 20 = 100.
        upward.pixelStart = (float) getHeight();
        upward.pixelEnd = 0.0f;
        // Rescaling follows the new pixel ends, since a scale computed earlier would still map
        // values onto the old size.
        across.updateScale();
        upward.updateScale();
    }
    void paint(juce::Graphics& g) override { paintGraph(g); }

    // Held by value, so the pointers given to a handle or a guide are good just as long as this
    // display lives.
    dvfx::DisplayAxisLinear across, upward;
};

// Notes the listener calls.
struct Recorder : dvfx::GraphHandleListener
{
    void graphHandlePressed(juce::Component*, int x, int y) override { calls.add("pressed " + juce::String(x) + "," + juce::String(y)); }
    // Plays the part of the owner: it stores the new value in the handle and repositions it, so a
    // handle with this listener follows the drag and the next gesture has to start where it ended.
    // The sender must be a GraphDragHandle.
    void graphHandleMoved(juce::Component* c, Point v) override
    {
        moves.push_back(v);
        auto* h = dynamic_cast<dvfx::GraphDragHandle*>(c);
        h->value = v;
        h->updatePosition();
    }
    void graphHandleReleased(juce::Component*, const juce::MouseEvent&) override { calls.add("released"); }
    void graphHandleDoubleClicked(juce::Component*, const juce::MouseEvent&) override { calls.add("double"); }
    void graphHandleRightClicked(juce::Component*, const juce::MouseEvent&) override { calls.add("right"); }
    // Counts the requests and keeps the margins of the latest one. The answer is false each time.
    bool graphHandleDragAutoScroll(juce::Component*, int, int, int marginX, int marginY) override
    {
        ++autoScrolls;
        margins = { marginX, marginY };
        return false;
    }
    void graphHandleMouseEnter(juce::Component*, const juce::MouseEvent&) override { calls.add("enter"); }
    void graphHandleMouseExit(juce::Component*, const juce::MouseEvent&) override { calls.add("exit"); }

    juce::StringArray calls;
    std::vector<Point> moves;
    int autoScrolls = 0;
    juce::Point<int> margins;
};

class HandleTest : public BoundWidgetFixture
{
protected:
    void SetUp() override
    {
        BoundWidgetFixture::SetUp();
        addToEditor(display, { 50, 50, 300, 200 });
        // The handle gets pointers to the display's own axes. The last argument is the style, here
        // 1, which the table below expects as a 15 x 15 box around the point.
        handle = std::make_unique<dvfx::GraphDragHandle>(&display.across, &display.upward, 1);
        display.addAndMakeVisible(*handle);
        place({ 50.0, 5.0 }); // the pixel (150, 100)
    }
    // The handle goes before the fixture tears down the editor and before the display, whose axes
    // it points to, is destroyed with the test object.
    void TearDown() override
    {
        handle.reset();
        BoundWidgetFixture::TearDown();
    }

    // Assigning the value alone leaves the bounds as they were; updatePosition() turns it into
    // pixels. No listener or callback is expected from this path, so tests use it to set a
    // starting point.
    void place(Point value)
    {
        handle->value = value;
        handle->updatePosition();
    }
    // Drags in the display's coordinates (the handle moves under the pointer while it is dragged).
    void dragOnDisplay(juce::Point<float> from, juce::Point<float> to, int steps = 8, Button button = Button::left)
    {
        input::drag(display, from, to, steps, button);
    }

    TestDisplay display;
    std::unique_ptr<dvfx::GraphDragHandle> handle;
};

// One row of the placement table. Some styles take part of their result from the bounds they had
// before: style 2 keeps x 10 and width 280 and gets just its y and height from the point, style 3
// does the same with the axes exchanged. Style 0 keeps its size of 9 x 7 and is centred, 150 - 9 /
// 2 = 146 and 100 - 7 / 2 = 97.
struct BoundsCase
{
    int style;
    juce::Rectangle<int> before; // the bounds the owner gave
    juce::Rectangle<int> expected;
};

// The point (150, 100) with size 6; integer halves round towards zero.
const BoundsCase boundsCases[] = {
    { 0, { 0, 0, 9, 7 }, { 146, 97, 9, 7 } },      { 1, {}, { 143, 93, 15, 15 } },
    { 2, { 10, 0, 280, 4 }, { 10, 94, 280, 12 } },   { 3, { 0, 20, 4, 180 }, { 144, 20, 12, 180 } },
    { 4, { 0, 0, 5, 14 }, { 138, 0, 13, 14 } },      { 5, { 0, 0, 17, 12 }, { 0, 94, 17, 12 } },
    { 6, { 0, 0, 28, 16 }, { 136, 0, 28, 16 } },     { 8, { 3, 0, 40, 14 }, { 3, 86, 40, 14 } },
    { 9, { 3, 0, 40, 14 }, { 3, 100, 40, 14 } },     { 10, {}, { 144, 94, 13, 13 } },
    { 11, {}, { 143, 93, 15, 15 } },                 { 12, {}, { 142, 92, 16, 16 } },
    { 18, {}, { 142, 92, 16, 16 } },                 { 19, { 0, 0, 3, 14 }, { 144, 0, 13, 14 } },
    { 21, { 0, 0, 10, 10 }, { 145, 95, 10, 10 } },
};

TEST_F(HandleTest, EachStylePlacesItsBoundsAroundThePoint)
{
    for (const auto& c : boundsCases)
    {
        handle->style = c.style;
        // The starting bounds are set anew for each row, because a style that keeps a width or
        // height would otherwise inherit it from the row before.
        handle->setBounds(c.before);
        handle->updatePosition();
        EXPECT_EQ(handle->getBounds(), c.expected) << "style " << c.style;
    }

    // Flags point right near the left edge when they may flip, and left near the right edge.
    handle->style = 4;
    // In the table a left flag begins 12 px left of its point, so at x = 6 it would begin at -6,
    // outside the display. Flipped, it begins at the point itself.
    handle->autoFlipFlag = true;
    place({ 2.0, 5.0 }); // x = 6
    EXPECT_EQ(handle->getX(), 6) << "a left flag at the left edge points right";
    // The mirrored case: a right flag 13 px wide at 294 would end at 307, past the 300 px display,
    // so it is expected to turn and begin at 282.
    handle->flagOnLeft = false;
    place({ 98.0, 5.0 }); // x = 294
    EXPECT_EQ(handle->getX(), 294 - 12) << "a right flag at the right edge points left";
}

TEST_F(HandleTest, ValuesOutsideTheAxesAreDrawnAtTheEdgeAsAnOutline)
{
    // rawPosition follows the axis beyond its ends, 150 * 3 = 450 and 200 + 3 * 20 = 260, while
    // drawnPosition is held at the corner (300, 200).
    place({ 150.0, -3.0 });
    EXPECT_FALSE(handle->inRange);
    EXPECT_EQ(handle->drawnPosition, juce::Point<float>(300, 200));
    EXPECT_EQ(handle->rawPosition, juce::Point<float>(450, 260));
    // NaN compares false with both ends of the axis, so it needs a defined result of its own: the
    // marker must still get a finite pixel, here 0.
    place({ std::nan(""), 5.0 });
    EXPECT_EQ(handle->drawnPosition.x, 0.0f) << "NaN takes the axis minimum";
    // Without clamping there is no edge to hold the marker, so the same value counts as in range
    // and is drawn at its raw position.
    handle->clampToAxes = false;
    place({ 150.0, -3.0 });
    EXPECT_TRUE(handle->inRange);
    EXPECT_EQ(handle->drawnPosition, handle->rawPosition);
    handle->clampToAxes = true;

    // At the right edge, just outside the range the dot is an outline (its middle stays empty),
    // just inside it is filled.
    const auto middle = [this] { return colourAt(pictureInEditor(*handle, 1.0f), 6, 7); };
    // 100.5 lies at 301.5 px and is drawn at 300, which puts the 15 px box at 300 - 7 = 293.
    // Column 6 of the box is then display column 299, the last one inside the display, which is
    // why the sample is not taken at column 7.
    place({ 100.5, 5.0 });
    EXPECT_EQ(handle->getX(), 293);
    EXPECT_FALSE(closeColours(middle(), handle->colour, 60));
    // 99.9 lies at 299.7 px, still on the axis, so nearly the same place must now show the
    // handle's own colour.
    place({ 99.9, 5.0 });
    EXPECT_TRUE(closeColours(middle(), handle->colour, 10));
}

// The three drags build on one another: each starts at the pixel where the one before left the
// handle, since a press elsewhere would miss it.
TEST_F(HandleTest, DragMovesTheValueAlongBothAxesAndCtrlMovesItATwentiethAsFar)
{
    dragOnDisplay({ 150, 100 }, { 180, 80 });
    EXPECT_NEAR(handle->value.x, 60.0, 1e-6) << "30 px are 10 units";
    EXPECT_NEAR(handle->value.y, 6.0, 1e-6) << "20 px up are 1 unit";
    EXPECT_EQ(handle->getBounds().getCentre(), juce::Point<int>(180, 80)) << "without a callback it moves itself";

    // The key is down before the press and released after the drag, so the whole gesture runs in
    // fine mode. A twentieth of 100 px is 5 px, and 5 px of 300 are 5/3 units.
    input::holdKeys(juce::ModifierKeys(juce::ModifierKeys::ctrlModifier));
    dragOnDisplay({ 180, 80 }, { 280, 80 }, 10);
    input::releaseKeys();
    EXPECT_NEAR(handle->value.x, 60.0 + 5.0 / 3.0, 1e-4) << "100 px with Ctrl move it by 5 px";

    // Dragged past the edge the value goes on; the marker stays at the edge.
    dragOnDisplay({ 185, 80 }, { 185, -30 });
    // The drag goes up by 110 px, which is 5.5 units on top of 6. The value passes the axis
    // maximum of 10 because clamping concerns where the marker is drawn, not what is stored.
    EXPECT_NEAR(handle->value.y, 11.5, 1e-4);
    EXPECT_FALSE(handle->inRange);
    EXPECT_EQ(handle->drawnPosition.y, 0.0f);
}

// Shift chooses the axis from the movement, movableY rules one out beforehand. The handle is
// checked after each drag, because the next one starts from that place.
TEST_F(HandleTest, ShiftLocksTheDragToItsMainDirectionAndFixedAxesStay)
{
    handle->lockAxisWithShift = true;
    input::holdKeys(juce::ModifierKeys(juce::ModifierKeys::shiftModifier));
    dragOnDisplay({ 150, 100 }, { 210, 90 }, 12); // mostly to the right: the height is kept
    input::releaseKeys();
    // 60 px to the right are 20 units, from 50 to 70. The 10 px of height would have made y 5.5
    // without the lock.
    EXPECT_NEAR(handle->value.x, 70.0, 1e-6);
    EXPECT_NEAR(handle->value.y, 5.0, 1e-6);

    // Shift is up by now, so what holds y in the next two drags is this flag alone. The first is
    // purely vertical and must change nothing; the second still moves x by -30 px, or 10 units.
    handle->movableY = false;
    dragOnDisplay({ 210, 100 }, { 210, 40 }, 4);
    EXPECT_NEAR(handle->value.y, 5.0, 1e-6) << "a fixed axis does not move";
    dragOnDisplay({ 210, 100 }, { 180, 60 }, 4);
    EXPECT_NEAR(handle->value.x, 60.0, 1e-6);
    EXPECT_NEAR(handle->value.y, 5.0, 1e-6);
}

// A reset gesture replaces the dragged value by the default for as long as it lasts, so the
// pointer's travel must not show in any of the recorded moves.
TEST_F(HandleTest, ResetClickDeliversTheDefaultOnPressAndEveryDragStep)
{
    Recorder recorder;
    handle->listener = &recorder;
    handle->hasDefaultValue = true;
    handle->defaultValue = { 20.0, 2.0 };
    input::holdKeys(juce::ModifierKeys(juce::ModifierKeys::altModifier));
    dragOnDisplay({ 150, 100 }, { 170, 120 }, 4);
    input::releaseKeys();
    // Without this check the loop below would pass on an empty list.
    ASSERT_FALSE(recorder.moves.empty());
    for (const auto& v : recorder.moves)
        EXPECT_EQ(v, Point(20.0, 2.0));
    EXPECT_GE(recorder.moves.size(), 2u) << "on press and while dragging";

    // Cleared so that the count below belongs to the click alone. The recorder has moved the
    // handle to its default at pixel (60, 160), hence the click on the handle's current centre
    // instead of a fixed position.
    recorder.moves.clear();
    input::holdKeys(juce::ModifierKeys(juce::ModifierKeys::ctrlModifier));
    input::click(*handle, input::centreOf(*handle), Button::right);
    input::releaseKeys();
    ASSERT_EQ(recorder.moves.size(), 1u) << "Ctrl with the right button resets too";
    EXPECT_FALSE(recorder.calls.contains("right")) << "and is no right click";
}

// The gestures share one recorder and one handle. The calls are cleared between them, so a "right"
// left over from one cannot satisfy or spoil the next check.
TEST_F(HandleTest, ListenerHearsPressDragReleaseAndRightClicksWithoutMovement)
{
    Recorder recorder;
    handle->listener = &recorder;
    dragOnDisplay({ 150, 100 }, { 160, 100 }, 2);
    // The position is in the display's coordinates. Within the handle the same press would be near
    // (7, 7).
    EXPECT_TRUE(recorder.calls.contains("pressed 150,100")) << recorder.calls.joinIntoString(" ");
    EXPECT_TRUE(recorder.calls.contains("released"));
    EXPECT_GT(recorder.autoScrolls, 0);
    EXPECT_EQ(recorder.margins, juce::Point<int>(16, 10));
    ASSERT_FALSE(recorder.moves.empty());
    // 10 px are 10/3 units. The last move is compared, as the earlier ones hold the steps on the
    // way.
    EXPECT_NEAR(recorder.moves.back().x, 50.0 + 10.0 / 3.0, 1e-6);

    recorder.calls.clear();
    input::click(*handle, input::centreOf(*handle), Button::right);
    EXPECT_TRUE(recorder.calls.contains("right")) << recorder.calls.joinIntoString(" ");

    recorder.calls.clear();
    // Starts at 160, where the recorder left the handle. The 30 px of travel are what separates
    // this gesture from the right click above.
    dragOnDisplay({ 160, 100 }, { 190, 100 }, 4, Button::right);
    EXPECT_FALSE(recorder.calls.contains("right")) << "a right drag is no right click";

    recorder.calls.clear();
    handle->rightClickOnMouseDown = true;
    // Press and release are sent apart, so the report can be seen while the button is still down.
    input::press(*handle, input::centreOf(*handle), Button::right);
    EXPECT_TRUE(recorder.calls.contains("right")) << "reported on the press";
    input::release(Button::right);
    // Measured from the first "right" to the end of the list: 2 means that one call followed it. A
    // repeated "right" besides that call would give 3.
    EXPECT_EQ(recorder.calls.size() - recorder.calls.indexOf("right"), 2) << "and not again on release";
}

// With both a listener and callbacks set, moves and double clicks must reach the callbacks and not
// the recorder.
TEST_F(HandleTest, CallbacksReplaceTheListener)
{
    Recorder recorder;
    handle->listener = &recorder;
    int presses = 0, doubles = 0;
    std::vector<Point> values;
    handle->onMouseDown = [&presses](const juce::MouseEvent&) { ++presses; };
    // Just stores the values and leaves the handle where it is, which is what the check of
    // handle->value relies on.
    handle->onValueChanged = [&values](Point v) { values.push_back(v); };
    handle->onDoubleClick = [&doubles] { ++doubles; };
    dragOnDisplay({ 150, 100 }, { 165, 100 }, 3);
    EXPECT_EQ(presses, 1);
    ASSERT_FALSE(values.empty());
    // 15 px are 5 units. The last step reaches 55 although the handle's value stayed at 50, so the
    // steps have to add up from the start of the drag and not from the value field.
    EXPECT_NEAR(values.back().x, 55.0, 1e-6);
    EXPECT_EQ(handle->value, Point(50.0, 5.0)) << "with a callback the owner moves the handle";
    EXPECT_TRUE(recorder.moves.empty());
    input::doubleClick(*handle, input::centreOf(*handle));
    EXPECT_EQ(doubles, 1);
    EXPECT_FALSE(recorder.calls.contains("double"));
}

//==================================================================================================
TEST(GuideTexts, MagnitudesWithTheirDecimalsAndTheNoteOfAFrequency)
{
    // The sign is dropped and the decimals shrink as the number grows: 3 gets two, 45.5 one, 440
    // none, and 2000 starts again with two and a k. The note line counts cents from the nearest
    // semitone to a4 = 440: 450 is 1200 * log2(450 / 440), about 39, and 2000 is 26 semitones and
    // 21 cents higher, b6.
    const std::tuple<double, bool, const char*> cases[] = {
        { -6.25, false, "6.25" },   { -45.5, false, "45.5" },     { 3.0, false, "3.00" },
        { 440.0, false, "440" },    { 2000.0, false, "2.00k" },   { 12346.0, false, "12.35k" },
        { 440.0, true, "440hz\na4 +0c" }, { 450.0, true, "450hz\na4 +39c" }, { 2000.0, true, "2.00khz\nb6 +21c" },
    };
    for (const auto& [value, withNote, text] : cases)
        EXPECT_EQ(dvfx::GraphDragHandle::guideText(value, withNote), juce::String::fromUTF8(text)) << value;
    // Unlike the guide text, the value tag keeps the sign.
    EXPECT_EQ(dvfx::GraphDragHandle::valueTagText(-20.5), "-20.5dB");
    EXPECT_EQ(dvfx::GraphDragHandle::valueTagText(-3.0), "-3dB") << "the round-trip check drops a zero that says nothing";
}

// Display and guide are both held by pointer, so a test can delete them in the order it wants to
// examine.
class GuideTest : public BoundWidgetFixture
{
protected:
    void SetUp() override
    {
        BoundWidgetFixture::SetUp();
        display = std::make_unique<TestDisplay>();
        addToEditor(*display, { 50, 50, 300, 200 });
    }
    // The guide goes first here. Resetting a pointer that a test has already emptied does nothing,
    // so both deletion tests can share this.
    void TearDown() override
    {
        guide.reset();
        display.reset();
        BoundWidgetFixture::TearDown();
    }

    std::unique_ptr<TestDisplay> display;
    std::unique_ptr<dvfx::GraphDisplayMouseGuide> guide;
};

TEST_F(GuideTest, FollowsThePointerWithItsTagAndHidesWhenItLeaves)
{
    // The guide makes the marker and owns it, while the display shows it as a child. It stays
    // hidden until a pointer position has been applied.
    guide = std::make_unique<dvfx::GraphDisplayMouseGuide>(display.get(), &display->across, false);
    auto& marker = *guide->marker;
    EXPECT_EQ(marker.getParentComponent(), display.get());
    EXPECT_FALSE(marker.isVisible());
    EXPECT_EQ(marker.getWidth(), 28);

    input::moveTo(*display, { 60, 150 });
    input::moveTo(*display, { 90, 150 });
    EXPECT_TRUE(guide->updatePending);
    EXPECT_FALSE(marker.isVisible()) << "deferred until the display applies it";
    // The test stands in for the display and applies the update by hand, so the values below do
    // not depend on a timer or a repaint: 90 px / 3 = 30.
    guide->applyPendingUpdate();
    EXPECT_TRUE(marker.isVisible());
    EXPECT_NEAR(guide->guideValue.x, 30.0, 1e-4);
    EXPECT_EQ(marker.value.x, guide->guideValue.x);
    // The tag's dashed line sits at the pointer: the marker is shifted by its 13 px offset.
    EXPECT_EQ(marker.getX(), juce::roundToInt(90.0f + 13.0f) - 14);

    const auto picture = render(*display, 2.0f);
    keepImage(picture, "mouse-guide-frequency-200");
    const auto tagColour = dvfx::findColorFor(&marker, dvfx::ids::mouseguideforeground.toString());
    const auto tag = boundsWhere(picture, [tagColour](juce::Colour c) { return closeColours(c, tagColour, 50); });
    // At scale 2 the tag has to lie between the pointer and one marker width of 28 px to its
    // right, 180 to 236, with 2 px of tolerance on the left for soft edges.
    EXPECT_GE(tag.getX(), 2 * 90 - 2);
    EXPECT_LE(tag.getRight(), 2 * (90 + 28));

    // Pinned x: the guide takes the pinned coordinate instead of the pointer's.
    display->guidesPinnedX = true;
    display->pinnedGuidePosition = { 240.0f, 0.0f };
    // Pinning alone sends no mouse event, so the update is requested by hand. The pointer is still
    // at 90, which would give 30; the pinned 240 px give 80.
    guide->updatePosition();
    guide->applyPendingUpdate();
    EXPECT_NEAR(guide->guideValue.x, 80.0, 1e-4);
    display->guidesPinnedX = false;

    // The display covers 50 to 350 by 50 to 250 in the editor, so this point is outside. Hiding is
    // checked after the pending update has been applied.
    input::moveTo(editor(), { 500, 380 });
    guide->applyPendingUpdate();
    EXPECT_FALSE(marker.isVisible());
}

TEST_F(GuideTest, LevelGuideDrawsItsDashedLineAndTagWhileInsideTheAxis)
{
    guide = std::make_unique<dvfx::GraphDisplayMouseGuide>(display.get(), &display->upward, true);
    // Switched off before the first mouse event, so one move is enough and no applyPendingUpdate()
    // is needed.
    guide->deferUpdates = false;
    auto& marker = *guide->marker;
    // The test picks the x itself; the guide is then checked for its vertical place alone.
    marker.setTopLeftPosition(240, marker.getY());
    input::moveTo(*display, { 200, 80 });
    EXPECT_TRUE(marker.isVisible()) << "applied at once without deferring";
    // 80 px from the top are 120 px above the axis start, and 120 / 20 = 6.
    EXPECT_NEAR(guide->guideValue.y, 6.0, 1e-4);
    EXPECT_EQ(marker.getY(), 80 + 5 - 6);
    const auto picture = pictureInEditor(marker, 2.0f);
    keepImage(picture, "mouse-guide-level-200");
    const auto line = dvfx::findColorFor(&marker, dvfx::ids::mouseguideforeground.toString());
    EXPECT_FALSE(boundsWhere(picture, [line](juce::Colour c) { return closeColours(c, line, 50); }).isEmpty());
}

TEST_F(GuideTest, DeletingTheGuideFirstLeavesTheDisplayWorking)
{
    guide = std::make_unique<dvfx::GraphDisplayMouseGuide>(display.get(), &display->across, false);
    guide.reset();
    // The test display adds no children of its own, so a count of 0 shows that the marker has left
    // it.
    EXPECT_EQ(display->getNumChildComponents(), 0) << "the marker went with its guide";
    // The display must not call into the deleted guide (AddressSanitizer watches this).
    input::moveTo(*display, { 40, 40 });
    // Moving, dragging and leaving take different mouse callbacks, and a registration left behind
    // in one of them would show up here.
    input::moveTo(*display, { 120, 60 });
    input::drag(*display, { 120, 60 }, { 150, 70 }, 3);
    input::moveTo(editor(), { 500, 380 });
}

TEST_F(GuideTest, DeletingTheDisplayFirstLeavesTheGuideSafe)
{
    guide = std::make_unique<dvfx::GraphDisplayMouseGuide>(display.get(), &display->across, false);
    input::moveTo(*display, { 40, 40 });
    display.reset();
    // The guide's reference to the display turns null with the deletion. The marker loses its
    // parent but still belongs to the guide, so it can be examined here.
    EXPECT_EQ(guide->display.getComponent(), nullptr);
    EXPECT_EQ(guide->marker->getParentComponent(), nullptr);
    guide.reset(); // must not reach for the display it guided
}

//==================================================================================================
// Every style drawn on a display, selected and not, in both schemes and at two scales.
class HandleStyles : public BoundWidgetFixture
{
protected:
    void drawAll(const juce::String& scheme)
    {
        TestDisplay sheet;
        sheet.setSize(24 * 23, 60);
        sheet.setColors(editor().getColor("dispbackground"), editor().getColor("textmain"));
        addToEditor(sheet, { 0, 0, 24 * 23, 60 });
        // One unit is now 552 / 23 = 24 px across and 60 / 2 = 30 px up, so style + 0.5 falls in
        // the middle of its column and 1.5 and 0.5 fall at y = 15 and 45.
        sheet.across.maximum = 23.0;
        sheet.upward.maximum = 2.0;
        // The maxima changed without a change of size, so nothing else would recompute the scales.
        sheet.resized();
        // Declared after the sheet and therefore destroyed before it, since the handles point to
        // its axes.
        std::vector<std::unique_ptr<dvfx::GraphDragHandle>> handles;
        for (int row = 0; row < 2; ++row)
            for (int style = 0; style < 23; ++style)
            {
                auto h = std::make_unique<dvfx::GraphDragHandle>(&sheet.across, &sheet.upward, style);
                h->colour = editor().getColor("handle");
                h->badgeColour = editor().getColor("dispbackground");
                // Style 22 in the selected row gets a second colour; elsewhere it is the default,
                // fully transparent one.
                h->secondaryColour = style == 22 && row == 1 ? editor().getColor("selectionmain") : juce::Colour();
                h->selected = row == 1;
                h->text = style == 4 || style == 19 ? "A" : juce::String(style % 10);
                h->angle = 0.6f;
                h->shapeParameter = 1.0f;
                // The bounds come before updatePosition(), because several styles keep a part of
                // them. Their centre is the same point that the value maps to.
                h->setBounds(juce::Rectangle<int>(20, 20).withCentre({ style * 24 + 12, row == 0 ? 15 : 45 }));
                h->value = { style + 0.5, row == 0 ? 1.5 : 0.5 };
                h->updatePosition();
                sheet.addAndMakeVisible(*h);
                handles.push_back(std::move(h));
            }
        for (const float scale : { 1.0f, 1.25f, 2.0f })
        {
            const auto picture = pictureInEditor(sheet, scale);
            keepImage(picture, "handle-styles-" + scheme + "-" + juce::String((int) (scale * 100)));
            const auto background = editor().getColor("dispbackground");
            for (const auto& h : handles)
            {
                // Rounded outwards so that a scale of 1.25 cuts off no partly covered pixel, then
                // limited to the picture, as a handle may reach past the sheet.
                const auto area = (sheet.getLocalArea(h.get(), h->getLocalBounds()).toFloat() * scale)
                                      .getSmallestIntegerContainer()
                                      .getIntersection(picture.getBounds());
                const bool drawsSomething = ! boundsWhere(picture.getClippedImage(area), [background](juce::Colour c) {
                                                  return ! closeColours(c, background, 12);
                                              }).isEmpty();
                // Styles 0 and 7 must leave the background alone even when selected, so the
                // comparison works in both directions.
                const bool empty = h->style == 0 || h->style == 7;
                EXPECT_EQ(drawsSomething, ! empty) << "style " << h->style << (h->selected ? " selected" : "");
            }
        }
        editor().removeChildComponent(&sheet);
    }
};

TEST_F(HandleStyles, EveryStyleDrawsInBothSchemes)
{
    drawAll("bright");
    // The sheet copies its colours when it is built, so the scheme changes between the two calls
    // and not within one.
    useScheme("dark");
    drawAll("dark");
}

TEST(HandleBadge, NumberIsCentredInTheCircle)
{
    juce::Image image(juce::Image::ARGB, 40, 40, true);
    {
        // Graphics has a block of its own, so drawing is finished before the pixels are read. The
        // scale of 2 takes the centre (10, 10) to (20, 20).
        juce::Graphics g(image);
        g.fillAll(juce::Colours::white);
        g.addTransform(juce::AffineTransform::scale(2.0f));
        dvfx::drawHandleBadge(g, { 10.0f, 10.0f }, "8", juce::Colours::black, juce::Colours::white);
    }
    // The ring: 11 px across at 2x is 22 px, centred on (20, 20).
    const auto dark = boundsWhere(image, [](juce::Colour c) { return c.getBrightness() < 0.5f; });
    EXPECT_NEAR(dark.getCentreX(), 20, 1);
    EXPECT_NEAR(dark.getCentreY(), 20, 1);
    EXPECT_NEAR(dark.getWidth(), 23, 2);
    // The digit: dark pixels in the middle, apart from the ring.
    const auto digit = boundsWhere(image.getClippedImage({ 14, 13, 12, 14 }), [](juce::Colour c) { return c.getBrightness() < 0.5f; });
    // An empty rectangle has a centre too, so the positions below mean something just when a digit
    // was found. The crop's origin, (14, 13), is added back to compare in image coordinates.
    ASSERT_FALSE(digit.isEmpty());
    EXPECT_NEAR(digit.getCentreX() + 14, 20, 1.5);
    EXPECT_NEAR(digit.getCentreY() + 13, 20, 1.5);
}

} // namespace
