// The tab button: how far an unselected tab is pulled in from its edges in each mouse state, the
// selected fill, and where its upper-case text goes in both orientations.

#include "dvfx/gui/dvStompleTabButton.h"
#include "gui/support/BoundWidgetFixture.h"

namespace
{
using namespace fwtest::gui;

// Two image pixels per tab pixel, so that an inset of 1.5 falls on a whole image column (3) and
// can be measured exactly.
constexpr float scale = 2.0f;

// A parent in a colour no tab uses, so that the tab's own area shows.
struct Backdrop : juce::Component
{
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(0xFFFF00FF)); }
};

// The tab sits at (20, 20) in the backdrop, 40 px wide and 100 px high. Pictures are taken of the
// backdrop and cut to the tab's bounds, so whatever the tab leaves unpainted shows the backdrop's
// colour instead of transparency.
class TabButtonTest : public BoundWidgetFixture
{
protected:
    void SetUp() override
    {
        BoundWidgetFixture::SetUp();
        addToEditor(backdrop, { 50, 50, 200, 200 });
        backdrop.addAndMakeVisible(tab);
        tab.setBounds(20, 20, 40, 100);
    }

    // The filled part of the tab along its middle row and column, in tab pixels.
    juce::Rectangle<float> filledArea(juce::Colour fill)
    {
        // For the 40 x 100 tab this is an 80 x 200 image; the loops below count in its pixels.
        const auto image = backdrop.createComponentSnapshot(tab.getBounds(), true, scale);
        const auto isFill = [fill](juce::Colour c) { return closeColours(c, fill, 6); };
        const int midX = image.getWidth() / 2, midY = image.getHeight() / 2;
        // -1 marks an edge not found yet. If no pixel matches, the result is an empty rectangle at
        // (-0.5, -0.5), which equals none of the expected areas.
        int left = -1, right = -1, top = -1, bottom = -1;
        for (int x = 0; x < image.getWidth(); ++x)
            if (isFill(image.getPixelAt(x, midY)))
            {
                // The first match fixes the left edge and each later one moves the right edge to
                // just past itself, so gaps in between are not noticed. With an inset of 1.5 the
                // matches run from column 3 to 76: left 3, right 77, width 74 / 2 = 37.
                if (left < 0)
                    left = x;
                right = x + 1;
            }
        // A row counts if either of two columns has the fill: the middle one (40) or one near the
        // left side (10), so something drawn over the middle does not cut the height short.
        for (int y = 0; y < image.getHeight(); ++y)
            if (isFill(image.getPixelAt(midX, y)) || isFill(image.getPixelAt(midX / 4, y)))
            {
                if (top < 0)
                    top = y;
                bottom = y + 1;
            }
        return juce::Rectangle<float>((float) left, (float) top, (float) (right - left), (float) (bottom - top)) / scale;
    }

    Backdrop backdrop;
    dvfx::dvStompleTabButton tab { "Tube" };
};

TEST_F(TabButtonTest, AnUnselectedTabIsPulledInByTheMouseState)
{
    tab.setTextOrientation(2); // no text in the way
    const auto middle = editor().getColor("backgroundmiddle");
    // 40 - 2 x 1.5 = 37 and 100 - 2 x 1.5 = 97. The exact comparison holds because every edge is a
    // multiple of half a tab pixel.
    EXPECT_EQ(filledArea(middle), juce::Rectangle<float>(1.5f, 1.5f, 37.0f, 97.0f)) << "at rest";

    input::moveTo(tab, { 20, 50 });
    EXPECT_EQ(filledArea(middle), juce::Rectangle<float>(1.0f, 1.0f, 38.0f, 98.0f)) << "hovered";

    // The pointer is still over the tab, so this also shows that the pressed inset wins over the
    // hover one.
    input::press(tab, { 20, 50 });
    EXPECT_EQ(filledArea(middle), juce::Rectangle<float>(2.0f, 2.0f, 36.0f, 96.0f)) << "pressed";
    input::release();

    tab.insetLeft = false;
    tab.insetBottom = false;
    // The pointer leaves the tab, which brings back the 1.5 px of the rest state on the two sides
    // that still have an inset: x runs from 0 to 38.5 and y from 1.5 to 100.
    input::moveTo(editor(), { 5, 5 });
    EXPECT_EQ(filledArea(middle), juce::Rectangle<float>(0.0f, 1.5f, 38.5f, 98.5f)) << "edges without inset";

    tab.setToggleState(true, juce::dontSendNotification);
    // Hovering and the two remaining insets must both have no effect once the tab is selected.
    input::moveTo(tab, { 20, 50 });
    EXPECT_EQ(filledArea(editor().getColor("backgroundtop")), juce::Rectangle<float>(0.0f, 0.0f, 40.0f, 100.0f))
        << "selected: the whole button";
}

TEST_F(TabButtonTest, ConnectedCornersAreSquare)
{
    tab.setTextOrientation(2);
    tab.setConnectedEdges(juce::Button::ConnectedOnTop);
    tab.setToggleState(true, juce::dontSendNotification);
    const auto image = backdrop.createComponentSnapshot(tab.getBounds(), true, scale);
    const auto top = editor().getColor("backgroundtop");
    EXPECT_TRUE(closeColours(image.getPixelAt(0, 0), top, 6)) << "top left corner filled";
    EXPECT_TRUE(closeColours(image.getPixelAt(79, 0), top, 6)) << "top right corner filled";
    // Column 79 and row 199 are the last of the 80 x 200 image. The bottom is not connected, so
    // its corner pixel must not have the fill.
    EXPECT_FALSE(closeColours(image.getPixelAt(0, 199), top, 6)) << "bottom left corner rounded";
}

TEST_F(TabButtonTest, TextIsUpperCaseTurnedOrHorizontalAndCentred)
{
    const auto text = editor().getColor("textmain");
    // The box around all dark pixels, in tab pixels. The backdrop never counts, since its red and
    // blue are both 255.
    const auto textBounds = [&] {
        const auto image = backdrop.createComponentSnapshot(tab.getBounds(), true, scale);
        return boundsWhere(image, [text](juce::Colour c) {
                   return c.getRed() < 120 && c.getGreen() < 120 && c.getBlue() < 120;
               }).toFloat()
               / scale;
    };
    // The threshold of 120 finds the text only while the text colour is dark, so the test stops
    // here if the scheme has another one.
    ASSERT_LT(text.getBrightness(), 0.2f) << "the bright scheme's dark text";
    // The height of the capitals "TUBE" in an unnamed font of a given height.
    const auto capitalsHeight = [](float fontHeight) {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText(juce::Font(fontHeight), "TUBE", 0.0f, 0.0f);
        juce::Path path;
        glyphs.createPath(path);
        return path.getBounds().getHeight();
    };

    // A tab 20 px wide in orientation 1: text 11.67 px high, turned to read downwards, centred.
    tab.setBounds(20, 20, 20, 100);
    // Selected, because unselected text is partly transparent and would come out lighter than the
    // threshold expects. No orientation has been set, so the tab's initial one is tested.
    tab.setToggleState(true, juce::dontSendNotification);
    auto turned = textBounds();
    keepImage(backdrop.createComponentSnapshot(tab.getBounds(), true, 3.0f), "tab-turned-300");
    EXPECT_GT(turned.getHeight(), 2.0f * turned.getWidth()) << "reads from top to bottom";
    EXPECT_NEAR(turned.getCentreX(), 10.0f, 1.0f);
    EXPECT_NEAR(turned.getCentreY(), 50.0f, 1.0f);
    // Turned by a quarter, the text has its capital height as its width. The font height is 7/12
    // of the tab's width here: 20 x 7 / 12 = 11.67.
    EXPECT_NEAR(turned.getWidth(), capitalsHeight(20.0f * 7.0f / 12.0f), 1.0f) << "capitals of a font 11.67 px high";

    // Orientation 0, 40 x 24, offset (-8, 0): centred text 8 px left of the middle.
    tab.setBounds(20, 20, 80, 24);
    tab.setTextOrientation(0);
    const auto centred = textBounds();
    tab.setTextOffset(-8.0f, 0.0f);
    const auto shifted = textBounds();
    keepImage(backdrop.createComponentSnapshot(tab.getBounds(), true, 3.0f), "tab-horizontal-300");
    // The tab is 80 px wide, so its middle is at 40, and the offset of -8 moves the text's centre
    // to 32.
    EXPECT_NEAR(centred.getCentreX(), 40.0f, 1.0f);
    EXPECT_NEAR(shifted.getCentreX(), 32.0f, 1.0f);
    // In the horizontal orientation the font follows the tab's height: 24 x 7 / 12 = 14.
    EXPECT_NEAR(centred.getHeight(), capitalsHeight(24.0f * 7.0f / 12.0f), 1.0f);

    // Unselected, the text is drawn at alpha 178 (large, so that some pixels are fully covered).
    tab.setBounds(20, 20, 160, 60);
    tab.setToggleState(false, juce::dontSendNotification);
    const auto image = backdrop.createComponentSnapshot(tab.getBounds(), true, 1.0f);
    const auto background = editor().getColor("backgroundmiddle");
    // The text colour at 178 / 255, about 70 %, over the unselected fill. The checks below want
    // some pixel of this blend and none of the undiluted text colour.
    const auto expected = background.overlaidWith(text.withAlpha((juce::uint8) 178));
    EXPECT_FALSE(boundsWhere(image, [expected](juce::Colour c) { return closeColours(c, expected, 3); }).isEmpty());
    EXPECT_TRUE(boundsWhere(image, [text](juce::Colour c) { return closeColours(c, text, 3); }).isEmpty());
}

TEST_F(TabButtonTest, DrawsInBothSchemes)
{
    dvfx::dvStompleTabButton second("Saturation");
    backdrop.addAndMakeVisible(second);
    // Directly below the first tab, which ends at y = 120, so one strip of the backdrop shows a
    // selected and an unselected tab.
    second.setBounds(20, 120, 20, 100);
    tab.setToggleState(true, juce::dontSendNotification);
    for (const char* scheme : { "bright", "dark" })
    {
        if (juce::String(scheme) == "dark")
            useScheme("dark");
        // These pictures are only kept for looking at; the colour checks below use their own
        // snapshot.
        for (float pictureScale : { 1.0f, 1.25f, 2.0f })
            keepImage(pictureInEditor(backdrop, pictureScale),
                      juce::String("tabs-") + scheme + "-" + juce::String((int) (pictureScale * 100)));
        // The strip starts at the first tab's top, so y = 5 lies in the selected tab and y = 105
        // is 5 px into the second. Column 2 is just inside the 1.5 px rest inset.
        const auto image = backdrop.createComponentSnapshot({ 20, 20, 20, 200 }, true, 1.0f);
        EXPECT_TRUE(closeColours(image.getPixelAt(2, 5), editor().getColor("backgroundtop"), 3)) << scheme;
        EXPECT_TRUE(closeColours(image.getPixelAt(2, 105), editor().getColor("backgroundmiddle"), 3)) << scheme;
    }
}

} // namespace
