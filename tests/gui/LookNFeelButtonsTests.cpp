// The look and feel of text buttons, toggle buttons, tab bars and tooltips: fills, insets, corners
// and text colours of every state in both colour schemes, the button, tab and tooltip sizes as
// numbers, and a tooltip shown over a button in a real window.

#include "dvfx/gui/Fonts.h"
#include "gui/LookNFeelTesting.h"

namespace
{
using namespace fwtest::gui;

//==================================================================================================
// Text buttons

using ButtonLook = SchemeFixture;

// Names the source of the colour a case expects. It is turned into a colour inside the loop, where
// the palette of the scheme under test is asked.
enum class Fill
{
    passed,
    selectionMain,
    selectionDisabled,
    ownOnColour
};

// The look and feel is called directly with the mouse states from the table, so no mouse events
// are needed. Toggle state, enablement, connected edges and own colour are set on the button
// instead.
TEST_P(ButtonLook, BackgroundFillsInsetsAndCornersFollowStateAndConnectedEdges)
{
    constexpr int left = juce::Button::ConnectedOnLeft, right = juce::Button::ConnectedOnRight;
    constexpr int top = juce::Button::ConnectedOnTop;
    struct Case
    {
        const char* name;
        bool over, down, toggled, enabled, ownOnColour;
        // Bits of the ConnectedOn flags joined with a bitwise or; 0 stands for a free button.
        int connected;
        Fill fill;
        // Distance of the fill from the sides, and from top and bottom: 1 at rest, 0.5 under the
        // mouse, 1.5 when down. A connected edge sets 0.5 for both ends of its axis whatever the
        // state, so "left only, down" has 0.5 across and 1.5 vertically.
        float insetX, insetY;
        // A corner is square as soon as one of its two edges is connected: "top only" squares the
        // upper two, left and right together square all four.
        bool squareTopLeft, squareTopRight, squareBottomLeft, squareBottomRight;
    };
    // For a toggled button, being disabled beats its own on-colour, which in turn beats the
    // selection colour. Being down gives the selection colour even without the toggle.
    const Case cases[] = {
        { "idle", false, false, false, true, false, 0, Fill::passed, 1.0f, 1.0f, false, false, false, false },
        { "mouse over", true, false, false, true, false, 0, Fill::passed, 0.5f, 0.5f, false, false, false, false },
        { "down", true, true, false, true, false, 0, Fill::selectionMain, 1.5f, 1.5f, false, false, false, false },
        { "toggled", false, false, true, true, false, 0, Fill::selectionMain, 1.0f, 1.0f, false, false, false, false },
        { "toggled, own on-colour", false, false, true, true, true, 0, Fill::ownOnColour, 1.0f, 1.0f, false, false, false, false },
        { "off, own on-colour", false, false, false, true, true, 0, Fill::passed, 1.0f, 1.0f, false, false, false, false },
        { "toggled, disabled", false, false, true, false, true, 0, Fill::selectionDisabled, 1.0f, 1.0f, false, false, false, false },
        { "left and right, down", true, true, false, true, false, left | right, Fill::selectionMain, 0.5f, 1.5f, true, true, true, true },
        { "left and right, over", true, false, false, true, false, left | right, Fill::passed, 0.5f, 0.5f, true, true, true, true },
        { "left and right, idle", false, false, false, true, false, left | right, Fill::passed, 0.5f, 1.0f, true, true, true, true },
        { "top only", false, false, false, true, false, top, Fill::passed, 1.0f, 0.5f, true, true, false, false },
        { "left only, down", false, true, false, true, false, left, Fill::selectionMain, 0.5f, 1.5f, true, false, true, false },
    };

    const juce::Colour passed(0xff3a6ea5), ownOn(0xffb03060);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        juce::TextButton button("Drive");
        addToEditor(button, { 10, 10, 60, 24 });
        button.setConnectedEdges(c.connected);
        button.setToggleState(c.toggled, juce::dontSendNotification);
        button.setEnabled(c.enabled);
        // The own on-colour is set only where a case asks for it, since its mere presence replaces
        // the selection colour of a toggled button.
        if (c.ownOnColour)
            button.setColour(juce::TextButton::buttonOnColourId, ownOn);

        const auto image = drawScaled(60, 24, zoom, [&](juce::Graphics& g) {
            lookAndFeel().drawButtonBackground(g, button, passed, c.over, c.down);
        });
        const auto expected = c.fill == Fill::passed              ? passed
                              : c.fill == Fill::ownOnColour       ? ownOn
                              : c.fill == Fill::selectionDisabled ? palette("selectiondisabled")
                                                                  : palette("selectionmain");
        EXPECT_TRUE(sameColour(pixelAt(image, 30.0f, 12.0f), expected));

        // The fill starts exactly at the inset on each side.
        const float ix = c.insetX, iy = c.insetY;
        // The edges are probed just outside and just inside: on the left an inset of 1.5 reads
        // 1.3, which must be empty, and 1.6, which must be full.
        EXPECT_EQ(pixelAt(image, ix - 0.2f, 12.0f).getAlpha(), 0) << "left inset";
        EXPECT_TRUE(sameColour(pixelAt(image, ix + 0.1f, 12.0f), expected)) << "left inset";
        EXPECT_EQ(pixelAt(image, 60.0f - ix + 0.1f, 12.0f).getAlpha(), 0) << "right inset";
        EXPECT_TRUE(sameColour(pixelAt(image, 60.0f - ix - 0.2f, 12.0f), expected)) << "right inset";
        EXPECT_EQ(pixelAt(image, 30.0f, iy - 0.2f).getAlpha(), 0) << "top inset";
        EXPECT_TRUE(sameColour(pixelAt(image, 30.0f, iy + 0.1f), expected)) << "top inset";
        EXPECT_EQ(pixelAt(image, 30.0f, 24.0f - iy + 0.1f).getAlpha(), 0) << "bottom inset";

        // A corner of size 4 leaves its outermost pixel empty; a square corner fills it.
        const auto corner = [&](float x, float y, bool square, const char* which) {
            const auto alpha = pixelAt(image, x, y).getAlpha();
            // With a radius of 4 the probe, 0.3 in from both edges, is 5.2 from the arc's centre
            // and so outside the fill. The limits leave room for antialiasing.
            if (square)
                EXPECT_GT(alpha, 240) << which << " corner should be square";
            else
                EXPECT_LT(alpha, 20) << which << " corner should be rounded";
        };
        corner(ix + 0.3f, iy + 0.3f, c.squareTopLeft, "top-left");
        corner(60.0f - ix - 0.3f, iy + 0.3f, c.squareTopRight, "top-right");
        corner(ix + 0.3f, 24.0f - iy - 0.3f, c.squareBottomLeft, "bottom-left");
        corner(60.0f - ix - 0.3f, 24.0f - iy - 0.3f, c.squareBottomRight, "bottom-right");
        editor().removeChildComponent(&button);
    }
}

TEST_P(ButtonLook, TextTakesTheOnOrOffColourAndHalfAlphaWhenDisabled)
{
    const juce::Colour off = palette("buttoncontent"), on(0xffc02020);
    struct Case
    {
        const char* name;
        bool down, toggled, enabled;
        juce::Colour colour;
        int alpha;
    };
    // Being disabled only halves the opacity, 255 to 128; a toggled button keeps its on colour.
    const Case cases[] = {
        { "idle", false, false, true, off, 255 },
        { "down", true, false, true, on, 255 },
        { "toggled", false, true, true, on, 255 },
        { "disabled", false, false, false, off, 128 },
        { "disabled, toggled", false, true, false, on, 128 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        juce::TextButton button("Mix");
        addToEditor(button, { 10, 10, 60, 24 });
        button.setColour(juce::TextButton::textColourOffId, off);
        button.setColour(juce::TextButton::textColourOnId, on);
        button.setToggleState(c.toggled, juce::dontSendNotification);
        button.setEnabled(c.enabled);
        const auto image = drawScaled(60, 24, zoom, [&](juce::Graphics& g) {
            lookAndFeel().drawButtonText(g, button, false, c.down);
        });
        // Glyph edges are partly transparent, so the state is read from the strongest pixel. Its
        // alpha is then set to full to compare the colour alone, with a tolerance of 4 because
        // half-transparent pixels store colours less exactly.
        const auto ink = strongestPixel(image);
        EXPECT_NEAR(ink.getAlpha(), c.alpha, 2);
        EXPECT_TRUE(sameColour(ink.withAlpha((juce::uint8) 255), c.colour, 4));
        editor().removeChildComponent(&button);
    }
}

TEST_P(ButtonLook, TextIsCentredWrappedAtLineBreaksOnlyAndDrawnWithLigatures)
{
    juce::TextButton button;
    addToEditor(button, { 10, 10, 80, 40 });
    button.setColour(juce::TextButton::textColourOffId, palette("buttoncontent"));
    // Each call changes the button's size and text and leaves them so; the default width brings
    // the 80 pixels back after the case that is cut off at 50.
    const auto draw = [&](const juce::String& text, int width = 80) {
        button.setSize(width, 40);
        button.setButtonText(text);
        return drawScaled(width, 40, 1.0f, [&](juce::Graphics& g) { lookAndFeel().drawButtonText(g, button, false, false); });
    };

    // 13 px text: two lines of ink at a line break, one line otherwise, centred both ways.
    const auto twoLines = inkBounds(draw("Two\nlines"));
    EXPECT_GT(twoLines.getHeight(), 18);
    EXPECT_NEAR(twoLines.getCentreY(), 20, 2);
    const auto oneLine = inkBounds(draw("Two lines"));
    EXPECT_LT(oneLine.getHeight(), 14);
    EXPECT_NEAR(oneLine.getCentreX(), 40, 2);
    EXPECT_NEAR(oneLine.getCentreY(), 20, 2);
    const auto cut = inkBounds(draw("A text far too wide for the button", 50));
    EXPECT_LT(cut.getHeight(), 14) << "cut with an ellipsis, not wrapped";
    EXPECT_LE(cut.getRight(), 50);

    // "fi" and "fl" are drawn as their ligature characters; the button keeps its text.
    const auto ligatures = draw(juce::String::charToString(0xFB01) + "lter " + juce::String::charToString(0xFB02) + "at");
    // The same words as plain letters: equal pictures show that the letter pairs are replaced
    // while drawing. The text check that follows reads what this last call set.
    const auto letters = draw("filter flat");
    EXPECT_EQ(button.getButtonText(), "filter flat");
    // Draws the letters in the button's font and colour but without drawButtonText. That this
    // looks different proves the ligatures visible, so the equality below really says something.
    const auto plain = drawScaled(80, 40, 1.0f, [&](juce::Graphics& g) {
        g.setColour(palette("buttoncontent"));
        g.setFont(lookAndFeel().getTextButtonFont(button, 40));
        g.drawText("filter flat", 0, 0, 80, 40, juce::Justification::centred, true);
    });
    EXPECT_TRUE(samePicture(ligatures, letters));
    EXPECT_FALSE(samePicture(plain, letters)) << "the letters alone look different";
}

using ButtonSize = ToolkitFixture;

TEST_F(ButtonSize, FontAndWidthFollowTheButtonHeight)
{
    auto& lf = *dvfx::PluginEditor::getSharedLookAndFeel();
    juce::TextButton button("Reset");
    addToEditor(button, { 10, 10, 60, 24 });
    // round(min(13, 0.8 x height)).
    const std::pair<int, float> heights[] = { { 40, 13.0f }, { 16, 13.0f }, { 15, 12.0f }, { 14, 11.0f }, { 12, 10.0f }, { 10, 8.0f } };
    // Worked through: 0.8 x 16 = 12.8 rounds to 13, 0.8 x 14 = 11.2 to 11 and 0.8 x 12 = 9.6 to
    // 10, while height 40 is held at 13.
    for (const auto& [height, font] : heights)
        EXPECT_FLOAT_EQ(lf.getTextButtonFont(button, height).getHeight(), font) << height;

    // The typeface gives widths for a font height of 1, so they are multiplied by the height used,
    // 13 for a button of 24 px. The 8 px of margin are added before the fraction is cut off.
    const float textWidth = lf.getRegularTypeface()->getStringWidth("Reset") * 13.0f;
    EXPECT_EQ(lf.getTextButtonWidthToFitText(button, 24), (int) (textWidth + 8.0f));
}

//==================================================================================================
// Toggle buttons

TEST_P(ButtonLook, ToggleCircleCrossAndTextFollowTheState)
{
    const juce::Colour ownTick(0xff2050d0);
    struct Case
    {
        const char* name;
        bool on, enabled, ownTickColour;
    };
    const Case cases[] = {
        { "off", false, true, false },
        { "on", true, true, false },
        { "on, own tick colour", true, true, true },
        { "off, disabled", false, false, false },
        { "on, disabled", true, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        juce::ToggleButton button("Link");
        addToEditor(button, { 10, 10, 120, 20 });
        button.setColour(juce::ToggleButton::textColourId, palette("textmain"));
        if (c.ownTickColour)
            button.setColour(juce::ToggleButton::tickColourId, ownTick);
        button.setToggleState(c.on, juce::dontSendNotification);
        button.setEnabled(c.enabled);
        const auto image = render(button, zoom);

        // 20 px high: font 15, tick box 16.5, stroke 1.2375, circle 14.025 at (5.2375, 2.9875).
        const auto circle = c.on ? palette("selectionmain") : juce::Colour(0xbfd3d3d3);
        // The circle's centre, (12.25, 10). The tick box starts 4 px from the left and (20 - 16.5)
        // / 2 = 1.75 px from the top; the circle begins one stroke width of 1.2375 further in, so
        // its size is 16.5 - 2 x 1.2375 = 14.025.
        const float cx = 5.2375f + 7.0125f, cy = 2.9875f + 7.0125f;
        // Half way to the rim and straight above the centre, clear of the diagonal cross. Disabled
        // cases are held to the same colour, so disabling must not fade the circle.
        EXPECT_TRUE(sameColour(pixelAt(image, cx, cy - 3.5f), circle)) << "circle at full opacity";
        EXPECT_EQ(pixelAt(image, 5.2375f - 0.3f, cy).getAlpha(), 0);
        EXPECT_TRUE(sameColour(pixelAt(image, 5.2375f + 0.6f, cy), circle));
        EXPECT_EQ(pixelAt(image, cx, 2.9875f - 0.3f).getAlpha(), 0);
        EXPECT_TRUE(sameColour(pixelAt(image, cx, 2.9875f + 0.6f), circle));
        EXPECT_EQ(pixelAt(image, 5.2375f + 14.025f + 0.3f, cy).getAlpha(), 0);

        const auto mark = c.ownTickColour ? ownTick : palette("buttoncontent");
        // The arm end probed below is at about (9.34, 7.09), 2.91 from the centre both ways and so
        // on the diagonal.
        if (c.on)
        {
            EXPECT_TRUE(sameColour(pixelAt(image, cx, cy), mark)) << "the cross meets at the centre";
            // An arm end: 0.275 of the tick box from its corner.
            EXPECT_TRUE(sameColour(pixelAt(image, 4.0f + 0.275f * 16.5f + 0.8f, 0.5f * (20.0f - 16.5f) + 0.275f * 16.5f + 0.8f), mark));
        }
        else
        {
            EXPECT_TRUE(sameColour(pixelAt(image, cx, cy), circle)) << "no cross";
        }

        // The text starts at 22 px (int (16.5) + 6), in its colour, at half opacity when disabled.
        const auto text = image.getClippedImage({ (int) (22 * zoom), 0, image.getWidth() - (int) (22 * zoom), image.getHeight() });
        const auto ink = inkBounds(text);
        EXPECT_LT(ink.getX(), (int) (2 * zoom)) << "text starts right at 22 px";
        const auto strongest = strongestPixel(text);
        EXPECT_NEAR(strongest.getAlpha(), c.enabled ? 255 : 128, 2);
        EXPECT_TRUE(sameColour(strongest.withAlpha((juce::uint8) 255), palette("textmain"), 4));
        // The circle ends at 5.2375 + 14.025 = 19.26, so the strip from 19.6 to 22 has to be
        // empty.
        EXPECT_EQ(inkBounds(image.getClippedImage({ (int) (19.6f * zoom), 0, (int) (2.4f * zoom), image.getHeight() })).getWidth(), 0)
            << "nothing between the circle and the text";
        editor().removeChildComponent(&button);
    }
}

//==================================================================================================
// Tab bars

class TabLook : public SchemeFixture
{
protected:
    void SetUp() override
    {
        SchemeFixture::SetUp();
        // The tests count on tab 0 being in front and on the tab colours light, dark, light, which
        // decide the text colour.
        bar.addTab("Harmonic", juce::Colours::white, -1);
        bar.addTab("Steps", juce::Colour(0xff202020), -1);
        bar.addTab("Tube", juce::Colours::white, -1);
        addToEditor(bar, { 10, 10, 400, 24 });
        bar.setCurrentTabIndex(0, false);
    }

    // Draws in the tab's own size with the mouse state given, without moving a pointer; whether
    // the tab is in front comes from the bar.
    juce::Image drawTab(int index, bool over, bool down)
    {
        auto& tab = *bar.getTabButton(index);
        return drawScaled(tab.getWidth(), tab.getHeight(), zoom,
                          [&](juce::Graphics& g) { lookAndFeel().drawTabButton(tab, g, over, down); });
    }

    juce::TabbedButtonBar bar { juce::TabbedButtonBar::TabsAtTop };
};

TEST_P(TabLook, FrontAndOtherTabsFillTheirAreasLessTheMouseInset)
{
    struct Case
    {
        const char* name;
        int index;
        bool over, down;
        float inset; // on the sides of a tab behind the front one
    };
    // Mouse states change just the tabs behind: inset 1.5 at rest, 1 under the mouse, 2 when down.
    // The front tab keeps 0.
    const Case cases[] = {
        { "front", 0, false, false, 0.0f },
        { "front, mouse down", 0, true, true, 0.0f },
        { "behind", 1, false, false, 1.5f },
        { "behind, mouse over", 1, true, false, 1.0f },
        { "behind, mouse down", 2, true, true, 2.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto image = drawTab(c.index, c.over, c.down);
        const float w = (float) bar.getTabButton(c.index)->getWidth(), h = 24.0f;
        const auto fill = palette(c.index == 0 ? "backgroundtop" : "backgroundmiddle");
        // Front: (0, 1.5, w, h - 3); behind: (d, d + 1.5, w - 2d, h - 2d - 3).
        const float x0 = c.inset, x1 = w - c.inset, y0 = c.inset + 1.5f, y1 = h - c.inset - 1.5f;
        // For a tab behind at rest the fill runs from y = 3 to y = 21 of 24. Probing right in two
        // opposite corners also shows that these are square.
        EXPECT_TRUE(sameColour(pixelAt(image, x0 + 0.1f, y0 + 0.1f), fill));
        EXPECT_TRUE(sameColour(pixelAt(image, x1 - 0.3f, y1 - 0.3f), fill));
        if (x0 > 0.0f)
        {
            EXPECT_EQ(pixelAt(image, x0 - 0.2f, 12.0f).getAlpha(), 0);
        }
        EXPECT_EQ(pixelAt(image, x1 + 0.1f, 12.0f).getAlpha(), 0);
        // x = 2.5 is within the fill even at the largest inset, 2, so an empty pixel here is due
        // to the height alone.
        EXPECT_EQ(pixelAt(image, 2.5f, y0 - 0.2f).getAlpha(), 0);
        EXPECT_EQ(pixelAt(image, 2.5f, y1 + 0.1f).getAlpha(), 0);
    }
}

TEST_P(TabLook, TextContrastsWithTheTabColourUnlessTheBarSetsOne)
{
    struct Case
    {
        const char* name;
        int index;
        bool over, enabled;
        int barColourId; // 0: none
        // Black or white, whichever contrasts with the tab's own colour, unless a colour set on
        // the bar applies to that tab.
        juce::Colour expected;
        // Opacity of the text: 0.8 at rest, 1 under the mouse, 0.3 when disabled.
        float alpha;
    };
    const juce::Colour barColour(0xffd02828);
    // One case sets the bar's front colour but draws a tab behind, so the contrast colour has to
    // remain there.
    const Case cases[] = {
        { "front on white", 0, false, true, 0, juce::Colours::black, 0.8f },
        { "behind on dark", 1, false, true, 0, juce::Colours::white, 0.8f },
        { "behind on dark, mouse over", 1, true, true, 0, juce::Colours::white, 1.0f },
        { "behind on white, disabled", 2, false, false, 0, juce::Colours::black, 0.3f },
        { "front, the bar's front colour", 0, true, true, juce::TabbedButtonBar::frontTextColourId, barColour, 1.0f },
        { "behind, the bar's front colour does not apply", 1, true, true, juce::TabbedButtonBar::frontTextColourId, juce::Colours::white, 1.0f },
        { "behind, the bar's tab colour", 2, false, true, juce::TabbedButtonBar::tabTextColourId, barColour, 0.8f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The bar is shared by the cases, so colours from the one before are removed first; the
        // enabled state is put back at the end of the loop for the same reason.
        bar.removeColour(juce::TabbedButtonBar::frontTextColourId);
        bar.removeColour(juce::TabbedButtonBar::tabTextColourId);
        if (c.barColourId != 0)
            bar.setColour(c.barColourId, barColour);
        bar.getTabButton(c.index)->setEnabled(c.enabled);

        // Inside the filled area (3 px in from the sides, 4 px from top and bottom).
        const int width = bar.getTabButton(c.index)->getWidth();
        const auto image = drawTab(c.index, c.over, false).getClippedImage(
            { (int) (3 * zoom), (int) (4 * zoom), (int) ((float) (width - 6) * zoom), (int) (16 * zoom) });
        const auto fill = palette(c.index == 0 ? "backgroundtop" : "backgroundmiddle");
        // The text is blended over the fill that drawTabButton paints, not over the tab's own
        // colour, which only chooses between black and white.
        const auto expected = fill.overlaidWith(c.expected.withMultipliedAlpha(c.alpha));
        EXPECT_TRUE(sameColour(mostDifferentFrom(image, fill), expected, 6));

        // Centred in the tab.
        const auto ink = inkOn(image, fill);
        // The ink is measured in the clipped, enlarged picture: dividing by zoom and adding the 3
        // and 4 px cut off leads back to the tab's coordinates.
        EXPECT_NEAR(3.0f + (float) ink.getCentreX() / zoom, (float) width / 2.0f, 2.0f);
        EXPECT_NEAR(4.0f + (float) ink.getCentreY() / zoom, 12.0f, 2.5f);
        bar.getTabButton(c.index)->setEnabled(true);
    }
}

TEST_P(TabLook, TextTurnsWithTabsAtTheSides)
{
    for (auto orientation : { juce::TabbedButtonBar::TabsAtLeft, juce::TabbedButtonBar::TabsAtRight })
    {
        bar.setOrientation(orientation);
        bar.setBounds(10, 10, 24, 400);
        auto& tab = *bar.getTabButton(0);
        // The clip below is 40 px wide, 2 x (24 - 4), and fits only a tab of this width.
        ASSERT_EQ(tab.getWidth(), 24);
        // Inside the fill, 2 px from every side.
        const auto image = render(tab, 2.0f).getClippedImage({ 4, 4, 40, tab.getHeight() * 2 - 8 });
        const auto ink = inkOn(image, palette("backgroundtop"));
        EXPECT_GT(ink.getHeight(), 2 * ink.getWidth()) << "the text runs along the tab";
        EXPECT_NEAR(2.0f + (float) ink.getCentreY() / 2.0f, (float) tab.getHeight() / 2.0f, 2.0f);
        EXPECT_NEAR(2.0f + (float) ink.getCentreX() / 2.0f, 12.0f, 2.5f);
    }
}

// Sizes of tabs: the text in 0.55 x the depth plus 12 px, from 2 to 8 times the depth.
using TabSize = ToolkitFixture;

TEST_F(TabSize, BestWidthIsTheTextPlusTwelveWithinTwoToEightDepths)
{
    juce::TabbedButtonBar bar(juce::TabbedButtonBar::TabsAtTop);
    addToEditor(bar, { 0, 0, 500, 24 });
    auto& lf = *dvfx::PluginEditor::getSharedLookAndFeel();
    // The typeface's widths are per unit of font height, so 0.55 x depth scales them: 13.2 px at
    // depth 24. The result is rounded up before the 12 px are added.
    const auto textWidth = [&](const juce::String& text, int depth) {
        return (int) std::ceil(lf.getRegularTypeface()->getStringWidth(text) * 0.55f * (float) depth);
    };

    struct Case
    {
        juce::String text;
        int depth, expected;
    };
    // The limits in numbers: an empty text at depth 24 gets 2 x 24 = 48, "Wave" at 30 gets 2 x 30
    // = 60, the very long name 8 x 24 = 192. Spaces around a name do not count.
    const Case cases[] = {
        { "   ", 24, 48 }, // a tab needs a name; its trimmed text is empty
        { "  Harmonic  ", 24, textWidth("Harmonic", 24) + 12 },
        { "Harmonic", 40, textWidth("Harmonic", 40) + 12 },
        { "Wave", 30, 60 },
        { "A tab name far longer than any tab bar would show", 24, 192 },
    };
    for (const auto& c : cases)
    {
        bar.clearTabs();
        bar.addTab(c.text, juce::Colours::white, -1);
        EXPECT_EQ(lf.getTabButtonBestWidth(*bar.getTabButton(0), c.depth), c.expected) << c.text << " " << c.depth;
    }

    // An extra component adds its width along a horizontal bar, its height along a vertical one.
    bar.clearTabs();
    bar.addTab("Harmonic", juce::Colours::white, -1);
    auto& tab = *bar.getTabButton(0);
    // The tab takes ownership of the component and deletes it.
    tab.setExtraComponent(new juce::Component(), juce::TabBarButton::afterText);
    tab.getExtraComponent()->setSize(30, 20);
    EXPECT_EQ(lf.getTabButtonBestWidth(tab, 24), textWidth("Harmonic", 24) + 12 + 30);
    bar.setOrientation(juce::TabbedButtonBar::TabsAtLeft);
    bar.setBounds(0, 0, 24, 500);
    // Read after the bar is turned, because the tab lays its extra component out anew and the size
    // set above need not last.
    const auto extra = tab.getExtraComponent()->getBounds(); // where the tab placed it
    // With equal sides the next check could not tell height from width.
    ASSERT_NE(extra.getWidth(), extra.getHeight());
    EXPECT_EQ(lf.getTabButtonBestWidth(tab, 24), textWidth("Harmonic", 24) + 12 + extra.getHeight());
}

TEST_F(TabSize, ExtraComponentsAreFourPixelsShorterAtTopAndBottom)
{
    juce::TabbedButtonBar bar(juce::TabbedButtonBar::TabsAtTop);
    addToEditor(bar, { 0, 0, 500, 24 });
    bar.addTab("Harmonic", juce::Colours::white, -1);
    auto& tab = *bar.getTabButton(0);
    auto& lf = *dvfx::PluginEditor::getSharedLookAndFeel();
    juce::Component extra;
    extra.setSize(20, 24);

    struct Case
    {
        juce::TabBarButton::ExtraComponentPlacement placement;
        // The text area goes in by reference: the call takes the extra component's part off it and
        // leaves the last rectangle.
        juce::Rectangle<int> textArea, expected, textAreaAfter;
    };
    // After the text, 20 px come off the right end: 100 - 20 = 80. The height is 24 - 2 x 4 = 16;
    // for an area 6 px high it would be negative and is held at 0.
    const Case cases[] = {
        { juce::TabBarButton::afterText, { 0, 0, 100, 24 }, { 80, 4, 20, 16 }, { 0, 0, 80, 24 } },
        { juce::TabBarButton::beforeText, { 0, 0, 100, 24 }, { 0, 4, 20, 16 }, { 20, 0, 80, 24 } },
        { juce::TabBarButton::afterText, { 0, 0, 100, 6 }, { 80, 4, 20, 0 }, { 0, 0, 80, 6 } },
    };
    for (const auto& c : cases)
    {
        // No component is set here; the call just gives the tab the placement that the bounds
        // query depends on.
        tab.setExtraComponent(nullptr, c.placement);
        auto area = c.textArea;
        EXPECT_EQ(lf.getTabButtonExtraComponentBounds(tab, area, extra), c.expected);
        EXPECT_EQ(area, c.textAreaAfter);
    }

    for (float height : { 10.0f, 24.0f, 60.0f })
    {
        const auto font = lf.getTabButtonFont(tab, height);
        EXPECT_EQ(font.getTypefaceName(), "Lomira");
        EXPECT_TRUE(font.isBold());
        EXPECT_FLOAT_EQ(font.getHeight(), 15.0f);
    }
}

//==================================================================================================
// Tooltips

// The pieces of a laid-out tooltip: (text, bold) with neighbours of one kind joined.
std::vector<std::pair<juce::String, bool>> tooltipPieces(const juce::String& text)
{
    const auto layout = dvfx::LookNFeel::layoutTooltipText(text, juce::Colours::black);
    // The ranges of the runs count characters of the text without the stars, so the pieces are cut
    // from this copy.
    const auto shown = text.replace("**", "");
    std::vector<std::pair<juce::String, bool>> pieces;
    for (int i = 0; i < layout.getNumLines(); ++i)
        for (const auto* run : layout.getLine(i).runs)
        {
            const auto piece = shown.substring(run->stringRange.getStart(), run->stringRange.getEnd());
            EXPECT_FLOAT_EQ(run->font.getHeight(), 13.0f);
            // Wrapping splits a stretch of one weight into a run for each line; joining equal
            // neighbours makes the result independent of where the lines break.
            if (! pieces.empty() && pieces.back().second == run->font.isBold())
                pieces.back().first += piece;
            else
                pieces.emplace_back(piece, run->font.isBold());
        }
    // Spaces at line ends may belong to no run.
    for (auto& piece : pieces)
        piece.first = piece.first.removeCharacters(" ");
    return pieces;
}

using TooltipLook = SchemeFixture;

TEST(TooltipText, TextBetweenDoubleStarsIsBold)
{
    using Pieces = std::vector<std::pair<juce::String, bool>>;
    // A mark that is not closed makes the rest bold, and a mark with nothing after it leaves no
    // piece.
    const std::pair<juce::String, Pieces> cases[] = {
        { "**Saturation drive** in decibels. The input signal is amplified by this value.",
          { { "Saturation drive", true }, { "in decibels. The input signal is amplified by this value.", false } } },
        { "plain**bold", { { "plain", false }, { "bold", true } } },
        { "a**b**c", { { "a", false }, { "b", true }, { "c", false } } },
        { "trailing**", { { "trailing", false } } },
        { "**", {} },
        { "no marks at all", { { "no marks at all", false } } },
    };
    for (const auto& [text, expected] : cases)
    {
        // The spaces are stripped from a copy just as tooltipPieces strips them, so the expected
        // texts can be written readably.
        auto withoutSpaces = expected;
        for (auto& piece : withoutSpaces)
            piece.first = piece.first.removeCharacters(" ");
        EXPECT_EQ(tooltipPieces(text), withoutSpaces) << text;
    }
}

TEST_P(TooltipLook, BoundsAreTheTextPlusMarginsBesideThePointer)
{
    auto& lf = lookAndFeel();
    const float gainWidth = lf.getRegularTypeface()->getStringWidth("Gain") * 13.0f;
    // The margins come to 12 px across and 10 px vertically, around one line of 13 px. The width
    // is cut to whole pixels after the sum.
    const int w = (int) (gainWidth + 12.0f), h = 13 + 10;
    const juce::Rectangle<int> screen(0, 0, 1000, 800);

    struct Case
    {
        const char* name;
        juce::Point<int> pointer;
        juce::Rectangle<int> expected;
    };
    // Each axis decides for itself: a pointer past the centre puts the box 12 px to its left or 6
    // px above it, otherwise the box goes 24 px to the right or 6 px below. At exactly the centre,
    // (500, 400), it still goes right and below.
    const Case cases[] = {
        { "upper left: right of and below the pointer", { 100, 100 }, { 124, 106, w, h } },
        { "lower right: left of and above", { 900, 700 }, { 900 - w - 12, 700 - h - 6, w, h } },
        { "at the centre: right and below", { 500, 400 }, { 524, 406, w, h } },
        { "near the right edge", { 995, 100 }, { 995 - w - 12, 106, w, h } },
        { "near the bottom edge", { 100, 799 }, { 124, 799 - h - 6, w, h } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(lf.getTooltipBounds("Gain", c.pointer, screen), c.expected) << c.name;

    // A long text wraps at 250 px; a small area holds the whole box.
    const juce::String longText = "**Saturation drive** in decibels. The input signal is amplified by this value.";
    const auto wrapped = lf.getTooltipBounds(longText, { 100, 100 }, screen);
    EXPECT_LE(wrapped.getWidth(), 262);
    EXPECT_GT(wrapped.getWidth(), 200);
    // Without its margins the height must be a whole number of 13 px lines, and at least two of
    // them.
    EXPECT_EQ((wrapped.getHeight() - 10) % 13, 0);
    EXPECT_GE(wrapped.getHeight(), 2 * 13 + 10);
    const juce::Rectangle<int> small(50, 50, 200, 40);
    // The box for this text was over 200 px wide on the large screen, so here it has to be cut
    // down as well as moved.
    EXPECT_TRUE(small.contains(lf.getTooltipBounds(longText, { 240, 85 }, small)));
}

TEST_P(TooltipLook, BoxIsRoundedWithADarkerRimAndTheTextInset)
{
    // The size is the caller's and wider than "Gain" needs, so the space right of the text shows
    // the background alone.
    const int w = 120, h = 23;
    const auto image = drawScaled(w, h, zoom, [&](juce::Graphics& g) { lookAndFeel().drawTooltip(g, "Gain", w, h); });
    const auto background = palette("tooltipbackground");
    EXPECT_TRUE(sameColour(pixelAt(image, 2.0f, 11.5f), background));
    EXPECT_TRUE(sameColour(pixelAt(image, 100.0f, 20.0f), background));
    EXPECT_EQ(pixelAt(image, 0.1f, 0.1f).getAlpha(), 0) << "rounded corner";
    // The rim covers 0.25 to 0.75 px, so 0.1 is still empty and 0.3 is on it.
    EXPECT_EQ(pixelAt(image, 60.0f, 0.1f).getAlpha(), 0);
    // The rim: 0.5 px centred on the box edge at 0.5 px, red, green and blue divided by 1.4.
    const auto rim = juce::Colour::fromRGBA((juce::uint8) (background.getRed() / 1.4f), (juce::uint8) (background.getGreen() / 1.4f),
                                            (juce::uint8) (background.getBlue() / 1.4f), background.getAlpha());
    EXPECT_TRUE(sameColour(pixelAt(image, 60.0f, 0.3f), rim));
    EXPECT_TRUE(sameColour(pixelAt(image, 60.0f, (float) h - 0.3f), rim));
    EXPECT_TRUE(sameColour(pixelAt(image, 0.3f, 11.5f), rim));

    // The text in its colour, starting 6 px into the box (inside the rim: from 1 px, 2 px down).
    const auto inside = image.getClippedImage({ (int) zoom, (int) (2 * zoom), (int) ((w - 2) * zoom), (int) ((h - 4) * zoom) });
    const auto text = inkOn(inside, background);
    // Counted from the clip, which starts 1 px in: the text begins between 6.5 and 8.5 px of the
    // whole picture.
    EXPECT_GE(text.getX(), (int) (5.5f * zoom));
    EXPECT_LT(text.getX(), (int) (7.5f * zoom));
    EXPECT_TRUE(sameColour(mostDifferentFrom(inside, background), palette("tooltiptext"), 8));
}

TEST_P(TooltipLook, EditorsTooltipWindowShowsBesideThePointer)
{
    // The editor's own tooltip window (tooltips are on), asked for the tip of a button under the
    // pointer as its hover timer does.
    juce::TextButton button("Gain");
    addToEditor(button, { 80, 80, 60, 40 });
    auto* tip = findChild<juce::TooltipWindow>(editor());
    ASSERT_NE(tip, nullptr);
    // The button lies at (80, 80), so (20, 20) inside it is (100, 100) in the editor. The tip is
    // placed from a screen position, hence the conversion.
    tip->displayTip(button.localPointToGlobal(juce::Point<int>(20, 20)), "Gain");
    ASSERT_TRUE(pumpUntil([&] { return tip->isVisible(); }));

    // The editor's own area limits the box here, not the screen, as the tooltip window is a child
    // of the editor.
    EXPECT_EQ(tip->getBounds(), lookAndFeel().getTooltipBounds("Gain", { 100, 100 }, editor().getLocalBounds()));
    EXPECT_EQ(tip->getPosition(), juce::Point<int>(124, 106)) << "24 px right of and 6 px below the pointer";
    EXPECT_EQ(tip->getHeight(), 23);
    const auto image = render(*tip, 2.0f);
    EXPECT_TRUE(sameColour(colourAt(image, 4, image.getHeight() / 2), palette("tooltipbackground")));
    EXPECT_TRUE(sameColour(mostDifferentFrom(image.getClippedImage({ 2, 4, image.getWidth() - 4, image.getHeight() - 8 }),
                                             palette("tooltipbackground")),
                           palette("tooltiptext"), 8));
}

// Runs the suite's TEST_P tests once per scheme; a further parameterised suite needs a line of its
// own here, or its tests do not run.
INSTANTIATE_TEST_SUITE_P(Schemes, ButtonLook, bothSchemes, schemeName);
INSTANTIATE_TEST_SUITE_P(Schemes, TabLook, bothSchemes, schemeName);
INSTANTIATE_TEST_SUITE_P(Schemes, TooltipLook, bothSchemes, schemeName);

} // namespace
