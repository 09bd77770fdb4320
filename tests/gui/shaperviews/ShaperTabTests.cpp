// The engine selector every shaper page carries: its menu of five engines with their curve
// pictures, the "shapertype" write (one undo step, none for the engine already active), every
// page's selector following the engine (undo, values without an item), and the selector drawing
// nothing over the page's title.

#include "dvfx/gui/ComboBoxLargeItems.h"
#include "gui/shaperviews/CurveReferences.h"
#include "gui/shaperviews/ShaperPageFixture.h"
#include "product/definitions/ColourIds.h"
#include "product/definitions/Identifiers.h"
#include "product/shaperviews/HarmonicTab.h"
#include "product/shaperviews/TubeTab.h"

#include <cmath>
#include <functional>

namespace
{
using namespace fwtest::gui;
namespace ids = dvfx::ids;
namespace curves = fwtest::curves;
using curves::chebyshev;

using ShaperTabTest = ShaperPageFixture;

dvfx::ComboBoxLargeItems& selectorOf(juce::Component& page)
{
    // Searches below the given page, so with several pages open each one yields its own selector.
    // The throw ends the test before a null selector can be used.
    auto* selector = findChild<dvfx::ComboBoxLargeItems>(page, [](auto& c) { return c.getName() == "shaper type"; });
    if (selector == nullptr)
        throw std::runtime_error("no engine selector");
    return *selector;
}

TEST_F(ShaperTabTest, ChoosingAnEngineWritesShaperTypeOnceWithOneUndoStep)
{
    auto& page = addPage<HarmonicTab>();
    auto& selector = selectorOf(page);
    EXPECT_EQ(selector.getTooltip(), "Click to switch the shaper engine.");
    EXPECT_EQ((int) selector.getProperties()["parameterid"], 1) << "the host parameter Shaper Type";
    EXPECT_EQ((int) params()[ids::shapertype], 0);
    // Item ids are 1000 plus the "shapertype" value, so harmonic (0) is 1000 and wavefold (4) is
    // 1004. The offset keeps engine 0 apart from id 0, which a JUCE combo box uses for no
    // selection.
    EXPECT_EQ(selector.getSelectedId(), 1000);

    startGesture();
    auto* menu = openMenu(selector);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(itemsShown(*menu).joinIntoString("|"), "harmonic*|tube|saturation|steps|wavefold");
    keepImage(render(content(), 1.0f), "shapertab-engine-menu");
    for (auto* item : menu->getChildren())
    {
        // The same filter as in itemsShown: a child without an accessibility handler is not taken
        // for an item.
        if (item->getAccessibilityHandler() != nullptr)
        {
            EXPECT_EQ(item->getHeight(), 30);
        }
    }
    ASSERT_TRUE(chooseMenuItem("steps"));
    EXPECT_EQ((int) params()[ids::shapertype], 3);
    EXPECT_EQ(hostParam(1).getPlainValue(), 3.0f) << "the host sees the new engine";
    finishGesture();
    expectOneUndoStep(params(), ids::shapertype, 0);
    // The undo changes the property at once, but the selector may follow later, so its id is
    // waited for.
    EXPECT_TRUE(pumpUntil([&] { return selector.getSelectedId() == 1000; })) << "the undo moves the selector back";

    // The engine already active: nothing written, nothing recorded.
    startGesture();
    openMenu(selector);
    // Harmonic is active again after the undo, so this picks the ticked item. With nothing
    // recorded, finishGesture has no transaction to wait for.
    ASSERT_TRUE(chooseMenuItem("harmonic"));
    finishGesture();
    EXPECT_EQ((int) params()[ids::shapertype], 0);
    expectNoUndoStep();
}

TEST_F(ShaperTabTest, EveryPagesSelectorFollowsTheEngineAndShowsNothingForOtherValues)
{
    auto& harmonic = addPage<HarmonicTab>({ 10, 10 });
    auto& tube = addPage<TubeTab>({ 230, 10 });
    auto& first = selectorOf(harmonic);
    auto& second = selectorOf(tube);

    startGesture();
    // The choice is made on the tube page only, so the harmonic page's selector can reach 1004
    // only by following the property.
    openMenu(second);
    ASSERT_TRUE(chooseMenuItem("wavefold"));
    finishGesture();
    EXPECT_EQ((int) params()[ids::shapertype], 4);
    EXPECT_TRUE(pumpUntil([&] { return first.getSelectedId() == 1004 && second.getSelectedId() == 1004; }));

    undoManager().undo();
    EXPECT_TRUE(pumpUntil([&] { return first.getSelectedId() == 1000 && second.getSelectedId() == 1000; }));

    for (const int value : { 7, -1 })
    {
        // Clears the history for each value, so the count of 1 below does not include the previous
        // round.
        startGesture();
        // By the rule of 1000 plus the value, 7 and -1 would need the ids 1007 and 999, but the
        // menu has only 1000 to 1004. Both selectors must then show id 0 and leave the odd value
        // in the tree as it is.
        params().setProperty(ids::shapertype, value, &undoManager());
        pump(100);
        EXPECT_EQ(first.getSelectedId(), 0) << value;
        EXPECT_EQ(second.getSelectedId(), 0) << value;
        EXPECT_EQ((int) params()[ids::shapertype], value) << "the selectors write nothing back";
        EXPECT_EQ(undoManager().getNumActionsInCurrentTransaction(), 1) << "only the test's own write";
    }
}

TEST_F(ShaperTabTest, TheSelectorDrawsNothingOverTheTitle)
{
    auto& page = addPage<HarmonicTab>();
    auto& selector = selectorOf(page);
    // Fully transparent background and text: the box still takes clicks, while the title under it
    // stays readable and is not drawn over by the item's name.
    EXPECT_EQ(selector.findColour(juce::ComboBox::backgroundColourId).getAlpha(), 0);
    EXPECT_EQ(selector.findColour(juce::ComboBox::textColourId).getAlpha(), 0);

    // The title's letters show through the selector lying over them.
    const auto shot = picture(page, 2.0f);
    const auto text = page.getColor(ids::textmain.toString());
    // The picture has two pixels per page pixel, so the area kept is the page's top left 84 x 20.
    // Other text in the same colour can stretch the bounds, and the intersection cuts that off.
    const auto letters = boundsWhere(shot, [text](juce::Colour c) { return closeColours(c, text, 40); })
                             .getIntersection(juce::Rectangle<int>(0, 0, 2 * 84, 2 * 20));
    // More than 50 page pixels of lettering; if no pixel matched, the width would be 0 and the
    // check would fail.
    EXPECT_GT(letters.getWidth(), 2 * 50) << "HARMONIC";
}

// The engine pictures: each curve drawn where an independent evaluation of the engine's pictured
// settings puts it (a 40 x 40 picture, +1 at the top, -1 at the bottom, values limited to -1..1).
struct IconCase
{
    const char* engine;
    std::function<double(double)> curve;
    std::vector<double> at;
};

double foldCurve(double x)
{
    const double px[] { 0.0, 0.35, 0.5, 0.65, 0.8, 0.95 };
    const double py[] { 0.0, 0.8, 0.3, 0.8, 0.3, 0.8 };
    const double a = std::abs(x);
    int s = 0;
    // Stops at segment 4, so px[s + 1] stays inside the table and inputs beyond 0.95 continue the
    // last line.
    while (s < 4 && a > px[s + 1])
        ++s;
    const double y = py[s] + (a - px[s]) * (py[s + 1] - py[s]) / (px[s + 1] - px[s]);
    return x < 0.0 ? -y : y;
}

TEST_F(ShaperTabTest, EachEnginesPictureShowsItsCurve)
{
    auto& page = addPage<HarmonicTab>();
    auto& selector = selectorOf(page);
    // In menu order, because the loop below uses one index for the case and for the expected item
    // id.
    const IconCase cases[] {
        { "harmonic", [](double x) { return 0.65 * x + 0.35 * chebyshev(3, x) + 0.35 * chebyshev(4, x); },
          { -0.95, -0.6, -0.2, 0.15, 0.55 } },
        { "tube", [](double x) { return curves::tube(55.0, 45.0, x); }, { -0.9, -0.5, -0.1, 0.3, 0.8 } },
        { "saturation", [](double x) { return curves::softKnee(curves::Clip::classic, 0.25, 2.0 * x); },
          { -0.85, -0.3, -0.05, 0.1, 0.6 } },
        { "steps", [](double x) { return curves::evenSteps(5.0, 0.0, x); }, { -0.75, -0.4, 0.05, 0.45, 0.85 } },
        { "wavefold", foldCurve, { -0.72, -0.3, 0.1, 0.42, 0.58, 0.88 } },
    };
    const auto signal = page.getColor(ids::dispsignal.toString());
    constexpr int scale = 4;

    int index = 0;
    for (juce::PopupMenu::MenuItemIterator it(*selector.getRootMenu()); it.next(); ++index)
    {
        const auto& item = it.getItem();
        // Has to stop the test before `cases` is indexed, in case the menu holds more than five
        // items; the check after the loop catches fewer.
        ASSERT_LT(index, 5);
        const auto& c = cases[index];
        EXPECT_EQ(item.text, c.engine);
        EXPECT_EQ(item.itemID, 1000 + index);
        EXPECT_TRUE(item.isEnabled);
        // The tick belongs to the opened menu; the root menu read here carries none, even for the
        // engine in use.
        EXPECT_FALSE(item.isTicked);
        ASSERT_NE(item.image, nullptr) << c.engine;
        auto* composite = dynamic_cast<juce::DrawableComposite*>(item.image.get());
        ASSERT_NE(composite, nullptr);
        // With bounds and content area both 40 x 40 the drawable adds no scaling of its own, so
        // the pixel arithmetic below holds.
        EXPECT_EQ(composite->getBoundingBox(), juce::Parallelogram<float>(juce::Rectangle<float>(0, 0, 40, 40)));
        EXPECT_EQ(composite->getContentArea(), juce::Rectangle<float>(0, 0, 40, 40));

        juce::Image picture(juce::Image::ARGB, 40 * scale, 40 * scale, true);
        {
            // The inner scope ends the drawing before the pixels are read.
            juce::Graphics g(picture);
            item.image->draw(g, 1.0f, juce::AffineTransform::scale((float) scale));
        }
        keepImage(picture, juce::String("shapertab-icon-") + c.engine);
        for (const double x : c.at)
        {
            // The middle of the stroke in the picture's column of x.
            const int column = juce::roundToInt((x + 1.0) * 20.0 * scale);
            // First and last row in the stroke's colour; -1 means none found, which fails the
            // check below.
            int top = -1, bottom = -1;
            for (int y = 0; y < picture.getHeight(); ++y)
                if (closeColours(picture.getPixelAt(column, y), signal, 40))
                {
                    if (top < 0)
                        top = y;
                    bottom = y;
                }
            ASSERT_GE(top, 0) << c.engine << " at " << x;
            // Rows count downwards, so +1 is row 0, 0 is row 80 and -1 is row 160; a value of 0.5
            // is expected at 40. Curves that go beyond the range are limited first, as in the
            // picture.
            const double expected = (20.0 - 20.0 * juce::jlimit(-1.0, 1.0, c.curve(x))) * scale;
            // The bottom row is a full pixel high, hence the + 1: rows 38 to 41 have their middle
            // at 40. The tolerance is 6 enlarged pixels, or 1.5 of the picture's own.
            EXPECT_NEAR(0.5 * (top + bottom + 1), expected, 1.5 * scale) << c.engine << " at " << x;
        }
    }
    EXPECT_EQ(index, 5);
}

} // namespace
