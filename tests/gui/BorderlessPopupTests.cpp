// The borderless popup: where it sits inside its parent, and how long it stays open (a click
// outside, Escape, the close command, its window losing the focus; not merely because the window
// system has not reported the process as the foreground one).

#include "dvfx/gui/BorderlessPopup.h"
#include "gui/support/EditorHarness.h"

namespace
{
using namespace fwtest::gui;

// The target is in the parent's coordinates. The expected rectangle is the content's size centred
// on the target, cut to the parent's size and then moved inside it. For the right edge case: 270 +
// 15 - 40 = 245, but the last position that fits is 300 - 80 = 220.
struct PlacementCase
{
    const char* what;
    juce::Rectangle<int> target;
    int contentWidth, contentHeight;
    juce::Rectangle<int> expected;
};

TEST(BorderlessPopupPlacement, CentresOnTheTargetAndStaysInsideTheParent)
{
    // Parent 300 x 200.
    const PlacementCase cases[] = {
        { "centred on the target", { 100, 80, 40, 40 }, 80, 40, { 80, 80, 80, 40 } },
        { "odd sizes use integer halves", { 101, 81, 41, 41 }, 81, 41, { 81, 81, 81, 41 } },
        { "near the right edge: moved left to end at it", { 270, 80, 30, 30 }, 80, 40, { 220, 75, 80, 40 } },
        { "near the left and top edges", { -10, -10, 20, 20 }, 80, 40, { 0, 0, 80, 40 } },
        { "near the bottom edge", { 100, 190, 20, 20 }, 80, 40, { 70, 160, 80, 40 } },
        { "wider than the parent: cut, at its left edge", { 200, 80, 40, 40 }, 400, 40, { 0, 80, 300, 40 } },
        { "taller than the parent: cut, at its top edge", { 100, 150, 40, 40 }, 80, 260, { 80, 0, 80, 200 } },
    };
    for (const auto& c : cases)
    {
        // Declared before the popup so that they outlive it: locals are destroyed in reverse
        // order, and the popup takes plain pointers to both.
        juce::Component parent, content;
        parent.setSize(300, 200);
        content.setSize(c.contentWidth, c.contentHeight);
        dvfx::BorderlessPopup popup(&content, c.target, &parent);
        EXPECT_EQ(popup.getBounds(), c.expected) << c.what;
        EXPECT_EQ(popup.getParentComponent(), &parent) << c.what;
        EXPECT_TRUE(popup.isVisible()) << c.what;
        // The popup adds no border, so the content starts at its top left corner.
        EXPECT_EQ(content.getPosition(), juce::Point<int>()) << c.what;
    }
}

TEST(BorderlessPopupPlacement, GoesOnTopAndFollowsItsContentsSize)
{
    juce::Component parent, sibling, content;
    parent.setSize(300, 200);
    parent.addAndMakeVisible(sibling);
    content.setSize(80, 40);
    dvfx::BorderlessPopup popup(&content, { 260, 100, 40, 20 }, &parent);
    // Children with a higher index are drawn later, so index 1 is in front of the sibling at 0.
    EXPECT_EQ(parent.getIndexOfChildComponent(&popup), 1);

    // The popup first stands at x = 220. With a width of 120, centring on 280 again gives 220, and
    // the right edge pushes it back to 300 - 120 = 180.
    content.setSize(120, 40);
    EXPECT_EQ(popup.getBounds(), juce::Rectangle<int>(180, 90, 120, 40)) << "placed again against the right edge";
}

// A content that takes the keyboard focus, counting how it is told that its popup closed.
struct FocusContent : juce::Component, dvfx::BorderlessPopupListener
{
    // The size is set here because the popup takes its own size from the content.
    FocusContent()
    {
        setWantsKeyboardFocus(true);
        setSize(80, 40);
    }
    // Both counters are used without a null check, so they have to be connected before the object
    // can be closed or destroyed.
    ~FocusContent() override { ++*deletions; }
    void popupClosed(dvfx::BorderlessPopup*) override { ++*closings; }
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::orange); }

    int* closings = nullptr;
    int* deletions = nullptr;
};

class BorderlessPopupTest : public ToolkitFixture
{
protected:
    // Opens a popup over (100, 100, 40, 40) of the editor, with the focus in its content.
    dvfx::BorderlessPopup& open(bool withFocus = true)
    {
        // The test does not delete the content or the callback; closing the popup ends the
        // content, which the deletions counter records.
        auto* content = new FocusContent();
        content->closings = &closings;
        content->deletions = &deletions;
        // The content is passed twice: as the component to show and as the listener to be told
        // about the closing.
        auto* callback = new dvfx::BorderlessPopupCallback(content, { 100, 100, 40, 40 }, &editor(), content);
        auto& popup = callback->getPopup();
        if (withFocus)
            input::focus(*content);
        return popup;
    }

    // Needs both signs: the popup has left the editor and its content was destroyed exactly once.
    // A test that opens a second popup has to set deletions back to 0.
    bool popupGone() { return findChild<dvfx::BorderlessPopup>(editor()) == nullptr && deletions == 1; }

    int closings = 0;
    int deletions = 0;
};

TEST_F(BorderlessPopupTest, StaysOpenWhileItsWindowKeepsTheFocus)
{
    auto& popup = open();
    EXPECT_TRUE(popup.isCurrentlyModal());
    pump(700);
    EXPECT_NE(findChild<dvfx::BorderlessPopup>(editor()), nullptr) << "three focus checks have passed";
    EXPECT_TRUE(popup.isVisible());
    EXPECT_EQ(closings, 0);

    // The command is posted, not carried out in place, so the message loop has to run before the
    // popup is gone.
    popup.postCommandMessage(dvfx::BorderlessPopup::closeCommand);
    EXPECT_TRUE(pumpUntil([this] { return popupGone(); }));
    EXPECT_EQ(closings, 1);
}

TEST_F(BorderlessPopupTest, ClosesWhenAnotherApplicationTakesTheFocus)
{
    open();
    // Created after the popup has the focus: this test is about losing it.
    ForeignWindow otherApplication;
    const auto start = juce::Time::getMillisecondCounter();
    EXPECT_TRUE(pumpUntil([this] { return popupGone(); }, 2000));
    // The wait allows 2000 ms so that a late close is still seen, and the limit here then reports
    // it as too slow. The counter is unsigned, so the difference survives a wrap-around.
    EXPECT_LT(juce::Time::getMillisecondCounter() - start, 600u) << "within a focus check or two";
    EXPECT_EQ(closings, 1);
}

TEST_F(BorderlessPopupTest, OpenedWhileAnotherApplicationIsInFrontItWaitsForTheFocus)
{
    // The reverse order of the previous test: the popup never had the focus, so there is none to
    // lose yet.
    ForeignWindow otherApplication;
    ASSERT_FALSE(juce::Process::isForegroundProcess());
    auto& popup = open(false);
    pump(700);
    ASSERT_NE(findChild<dvfx::BorderlessPopup>(editor()), nullptr) << "not closed because the process is in the back";

    input::click(popup, { 10, 10 });
    // The argument true counts focus in a child as well, since it is the content that takes it.
    ASSERT_TRUE(pumpUntil([&popup] { return popup.hasKeyboardFocus(true); }, 1000));
    // Long enough for another focus check, which now runs with the focus inside.
    pump(300);
    EXPECT_NE(findChild<dvfx::BorderlessPopup>(editor()), nullptr);
    popup.postCommandMessage(dvfx::BorderlessPopup::closeCommand);
    EXPECT_TRUE(pumpUntil([this] { return popupGone(); }));
}

TEST_F(BorderlessPopupTest, ClosesOnEscapeAndOnAClickOutside)
{
    open();
    input::pressKey(juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_TRUE(pumpUntil([this] { return popupGone(); }));

    // popupGone() expects exactly one deletion, so the count starts again for the second popup.
    // closings runs on and ends at 2.
    deletions = 0;
    auto& popup = open();
    input::click(popup, { 10, 10 });
    EXPECT_NE(findChild<dvfx::BorderlessPopup>(editor()), nullptr) << "a click inside keeps it";
    // The popup covers (80, 100, 80, 40) in the editor, so this point lies well outside it.
    input::click(editor(), { 400, 300 });
    EXPECT_TRUE(pumpUntil([this] { return popupGone(); }));
    EXPECT_EQ(closings, 2);
}

TEST_F(BorderlessPopupTest, ACloseCommandAfterThePopupWentIsDropped)
{
    auto& popup = open();
    // A SafePointer turns null when its component is deleted, so it can be read after the plain
    // reference has become invalid.
    juce::Component::SafePointer<dvfx::BorderlessPopup> watched(&popup);
    popup.postCommandMessage(dvfx::BorderlessPopup::closeCommand);
    popup.postCommandMessage(dvfx::BorderlessPopup::closeCommand);
    EXPECT_TRUE(pumpUntil([this] { return popupGone(); }));
    EXPECT_EQ(watched.getComponent(), nullptr);
    // Gives the second command time to arrive, which must neither touch the deleted popup nor
    // report a second closing.
    pump(50);
    EXPECT_EQ(closings, 1);
}

TEST_F(BorderlessPopupTest, AListenerDestroyedWhileOpenIsNotCalled)
{
    struct Listener : dvfx::BorderlessPopupListener
    {
        void popupClosed(dvfx::BorderlessPopup*) override { ADD_FAILURE() << "called after its end"; }
    };
    auto listener = std::make_unique<Listener>();
    auto* content = new FocusContent();
    content->closings = &closings;
    content->deletions = &deletions;
    auto* callback = new dvfx::BorderlessPopupCallback(content, { 10, 10, 20, 20 }, &editor(), listener.get());
    // The listener ends before the popup closes, so the callback has to notice that it is gone and
    // must not keep a plain pointer to it. The content is a separate object here and still records
    // its deletion.
    listener.reset();
    callback->getPopup().postCommandMessage(dvfx::BorderlessPopup::closeCommand);
    EXPECT_TRUE(pumpUntil([this] { return popupGone(); }));
}

} // namespace
