// The look and feel of scroll bars, text editors, labels, slider text boxes, tree views, the folder
// picture, table headers and call-out boxes: their fills, outlines and text in both colour
// schemes, and a call-out box launched in the scaled editor next to the button that opened it.

#include "dvfx/gui/Fonts.h"
#include "gui/LookNFeelTesting.h"

namespace
{
using namespace fwtest::gui;

using TextLook = SchemeFixture;

//==================================================================================================
// Scroll bars

TEST_P(TextLook, ScrollBarShowsOnlyARoundedThumbInsetByAQuarterOfItsThickness)
{
    // One call of drawScrollbar: the thumb's place along the bar, the mouse state, and the
    // rectangle and opacity expected in the picture.
    struct Case
    {
        const char* name;
        bool vertical;
        int thumbStart, thumbSize;
        bool over, down, ownColour;
        juce::Rectangle<float> thumb; // expected, empty when nothing is drawn
        float alphaFactor;
    };
    // The inset also shortens the thumb at both ends: start 100 and size 60 become 104 and 60 - 8
    // = 52, and the horizontal 40 and 30 become 44 and 22. Mouse over and dragging both raise the
    // alpha by half.
    const Case cases[] = {
        // 16 px thick: inset 4, thumb 8 px thick, corner 4; the minimum thumb of 20 is drawn 12 long.
        { "vertical", true, 40, 20, false, false, false, { 4.0f, 44.0f, 8.0f, 12.0f }, 1.0f },
        { "vertical, mouse over", true, 40, 20, true, false, false, { 4.0f, 44.0f, 8.0f, 12.0f }, 1.5f },
        { "vertical, dragged", true, 100, 60, false, true, false, { 4.0f, 104.0f, 8.0f, 52.0f }, 1.5f },
        { "horizontal", false, 40, 30, false, false, false, { 44.0f, 4.0f, 22.0f, 8.0f }, 1.0f },
        { "own thumb colour", true, 40, 20, false, false, true, { 4.0f, 44.0f, 8.0f, 12.0f }, 1.0f },
        { "no thumb", true, 40, 0, true, true, false, {}, 1.0f },
    };
    // Half transparent, so the test also shows that a bar's own alpha is kept.
    const juce::Colour own(0x80305090);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        juce::ScrollBar bar(c.vertical);
        addToEditor(bar, c.vertical ? juce::Rectangle<int>(10, 10, 16, 200) : juce::Rectangle<int>(10, 10, 200, 16));
        if (c.ownColour)
            bar.setColour(juce::ScrollBar::thumbColourId, own);
        // Calls the drawing method directly, so thumb position and mouse flags come from the table
        // and not from the bar's state. A 16 x 200 bar gives a picture of 64 x 800 pixels.
        const auto image = drawScaled(bar.getWidth(), bar.getHeight(), zoom, [&](juce::Graphics& g) {
            lookAndFeel().drawScrollbar(g, bar, 0, 0, bar.getWidth(), bar.getHeight(), c.vertical, c.thumbStart, c.thumbSize,
                                        c.over, c.down);
        });
        editor().removeChildComponent(&bar);

        const auto ink = inkBounds(image);
        // This case passes both mouse flags as true, so it also shows that hovering or dragging
        // does not bring up a track.
        if (c.thumb.isEmpty())
        {
            EXPECT_TRUE(ink.isEmpty()) << "no track, no thumb";
            continue;
        }
        // The first case gives (4, 44, 8, 12) * 4 = (16, 176, 32, 48) in pixels. An exact match
        // rules out ink from a track or buttons.
        EXPECT_EQ(ink, (c.thumb * zoom).toNearestInt()) << "nothing but the thumb";
        // withMultipliedAlpha stops at 255, so a nearly opaque colour times 1.5 becomes opaque
        // instead of wrapping round.
        const auto colour = (c.ownColour ? own : palette("scrollbarinternal")).withMultipliedAlpha(c.alphaFactor);
        EXPECT_TRUE(sameColour(pixelAt(image, c.thumb.getCentreX(), c.thumb.getCentreY()), colour, 2));
        // Fully rounded ends: the corners of the thumb's rectangle stay empty, the middle of each
        // end is filled.
        const float t = 0.3f;
        // At 0.3 units the probe is one pixel in from the corner: 4.3 * 4 = 17.2 gives pixel 17,
        // where the thumb starts at 16. With a corner radius of 16 pixels that spot is still
        // empty.
        EXPECT_EQ(pixelAt(image, c.thumb.getX() + t, c.thumb.getY() + t).getAlpha(), 0);
        EXPECT_EQ(pixelAt(image, c.thumb.getRight() - t, c.thumb.getBottom() - t).getAlpha(), 0);
        const auto end = c.vertical ? juce::Point<float>(c.thumb.getCentreX(), c.thumb.getY() + t)
                                    : juce::Point<float>(c.thumb.getX() + t, c.thumb.getCentreY());
        // Half the alpha is enough, as a pixel on the curved end may be partly covered.
        EXPECT_GT(pixelAt(image, end.x, end.y).getAlpha(), colour.getAlpha() / 2);
    }
}

//==================================================================================================
// Text editors

TEST_P(TextLook, TextEditorFillsItsBackgroundAndOutlinesFocusInTheSelectionColour)
{
    juce::TextEditor editorBox;
    // The box gets its own background, outline and text colours but no focus or selection colour;
    // those two have to be found through the look and feel.
    editorBox.setColour(juce::TextEditor::backgroundColourId, palette("backgroundbottom"));
    editorBox.setColour(juce::TextEditor::outlineColourId, palette("backgroundtopmost"));
    editorBox.setColour(juce::TextEditor::textColourId, palette("textmain"));
    editorBox.setText("12.5 dB", false);
    addToEditor(editorBox, { 20, 20, 120, 24 });

    // Looked up once and used for both the focus frame and the highlight, which share this palette
    // colour.
    const auto selection = palette("selectionmain");
    const auto unfocused = render(editorBox, 2.0f);
    EXPECT_EQ(editorBox.findColour(juce::TextEditor::focusedOutlineColourId), selection);
    EXPECT_EQ(editorBox.findColour(juce::TextEditor::highlightColourId), selection);
    // The constructor sets 0xFFFFA500 for both ids, so with an equal palette colour the two checks
    // above would pass even if the palette had not been applied.
    EXPECT_NE(selection, juce::Colour(0xffffa500)) << "the palette's colour, not the look and feel's default";
    // Pixel (200, 24) at scale 2 is the point (100, 12): half way down and to the right of the
    // short text, so plain background.
    EXPECT_TRUE(sameColour(colourAt(unfocused, 200, 24), palette("backgroundbottom"), 8));

    input::focus(editorBox);
    const auto focused = render(editorBox, 2.0f);
    keepImage(focused, "text-editor-focused-" + scheme());
    // The 2 px focus frame along the edge, shaded by JUCE's bevel on its inner side.
    EXPECT_LT(distance(colourAt(focused, 0, 24), selection), 60) << colourAt(focused, 0, 24).toDisplayString(true);
    // The same edge pixel before focus must be far from the selection colour; otherwise the check
    // above would say nothing about focus.
    EXPECT_GT(distance(colourAt(unfocused, 0, 24), selection), 120);
    // Focus changes the frame but must leave the fill as it was.
    EXPECT_TRUE(sameColour(colourAt(focused, 200, 24), palette("backgroundbottom"), 8));
}

//==================================================================================================
// Labels

TEST(LabelFont, BoldFontsUnderTwentyTwoPixelsGetExtraKerning)
{
    dvfx::LookNFeel lf;
    struct Case
    {
        const char* name;
        juce::Font font;
        float kerning;
    };
    // The limit is strict: 21 px bold gets 0.03 and 22 px gets nothing. The last row shows that a
    // kerning chosen by the caller is kept, not replaced or added to.
    const Case cases[] = {
        { "bold 21", juce::Font(21.0f, juce::Font::bold), 0.03f },
        { "bold 13", juce::Font("Lomira", "Bold", 13.0f), 0.03f },
        { "bold italic 13", juce::Font("Lomira", "Bold Italic", 13.0f), 0.03f },
        { "bold 22", juce::Font(22.0f, juce::Font::bold), 0.0f },
        { "plain 13", juce::Font(13.0f), 0.0f },
        { "bold 13 with its own kerning", juce::Font(13.0f, juce::Font::bold).withExtraKerningFactor(0.1f), 0.1f },
    };
    for (const auto& c : cases)
    {
        juce::Label label;
        label.setFont(c.font);
        // The adjusted font is a returned copy. The last check in the loop makes sure the label is
        // not changed, so that asking repeatedly cannot pile up kerning.
        const auto font = lf.getLabelFont(label);
        EXPECT_FLOAT_EQ(font.getExtraKerningFactor(), c.kerning) << c.name;
        EXPECT_FLOAT_EQ(font.getHeight(), c.font.getHeight()) << c.name;
        EXPECT_FLOAT_EQ(label.getFont().getExtraKerningFactor(), c.font.getExtraKerningFactor()) << "the label keeps its font";
    }
}

TEST_P(TextLook, LabelDrawsBackgroundTextAndOutlineByState)
{
    const auto background = palette("backgroundtop"), text = palette("textmain"), outline = juce::Colour(0xff2a80d0);
    // A label state and what drawLabel should show for it: the outline colour before blending and
    // the opacity of the text.
    struct Case
    {
        const char* name;
        bool enabled, edited;
        juce::Colour expectedOutline;
        int textAlpha; // 0: no text
    };
    // Disabling halves the alpha: 0.5 * 255 = 127.5, rounded to 128, for outline and text alike.
    // While the label is edited, the text is left to the editor box.
    const Case cases[] = {
        { "enabled", true, false, outline, 255 },
        { "disabled", false, false, outline.withMultipliedAlpha(0.5f), 128 },
        { "being edited", true, true, outline, 0 },
        // Edited but disabled: the outline takes whatever colour was current, here the context's
        // initial black.
        { "being edited, disabled", false, true, juce::Colours::black, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        juce::Label label({}, "Drive");
        label.setColour(juce::Label::backgroundColourId, background);
        label.setColour(juce::Label::textColourId, text);
        label.setColour(juce::Label::outlineColourId, outline);
        label.setEditable(true);
        addToEditor(label, { 20, 20, 80, 20 });
        // The editor is opened while the label is still enabled and the label is disabled
        // afterwards, which gives the combination in the last row.
        if (c.edited)
            label.showEditor();
        label.setEnabled(c.enabled);
        // Confirms that disabling did not close the editor, since the expectations of the edited
        // rows depend on it being open.
        ASSERT_EQ(label.isBeingEdited(), c.edited);

        // Draws through the method alone, so the open editor box, a child component, does not
        // appear in the picture.
        const auto image = drawScaled(80, 20, zoom, [&](juce::Graphics& g) { lookAndFeel().drawLabel(g, label); });
        // The background is drawn below the outline, so a half transparent outline shows up as a
        // blend of the two.
        const auto expectedOutline = background.overlaidWith(c.expectedOutline);
        // Half a unit in is pixel 2 of the 4 that the 1 px outline covers; 1.5 units, used below,
        // is the first unit inside it.
        EXPECT_TRUE(sameColour(pixelAt(image, 40.0f, 0.5f), expectedOutline, 4)) << "1 px outline";
        EXPECT_TRUE(sameColour(pixelAt(image, 0.5f, 10.0f), expectedOutline, 4));
        EXPECT_TRUE(sameColour(pixelAt(image, 79.5f, 19.5f), expectedOutline, 4));
        EXPECT_TRUE(sameColour(pixelAt(image, 1.5f, 10.0f), background)) << "the background inside";

        // Cuts 2 units off each side, 80 x 20 down to 76 x 16, so the outline cannot be mistaken
        // for text.
        const auto inside = image.getClippedImage((juce::Rectangle<float>(2.0f, 2.0f, 76.0f, 16.0f) * zoom).toNearestInt());
        if (c.textAlpha == 0)
        {
            // Zero for the most different pixel means that the whole inside equals the background.
            EXPECT_EQ(distance(mostDifferentFrom(inside, background), background), 0) << "no text while the editor is open";
        }
        else
        {
            // The most different pixel is taken as one fully covered by a letter. For a disabled
            // label that is the text colour at 128 of 255 over the background.
            EXPECT_TRUE(sameColour(mostDifferentFrom(inside, background), background.overlaidWith(text.withMultipliedAlpha(c.textAlpha / 255.0f)), 8));
        }
        label.hideEditor(true);
        editor().removeChildComponent(&label);
    }
}

TEST_P(TextLook, LabelTextTakesAsManyLinesAsFitAndLigatures)
{
    juce::Label label;
    label.setFont(juce::Font(15.0f));
    // The order is top, left, bottom, right: 1 px above and below, 2 px at the sides.
    label.setBorderSize({ 1, 2, 1, 2 });
    label.setColour(juce::Label::textColourId, palette("textmain"));
    addToEditor(label, { 20, 20, 70, 20 });
    // Resizes and refills the one label on each call but returns a picture of its own, so earlier
    // pictures stay valid for comparison.
    const auto draw = [&](const juce::String& text, int height) {
        label.setSize(70, height);
        label.setText(text, juce::dontSendNotification);
        return drawScaled(70, height, 1.0f, [&](juce::Graphics& g) { lookAndFeel().drawLabel(g, label); });
    };

    // 20 high with 15 px text and 1 px borders: one line; 40 high: two.
    const juce::String words = "gain drive mix";
    // Ink under 16 px high means one line, although the words are too wide for 70 px; above 22 px
    // it cannot be a single line of 15 px text.
    EXPECT_LT(inkBounds(draw(words, 20)).getHeight(), 16);
    EXPECT_GT(inkBounds(draw(words, 40)).getHeight(), 22);
    const auto letters = draw("filter flat", 20);
    // Ligatures are applied to what is drawn, so code reading the label still gets separate
    // letters.
    EXPECT_EQ(label.getText(), "filter flat") << "the label keeps its text";
    // Text that already contains the joined characters must give the same picture, which shows
    // that the plain text was joined and the joined text left alone.
    EXPECT_TRUE(samePicture(letters, draw(juce::String::charToString(0xFB01) + "lter " + juce::String::charToString(0xFB02) + "at", 20)));
}

using SliderTextBox = ToolkitFixture;

TEST_F(SliderTextBox, UsesThirteenPixelText)
{
    juce::Slider slider(juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight);
    addToEditor(slider, { 20, 20, 200, 24 });
    // The value box is a label the look and feel creates for the slider, so it is looked up among
    // the slider's children.
    auto* box = findChild<juce::Label>(slider);
    ASSERT_NE(box, nullptr);
    EXPECT_FLOAT_EQ(box->getFont().getHeight(), 13.0f);
    EXPECT_EQ(box->getJustificationType(), juce::Justification::centred) << "otherwise JUCE's text box";
}

//==================================================================================================
// Tree views and the folder picture

TEST_P(TextLook, TreeArrowPointsRightOrDownInAShadeThatShowsOnItsRow)
{
    struct Case
    {
        const char* name;
        juce::Colour row;
        bool open, over;
        juce::Colour expected;
    };
    // Light rows take a black arrow and dark rows a white one. Alpha is 102 (0.4 of 255) for black
    // and 153 (0.6) for white, and the mouse adds 51 (0.2) to either.
    const Case cases[] = {
        { "light row, closed", juce::Colour(0xffe0e0e0), false, false, juce::Colours::black.withAlpha((juce::uint8) 102) },
        { "light row, open, mouse over", juce::Colour(0xffe0e0e0), true, true, juce::Colours::black.withAlpha((juce::uint8) 153) },
        { "dark row, closed", juce::Colour(0xff283040), false, false, juce::Colours::white.withAlpha((juce::uint8) 153) },
        { "dark row, open, mouse over", juce::Colour(0xff202020), true, true, juce::Colours::white.withAlpha((juce::uint8) 204) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The row colour is passed only as an argument and not painted, so the picture holds
        // nothing but the arrow and its alpha can be read directly.
        const auto image = drawScaled(16, 16, zoom, [&](juce::Graphics& g) {
            lookAndFeel().drawTreeviewPlusMinusBox(g, { 0.0f, 0.0f, 16.0f, 16.0f }, c.row, c.open, c.over);
        });
        // The unit triangle fitted into (2, 4, 14, 8): an 8 x 8 square at (5, 4).
        EXPECT_EQ(inkBounds(image), juce::Rectangle<int>(20, 16, 32, 32));
        EXPECT_TRUE(sameColour(strongestPixel(image), c.expected, 2));
        // The probes lie near the top right and bottom left corners of the square. Turning the
        // arrow swaps which of the two is filled, so one pair tells the directions apart.
        const auto at = [&](float x, float y) { return pixelAt(image, x, y).getAlpha() > 0; };
        if (c.open)
        {
            EXPECT_TRUE(at(12.5f, 4.3f)) << "the top edge is the base";
            EXPECT_FALSE(at(5.5f, 11.5f));
        }
        else
        {
            EXPECT_TRUE(at(5.3f, 11.5f)) << "the left edge is the base";
            EXPECT_FALSE(at(12.5f, 4.5f));
        }
    }
}

TEST(FolderPicture, IsMadeOnceAsABlackFolderOutline)
{
    dvfx::LookNFeel lf;
    const auto* picture = lf.getDefaultFolderImage();
    ASSERT_NE(picture, nullptr);
    // The same pointer on the second call shows that the picture is kept by the look and feel;
    // callers do not own it.
    EXPECT_EQ(lf.getDefaultFolderImage(), picture);
    const auto* path = dynamic_cast<const juce::DrawablePath*>(picture);
    // Path and fill exist only on a DrawablePath, so the test stops here for another kind of
    // drawable.
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->getFill().colour, juce::Colours::black);
    const auto bounds = path->getPath().getBounds();
    EXPECT_NEAR(bounds.getWidth(), 20.0f, 0.01f);
    EXPECT_NEAR(bounds.getHeight(), 16.0f, 0.01f);
    // The tab at the top left: (0, 0) to (6, 0) then down to the body at y = 2.
    EXPECT_TRUE(path->getPath().contains(3.0f, 0.5f));
    // To the right of the tab and above the body, which begins at y = 2; the next probe, at y = 3,
    // is inside the body.
    EXPECT_FALSE(path->getPath().contains(14.0f, 1.0f));
    EXPECT_TRUE(path->getPath().contains(14.0f, 3.0f));
    EXPECT_FALSE(path->getPath().contains(0.05f, 15.95f)) << "rounded corners";
}

//==================================================================================================
// Table headers

TEST_P(TextLook, TableHeaderIsFlatWithBoldTextInTheMainTextColour)
{
    juce::TableHeaderComponent header;
    // The columns cover 0 to 100, 100 to 160 and 160 to 210 of the 300 px header, so x = 250 below
    // lies past the last one and shows bare background.
    header.addColumn("Filter", 1, 100);
    header.addColumn("Gain", 2, 60);
    header.addColumn("A long column title", 3, 50);
    addToEditor(header, { 20, 20, 300, 20 });
    const auto image = render(header, zoom);
    keepImage(image, "table-header-" + scheme());

    const auto background = palette("backgroundtop"), text = palette("textmain");
    EXPECT_TRUE(sameColour(pixelAt(image, 250.0f, 10.0f), background));
    EXPECT_TRUE(sameColour(pixelAt(image, 1.0f, 1.0f), background));
    // Cuts out one column over the full height, given in units, so that the text of a neighbour
    // does not count.
    const auto column = [&](float x, float width) {
        return image.getClippedImage((juce::Rectangle<float>(x, 0.0f, width, 20.0f) * zoom).toNearestInt());
    };
    const auto first = column(0.0f, 100.0f);
    EXPECT_TRUE(sameColour(mostDifferentFrom(first, background), text, 8));
    // Divided by the zoom to get back to units. inkOn drops the faint edge pixels, which would
    // widen the bounds.
    const auto ink = inkOn(first, background).toFloat() / zoom;
    EXPECT_GE(ink.getX(), 4.0f) << "4 px from the column's left";
    // Allows up to 2 px for the blank space a letter has on its left side.
    EXPECT_LT(ink.getX(), 6.0f);
    EXPECT_NEAR(ink.getCentreY(), 10.0f, 1.5f);
    // The column is 50 wide and the text keeps 4 px free on the right, so its ink must end by 50 -
    // 4 = 46.
    EXPECT_LE(inkOn(column(160.0f, 50.0f), background).toFloat().getRight() / zoom, 46.0f) << "cut with an ellipsis";

    // Drawn alone: bold 13 px with ligatures, the same with the mouse over it or sorting.
    auto& lf = lookAndFeel();
    // `over` is passed both as mouse over and as mouse down, so one call covers both states.
    const auto columnAlone = [&](const juce::String& name, bool over, int flags) {
        return drawScaled(100, 20, 1.0f, [&](juce::Graphics& g) {
            // The picture starts transparent, so the background has to be drawn first for the
            // comparison with the reference below.
            lf.drawTableHeaderBackground(g, header);
            lf.drawTableHeaderColumn(g, header, name, 1, 100, 20, over, over, flags);
        });
    };
    const auto plain = columnAlone("Gain", false, 0);
    // Identical pixels mean there is no hover shade, no pressed shade and no sort arrow.
    EXPECT_TRUE(samePicture(plain, columnAlone("Gain", true, juce::TableHeaderComponent::sortedForwards)));
    // A reference built by hand: text starts at 4 and gets 100 - 2 * 4 = 92 px. Since pictures are
    // compared pixel for pixel, any change of margin, font or colour in the header must be
    // repeated here.
    const auto bold = drawScaled(100, 20, 1.0f, [&](juce::Graphics& g) {
        g.fillAll(background);
        g.setColour(text);
        g.setFont(juce::Font(13.0f, juce::Font::bold));
        g.drawText("Gain", 4, 0, 92, 20, juce::Justification::centredLeft, true);
    });
    EXPECT_TRUE(samePicture(plain, bold));
    EXPECT_TRUE(samePicture(columnAlone("filter", false, 0), columnAlone(juce::String::charToString(0xFB01) + "lter", false, 0)));
}

//==================================================================================================
// Call-out boxes

TEST_P(TextLook, CallOutBoxFillsItsShapeAndStrokesItThinlyWithoutShadow)
{
    juce::Component panel;
    // The box refers to the panel without owning it, so the panel is declared first and destroyed
    // last. The area pointed at has no influence, because the shape is handed to the drawing
    // method below.
    juce::CallOutBox box(panel, { 0, 0, 10, 10 }, &editor());
    const auto fill = palette("backgroundtop"), outline = palette("textmain");
    struct Case
    {
        const char* name;
        bool ownColours;
        juce::Colour fill, outline;
    };
    // Both outlines are expected at alpha 153 (0x99), although the constructor sets the outline
    // colour with 0x40: the drawing replaces the alpha and does not multiply it. The first row is
    // the same in both schemes.
    const Case cases[] = {
        { "the look and feel's colours", false, juce::Colour(0xffe7e7e7), juce::Colour(0x99000000) },
        { "the box's colours", true, fill, outline.withAlpha((juce::uint8) 153) },
    };
    juce::Path shape;
    shape.addRectangle(10.0f, 10.0f, 80.0f, 40.0f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Colours set here stay on the box, so the row that relies on the look and feel's colours
        // has to come first.
        if (c.ownColours)
        {
            box.setColour(dvfx::LookNFeel::calloutBackgroundColourId, fill);
            box.setColour(dvfx::LookNFeel::calloutOutlineColourId, outline);
        }
        // JUCE offers this image for keeping a rendered shadow between paints; it must still be
        // invalid afterwards.
        juce::Image cache;
        const auto image = drawScaled(100, 60, zoom, [&](juce::Graphics& g) { lookAndFeel().drawCallOutBoxBackground(box, g, shape, cache); });
        EXPECT_TRUE(sameColour(pixelAt(image, 50.0f, 30.0f), c.fill));
        // 0.8 px centred on the edge: 0.4 px outside, 0.4 px over the fill.
        EXPECT_TRUE(sameColour(pixelAt(image, 50.0f, 9.8f), c.outline, 3));
        // Pixel 40 covers 10.0 to 10.25, which lies within the stroke's inner part up to 10.4, so
        // the outline is blended over the fill here.
        EXPECT_TRUE(sameColour(pixelAt(image, 50.0f, 10.1f), c.fill.overlaidWith(c.outline), 3));
        // Pixel 37 covers 9.25 to 9.5, just outside the stroke that begins at 9.6; a shadow would
        // show here first.
        EXPECT_EQ(pixelAt(image, 50.0f, 9.4f).getAlpha(), 0) << "no shadow";
        EXPECT_EQ(pixelAt(image, 95.0f, 55.0f).getAlpha(), 0);
        EXPECT_FALSE(cache.isValid());
    }
}

// A fixture name of its own, so that this suite can be instantiated separately below.
class CallOutInEditor : public ScaledEditorFixture
{
};

TEST_P(CallOutInEditor, OpensInsideTheEditorPointingAtItsButtonAtTheEditorsScale)
{
    juce::TextButton anchor("=");
    content().addAndMakeVisible(anchor);
    anchor.setBounds(200, 60, 24, 20);
    // Used both as the box's background and as the colour expected in the middle of the picture.
    const auto fill = palette("backgroundtop");

    auto panel = std::make_unique<juce::Component>();
    panel->setSize(120, 86);
    // The box takes over the panel and deletes itself once dismissed, so the reference is good
    // only until then.
    auto& box = juce::CallOutBox::launchAsynchronously(std::move(panel), anchor.getBounds(), &content());
    box.setColour(dvfx::LookNFeel::calloutBackgroundColourId, fill);
    box.setColour(dvfx::LookNFeel::calloutOutlineColourId, palette("backgroundbottommost"));
    // Becomes null when the box is deleted, which lets the end of the test see that without
    // touching the dangling reference.
    juce::Component::SafePointer<juce::CallOutBox> shown(&box);
    pump(50);

    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(box.getParentComponent(), &content());
    // The factor 2 comes from the editor's 200 %, which the box takes on by being a child of the
    // content.
    EXPECT_FLOAT_EQ(juce::Component::getApproximateScaleFactorForComponent(&box), 2.0f);
    // Below the button, around it, with the arrow's tip at the button's centre.
    EXPECT_GE(box.getY(), anchor.getY()) << box.getBounds().toString();
    EXPECT_LE(box.getY(), anchor.getBottom());
    EXPECT_LT(box.getX(), anchor.getX());
    EXPECT_GT(box.getRight(), anchor.getRight());

    const auto picture = render(box, 2.0f);
    keepImage(picture, "callout-" + scheme());
    EXPECT_TRUE(sameColour(colourAt(picture, picture.getWidth() / 2, picture.getHeight() / 2), fill));
    // The first row with ink is the tip of the arrow, as the box hangs below its button.
    const int top = inkBounds(picture).getY();
    // Looks at just 4 pixel rows (2 units) from the tip down, where the arrow is still narrow, so
    // the centre of the ink is the tip's position.
    const auto tip = inkBounds(picture.getClippedImage({ 0, top, picture.getWidth(), 4 }));
    // Halved to go from pixels to units. The button's centre, 200 + 12 = 212, is made relative to
    // the box before comparing.
    EXPECT_NEAR(tip.getCentreX() / 2.0f, (float) (anchor.getBounds().getCentreX() - box.getX()), 2.0f);

    box.dismiss();
    // Deletion happens through the message loop, so messages must be pumped until the box is gone;
    // it may not outlive the button and the editor.
    EXPECT_TRUE(pumpUntil([&] { return shown == nullptr; }));
}

// Runs the tests once per scheme, with the scheme's name as the suffix, as in
// Schemes/TextLook.<test>/dark.
INSTANTIATE_TEST_SUITE_P(Schemes, TextLook, bothSchemes, schemeName);
INSTANTIATE_TEST_SUITE_P(Schemes, CallOutInEditor, bothSchemes, schemeName);

} // namespace
