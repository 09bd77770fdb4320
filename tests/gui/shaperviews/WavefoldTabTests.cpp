// The wavefold page in the product editor: its layout, the boxes of the selected breakpoint (shown
// only with a selection, named and tagged after it), the mode buttons rescaling x once and lit by
// "asym" only, the add and delete buttons with their limits (add with the last breakpoint at
// x = 1 keeps x strictly increasing), the x box pushing its neighbours like a handle drag and a
// list changed under its drag ending it, one undo step per gesture, and pictures.

#include "dvfx/gui/ComboBoxLargeItems.h"
#include "dvfx/gui/DragLabelVT.h"
#include "dvfx/gui/IconButtonVT.h"
#include "dvfx/gui/dvKnob2.h"
#include "gui/shaperviews/BreakpointLists.h"
#include "gui/shaperviews/ShaperPageFixture.h"
#include "gui/support/BoundWidgetFixture.h"
#include "product/definitions/Identifiers.h"
#include "product/shaperviews/ShaperViewWavefoldEdit.h"
#include "product/shaperviews/WavefoldTab.h"

namespace
{
using namespace fwtest::gui;
namespace ids = dvfx::ids;

// Drives a live WavefoldTab with real pointer input and compares what the page shows with the data
// tree behind it. SetUp puts the page up and keeps `wavefold` and `list`, handles to the nodes the
// page edits, so results are read straight from the tree. Tests bring the list into a known state
// with setBreakpoints, which also empties the undo history, and put startGesture and finishGesture
// around an input whose undo steps they count. Widgets are looked up by name, text or place.
class WavefoldTabTest : public ShaperPageFixture
{
protected:
    void SetUp() override
    {
        ShaperPageFixture::SetUp();
        // Written before the page is added, and without an undo manager, so it leaves no undo step
        // behind.
        params().setProperty(ids::shapertype, 4, nullptr);
        tab = &addPage<WavefoldTab>();
        wavefold = engine(ids::wavefold);
        // A ValueTree is a shared handle, so later edits show through `list` as long as this child
        // node itself is not replaced.
        list = wavefold.getChildWithName(ids::breakpointlist);
    }

    void setBreakpoints(fwtest::wavefold::Points points, bool freeMode = false, std::initializer_list<int> selected = {})
    {
        fwtest::wavefold::setBreakpoints(wavefold, points, freeMode, selected);
        // Pending updates run before the history is cleared, so nothing they record can count as a
        // step of the gesture under test.
        pump(20);
        undoManager().clearUndoHistory();
    }
    std::vector<double> xs() const
    {
        std::vector<double> x;
        for (int j = 0; j < list.getNumChildren(); ++j)
            x.push_back((double) list.getChild(j)[ids::xp]);
        return x;
    }
    // Looks at direct children, hidden ones included, and returns the first with this text. With
    // no match it throws, which fails the test at the lookup.
    juce::TextButton& button(const juce::String& text)
    {
        for (auto* c : tab->getChildren())
            if (auto* b = dynamic_cast<juce::TextButton*>(c); b != nullptr && b->getButtonText() == text)
                return *b;
        throw std::runtime_error(("no button " + text).toStdString());
    }
    // Both boxes carry the same component name, so the index tells them apart: 0 is x, 1 is y.
    dvfx::DragLabelVT& xBox() { return named<dvfx::DragLabelVT>(*tab, "new slider", 0); }
    dvfx::DragLabelVT& yBox() { return named<dvfx::DragLabelVT>(*tab, "new slider", 1); }
    juce::Label& label(const juce::String& text)
    {
        for (auto* c : tab->getChildren())
            if (auto* l = dynamic_cast<juce::Label*>(c); l != nullptr && l->getText() == text)
                return *l;
        throw std::runtime_error(("no label " + text).toStdString());
    }
    // Found by place, because its text changes with the selection. The limit on y keeps out the
    // "WAVEFOLD" label, which also starts at x = 0 but at the top of the page.
    juce::Label& numberLabel()
    {
        // The label left of the x box.
        for (auto* c : tab->getChildren())
            if (auto* l = dynamic_cast<juce::Label*>(c); l != nullptr && l->getBounds().getX() == 0 && l->getY() > 200)
                return *l;
        throw std::runtime_error("no number label");
    }
    // A component without the property gives 0, which matches none of the expected ids.
    int tag(juce::Component& c) { return (int) c.getProperties()["parameterid"]; }
    void click(juce::Component& c)
    {
        input::click(c, input::centreOf(c));
        pump(30);
    }

    // Not owned here: it points at the page that SetUp added.
    WavefoldTab* tab = nullptr;
    juce::ValueTree wavefold, list;
};

TEST_F(WavefoldTabTest, LaysOutTheControlsAndShowsTheBoxesOnlyForASelection)
{
    EXPECT_EQ(tab->getWidth(), 202);
    EXPECT_EQ(tab->getHeight(), 280);
    struct Place
    {
        juce::Component* component;
        juce::Rectangle<int> bounds;
    };
    // Lookups do not ask for visibility, so the x and y labels and boxes can be measured here
    // while they are still hidden.
    const Place places[] {
        { &named<dvfx::ComboBoxLargeItems>(*tab, "shaper type"), { 0, 2, 80, 16 } },
        { &label("WAVEFOLD"), { 0, 0, 80, 20 } },
        { &tab->getCurveView(), { 0, 20, 202, 202 } },
        { &button("symm"), { 136, 2, 35, 16 } },
        { &button("free"), { 171, 2, 27, 16 } },
        { &label("x"), { 21, 228, 16, 16 } },
        { &xBox(), { 37, 227, 36, 18 } },
        { &label("y"), { 73, 228, 16, 16 } },
        { &yBox(), { 89, 227, 36, 18 } },
        { &label("breakpoint"), { 1, 252, 68, 18 } },
        { &button("add"), { 68, 253, 28, 16 } },
        { &button("del"), { 97, 253, 28, 16 } },
        { &label("knee"), { 126, 220, 60, 18 } },
        { &named<dvfx::dvKnob2>(*tab, "clip knee"), { 137, 236, 38, 39 } },
        { &named<dvfx::IconButtonVT>(*tab, "shaper delta mode"), { 182, 241, 16, 16 } },
    };
    for (const auto& p : places)
        EXPECT_EQ(p.component->getBounds(), p.bounds) << p.component->getName();
    // The two mode buttons share one id because they set the two states of one property, `asym`.
    EXPECT_EQ(tag(button("symm")), 63);
    EXPECT_EQ(tag(button("free")), 63);
    EXPECT_EQ(tag(named<dvfx::dvKnob2>(*tab, "clip knee")), 64);

    // The default list, nothing selected.
    EXPECT_FALSE(xBox().isVisible());
    EXPECT_FALSE(yBox().isVisible());
    EXPECT_FALSE(label("x").isVisible());
    EXPECT_FALSE(numberLabel().isVisible());
    EXPECT_FALSE(button("del").isEnabled());
    EXPECT_TRUE(button("add").isEnabled());

    // The selection counts from 0 and the page from 1, so index 2 shows as "3". The ids run in x,
    // y pairs from 47: x is 47 + 2 * index and y one more, here 51 and 52.
    setBreakpoints({ { 0.2, 0.1 }, { 0.4, -0.3 }, { 0.7, 0.9 } }, false, { 2 });
    EXPECT_TRUE(xBox().isVisible());
    EXPECT_TRUE(yBox().isVisible());
    EXPECT_TRUE(label("y").isVisible());
    EXPECT_EQ(numberLabel().getText(), "3");
    EXPECT_TRUE(numberLabel().isVisible());
    EXPECT_EQ(xBox().getCaptionLabel().getText(), "wavefold xp 3");
    EXPECT_EQ(yBox().getCaptionLabel().getText(), "wavefold yp 3");
    EXPECT_EQ(tag(xBox()), 51);
    EXPECT_EQ(tag(yBox()), 52);
    // Compares the beginning only, so the number of decimals shown is left open.
    EXPECT_TRUE(xBox().getValueText().startsWith("0.7")) << xBox().getValueText();
    EXPECT_TRUE(yBox().getValueText().startsWith("0.9")) << yBox().getValueText();
    EXPECT_TRUE(button("del").isEnabled());

    // Another selection by the curve, and the boxes follow.
    auto& curve = tab->getCurveView();
    input::click(curve, curve.getHandle(0)->getBounds().toFloat().getCentre());
    pump(30);
    EXPECT_EQ(numberLabel().getText(), "1");
    EXPECT_EQ(tag(xBox()), 47);
    EXPECT_TRUE(xBox().getValueText().startsWith("0.2")) << xBox().getValueText();
}

TEST_F(WavefoldTabTest, TheModeButtonsRescaleXOnceAndAreLitByTheModeOnly)
{
    // Going from free to symm maps x to (x + 1) / 2, so -1, 0 and 1 become 0, 0.5 and 1, and going
    // back maps x to 2x - 1. These values are exact in binary, so the doubles can be compared for
    // equality.
    setBreakpoints({ { -1.0, 0.5 }, { 0.0, -0.5 }, { 1.0, 1.0 } }, true);
    EXPECT_TRUE(button("free").getToggleState());
    EXPECT_FALSE(button("symm").getToggleState());

    startGesture();
    click(button("symm"));
    finishGesture();
    EXPECT_EQ(xs(), (std::vector<double> { 0.0, 0.5, 1.0 }));
    EXPECT_FALSE((bool) wavefold[ids::asym]);
    EXPECT_TRUE(button("symm").getToggleState());
    EXPECT_FALSE(button("free").getToggleState());
    EXPECT_EQ((double) list.getChild(1)[ids::yp], -0.5) << "y stays";
    EXPECT_EQ(hostParam(63).getPlainValue(), 0.0f);
    undoManager().undo();
    EXPECT_EQ(xs(), (std::vector<double> { -1.0, 0.0, 1.0 })) << "one undo step";
    EXPECT_FALSE(undoManager().canUndo());
    // Brings symm back, so that the next click lands on the button that is already lit.
    undoManager().redo();

    // The lit button again: nothing.
    startGesture();
    // A second rescale would turn 0, 0.5, 1 into 0.5, 0.75, 1, hence the check that nothing was
    // recorded.
    click(button("symm"));
    finishGesture();
    expectNoUndoStep();
    EXPECT_TRUE(button("symm").getToggleState());

    startGesture();
    click(button("free"));
    finishGesture();
    EXPECT_EQ(xs(), (std::vector<double> { -1.0, 0.0, 1.0 }));
    EXPECT_TRUE(button("free").getToggleState());

    // From elsewhere (automation, a preset): the lit button follows, nothing is rescaled.
    hostParam(63).setValueNotifyingHost(0.0f);
    EXPECT_TRUE(pumpUntil([&] { return button("symm").getToggleState(); }));
    EXPECT_FALSE(button("free").getToggleState());
    EXPECT_EQ(xs(), (std::vector<double> { -1.0, 0.0, 1.0 }));
}

TEST_F(WavefoldTabTest, AddAndDeleteFollowTheSelectionWithinTheLimits)
{
    struct AddCase
    {
        const char* what;
        std::initializer_list<int> selected;
    };
    // The midpoint towards the right neighbour; with the last breakpoint at x = 1 (nothing or the
    // last selected) the new one goes between the last two, so x stays strictly increasing.
    for (const auto& c : { AddCase { "first selected", { 0 } }, AddCase { "nothing selected", {} },
                           AddCase { "last selected", { 1 } } })
    {
        SCOPED_TRACE(c.what);
        setBreakpoints({ { 0.25, 0.25 }, { 1.0, 1.0 } }, false, c.selected);
        startGesture();
        click(button("add"));
        finishGesture();
        ASSERT_EQ(list.getNumChildren(), 3);
        // Both points lie on the diagonal, so x and y share the midpoint (0.25 + 1) / 2 = 0.625,
        // which is exact in binary.
        EXPECT_EQ(xs(), (std::vector<double> { 0.25, 0.625, 1.0 }));
        EXPECT_EQ((double) list.getChild(1)[ids::yp], 0.625);
        EXPECT_FALSE((bool) list.getChild(1).getProperty(ids::selected, false));
        EXPECT_EQ(tab->getCurveView().getNumHandles(), 3);
        undoManager().undo();
        EXPECT_EQ(list.getNumChildren(), 2) << "one undo step";
        EXPECT_FALSE(undoManager().canUndo());
    }

    // Seven breakpoints are one below the limit, so this single add must both succeed and disable
    // the button.
    setBreakpoints({ { 0.1, 0 }, { 0.2, 0 }, { 0.3, 0 }, { 0.4, 0 }, { 0.5, 0 }, { 0.6, 0 }, { 0.7, 0 } });
    click(button("add"));
    EXPECT_EQ(list.getNumChildren(), 8);
    EXPECT_FALSE(button("add").isEnabled()) << "eight is the most";

    // Delete removes every selected breakpoint while more than two stay.
    setBreakpoints({ { 0.2, 0 }, { 0.4, 0 }, { 0.6, 0 } }, false, { 0, 2 });
    startGesture();
    click(button("del"));
    finishGesture();
    // Two of three are selected, but just 0.2 goes: removing 0.6 as well would leave a single
    // breakpoint.
    EXPECT_EQ(xs(), (std::vector<double> { 0.4, 0.6 }));
    EXPECT_FALSE(button("del").isEnabled()) << "two stay";
    undoManager().undo();
    EXPECT_EQ(list.getNumChildren(), 3);

    // With four breakpoints both selected ones can go, since exactly two remain.
    setBreakpoints({ { 0.2, 0 }, { 0.4, 0 }, { 0.6, 0 }, { 0.8, 0 } }, false, { 1, 3 });
    click(button("del"));
    EXPECT_EQ(xs(), (std::vector<double> { 0.2, 0.6 }));
    EXPECT_FALSE(xBox().isVisible()) << "nothing selected any more";
}

TEST_F(WavefoldTabTest, TheXBoxPushesTheNeighboursLikeAHandleDrag)
{
    setBreakpoints({ { 0.1, 0.1 }, { 0.3, 0.3 }, { 0.5, 0.5 } }, false, { 0 });
    auto& box = xBox();
    const auto centre = input::centreOf(box);

    // 0.004 per pixel: right to about 0.46, then back to about 0.22, in one drag.
    startGesture();
    input::press(box, centre);
    input::dragTo(box, centre + juce::Point<float> { 45.0f, 0.0f });
    input::dragTo(box, centre + juce::Point<float> { 90.0f, 0.0f });
    pump(50);
    auto x = xs();
    // At about 0.46 the first breakpoint has passed 0.3, so the second is pushed to about 0.461,
    // the smallest gap of 0.001 ahead. That is still below 0.5, so the third stays put.
    EXPECT_GT(x[0], 0.4);
    EXPECT_EQ((float) x[1], (float) x[0] + 0.001f) << "pushed";
    EXPECT_EQ((float) x[2], 0.5f);
    // At about 0.22 the second breakpoint is no longer in the way. It returns to 0.3 because
    // pushes are worked out from the positions at the press; working from the current ones would
    // leave it near 0.461.
    input::dragTo(box, centre + juce::Point<float> { 30.0f, 0.0f });
    pump(50);
    input::release();
    finishGesture();
    x = xs();
    EXPECT_LT(x[0], 0.3);
    EXPECT_EQ((float) x[1], 0.3f) << "back at its start";
    EXPECT_EQ(x[2], 0.5);
    EXPECT_TRUE(box.getValueText().startsWith(juce::String(x[0], 2))) << box.getValueText();
    EXPECT_EQ(hostParam(47).getPlainValue(), (float) x[0]) << "the host sees the new x";
    undoManager().undo();
    EXPECT_EQ(xs(), (std::vector<double> { 0.1, 0.3, 0.5 })) << "one undo step";
    EXPECT_FALSE(undoManager().canUndo());

    // A wheel step starts from where the breakpoints are now, not from the last drag's start.
    list.getChild(1).setProperty(ids::xp, 0.12, nullptr);
    undoManager().clearUndoHistory();
    startGesture();
    input::wheel(box, centre, 1);
    finishGesture();
    x = xs();
    EXPECT_GT(x[0], 0.12);
    EXPECT_EQ((float) x[1], (float) x[0] + 0.001f) << "pushed from 0.12";
    EXPECT_EQ(x[2], 0.5);
    undoManager().undo();
    EXPECT_EQ(xs(), (std::vector<double> { 0.1, 0.12, 0.5 }));
}

TEST_F(WavefoldTabTest, ABreakpointListChangedUnderTheXBoxDragEndsIt)
{
    setBreakpoints({ { 0.1, 0.1 }, { 0.3, 0.3 }, { 0.5, 0.5 } }, false, { 0 });
    auto& box = xBox();
    const auto centre = input::centreOf(box);
    input::press(box, centre);
    input::dragTo(box, centre + juce::Point<float> { 10.0f, 0.0f });
    pump(50);
    list.appendChild(fwtest::wavefold::makeBreakpoint(0.9, 0.0), nullptr); // as host automation or a preset would
    pump(20);
    // Taken after the append, so it holds four values, the new 0.9 among them.
    const auto before = xs();
    // The button is still down, and 70 more pixels would move a live drag by about 0.28, so an
    // unchanged list shows that the drag has ended.
    input::dragTo(box, centre + juce::Point<float> { 80.0f, 0.0f });
    pump(50);
    EXPECT_EQ(xs(), before) << "nothing moves after the change";
    input::release();
    pump(50);

    // The next drag works again.
    input::press(box, input::centreOf(box));
    input::dragTo(box, input::centreOf(box) + juce::Point<float> { 20.0f, 0.0f });
    pump(50);
    input::release();
    EXPECT_GT(xs()[0], before[0]);
}

TEST_F(WavefoldTabTest, TheYBoxAndTheKneeWriteOnceWithOneUndoStep)
{
    setBreakpoints({ { 0.2, 0.1 }, { 0.6, -0.4 } }, false, { 1 });
    // The node that processes the audio. The predicates below check that a written value arrives
    // there as well as in the tree and at the host.
    auto& live = *processor().getWavefoldController().node;
    // The second breakpoint is selected, so the box writes to child 1, and its y has the id 48 + 2
    // * 1 = 50.
    expectGestureWritesOnce(yBox(), wheelUp, list.getChild(1), ids::yp, 50,
                            [&live](double v) { return live.chain.params.getTarget(8 + 1) == (float) v; });
    expectGestureWritesOnce(named<dvfx::dvKnob2>(*tab, "clip knee"), wheelUp, wavefold, ids::clippostknee, 64,
                            [&live](double v) { return kneeTaken(live.chain.postClip, v); });
}

TEST_F(WavefoldTabTest, TheBoldStretchFollowsTheProcessedInputRange)
{
    // The identity, with no handle over the ends of the stretch.
    setBreakpoints({ { 0.6, 0.6 }, { 1.0, 1.0 } });
    expectBoldOverProcessedRange(tab->getCurveView(), "wavefold-tab-bold");
}

TEST_F(WavefoldTabTest, Pictures)
{
    // One breakpoint is selected so that the boxes are in the picture, and the y values go below 0
    // and above 1.
    picturesInBothSchemes<WavefoldTab>("wavefold-tab", [this](WavefoldTab&) {
        setBreakpoints({ { 0.2, 0.9 }, { 0.45, -0.3 }, { 0.7, 1.6 }, { 1.0, 0.4 } }, false, { 1 });
    });
    removePages();
    // Reached through `page`, since `tab` still holds the address from SetUp. setBreakpoints needs
    // just the tree, so it works for this page too.
    auto& page = addPage<WavefoldTab>();
    setBreakpoints({ { -0.8, 0.6 }, { -0.2, -0.9 }, { 0.3, 0.5 }, { 0.9, -0.2 } }, true);
    // A file is written only if FENWARP_TEST_IMAGES names an existing folder; nothing is compared
    // here.
    keepImage(picture(page, 2.0f), "wavefold-tab-free-dark-200");
}

} // namespace
