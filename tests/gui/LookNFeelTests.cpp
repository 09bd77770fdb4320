// The look and feel core: the compiled-in "Lomira" faces and which fonts get them, the characters
// the editor's texts need, the typeface cache around installing and removing the look and feel,
// the settings made at construction, the ligatures, and a rendered sample of text and icons.

#include "dvfx/gui/ColorPalette.h"
#include "dvfx/gui/Fonts.h"
#include "dvfx/gui/Icons.h"
#include "dvfx/gui/LookNFeel.h"
#include "gui/support/EditorHarness.h"

namespace
{
using namespace fwtest::gui;

// Which built-in face a font should resolve to. `other` is checked by exclusion, as neither of the
// two, because the face the system supplies for a foreign family depends on the machine.
enum class Face
{
    regular,
    bold,
    other
};

// One font and the face expected for it; the description is what a failure message shows, as the
// fonts have no readable printout.
struct FontCase
{
    juce::Font font;
    Face face;
    const char* description;
};

// Asks a local look and feel directly, so neither the typeface cache nor an installed default look
// and feel has a say in the answers.
TEST(LookNFeelFaces, GoToLomiraAndUnnamedFontsOnly)
{
    dvfx::LookNFeel lf;
    // The checks below compare pointers, and two null faces would count as equal, so the test
    // stops here if either face is absent.
    ASSERT_NE(lf.getRegularTypeface(), nullptr);
    ASSERT_NE(lf.getBoldTypeface(), nullptr);
    // Were both one object, the regular and bold rows below could not be told apart.
    EXPECT_NE(lf.getRegularTypeface(), lf.getBoldTypeface());

    // The rows pin down an exact match: "Bold" and "Bold Italic" give the bold face, while
    // "Italic" and lower-case "bold" fall back to the regular one. The family must match in its
    // capitals too, so "lomira" counts as foreign.
    const FontCase cases[] = {
        { juce::Font("Lomira", "Regular", 13.0f), Face::regular, "Lomira Regular" },
        { dvfx::makeRegularFont13(), Face::regular, "makeRegularFont13" },
        { dvfx::makeRegularFont15().boldened(), Face::bold, "makeRegularFont15 made bold" },
        { juce::Font(13.0f), Face::regular, "height only" },
        { juce::Font(13.0f, juce::Font::bold), Face::bold, "height only, bold" },
        { juce::Font("Lomira", "Bold", 13.0f), Face::bold, "Lomira Bold" },
        { juce::Font("Lomira", "Bold Italic", 13.0f), Face::bold, "Lomira Bold Italic" },
        { juce::Font("Lomira", "Italic", 13.0f), Face::regular, "Lomira Italic" },
        { juce::Font("Lomira", "bold", 13.0f), Face::regular, "style compared case-sensitively" },
        { juce::Font("lomira", "Regular", 13.0f), Face::other, "family in other capitals" },
        { juce::Font("DejaVu Sans", "Regular", 13.0f), Face::other, "another family" },
        { juce::Font(juce::Font::getDefaultMonospacedFontName(), 13.0f, juce::Font::plain), Face::other, "monospaced" },
    };
    for (const auto& c : cases)
    {
        const auto face = lf.getTypefaceForFont(c.font);
        ASSERT_NE(face, nullptr) << c.description;
        // For `other` this picks the bold face as well, but that branch does not read it.
        const auto expected = c.face == Face::regular ? lf.getRegularTypeface() : lf.getBoldTypeface();
        if (c.face == Face::other)
        {
            EXPECT_NE(face, lf.getRegularTypeface()) << c.description;
            EXPECT_NE(face, lf.getBoldTypeface()) << c.description;
        }
        else
        {
            // Typeface pointers are compared, so this asks for the very same object and not just
            // an equal name.
            EXPECT_EQ(face, expected) << c.description;
        }
    }
}

// The outline of a character in a face, at height 1.
juce::Path outlineOf(juce::Typeface& face, juce::juce_wchar c)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    face.getGlyphPositions(juce::String::charToString(c), glyphs, offsets);
    juce::Path path;
    // Reading element 0 of an empty juce::Array yields 0, which would draw glyph number 0; the
    // check leaves the path empty instead.
    if (! glyphs.isEmpty())
        face.getOutlineForGlyph(glyphs[0], path);
    return path;
}

// The width is for a font of height 1; multiply by the font height to get pixels.
float advanceOf(juce::Typeface& face, juce::juce_wchar c)
{
    return face.getStringWidth(juce::String::charToString(c));
}

// Unequal bounds settle it quickly. Different shapes can share their bounds, so the text form of
// the path decides the rest. Two empty paths count as the same.
bool sameOutline(const juce::Path& a, const juce::Path& b)
{
    return a.getBounds() == b.getBounds() && a.toString() == b.toString();
}

TEST(LookNFeelFaces, HaveTheCharactersOfTheEditorsTexts)
{
    dvfx::LookNFeel lf;
    // These are raw pointers, so the loop relies on `lf`, which outlives it, to keep both faces
    // alive.
    for (auto* face : { lf.getRegularTypeface().get(), lf.getBoldTypeface().get() })
    {
        ASSERT_NE(face, nullptr);
        // What the face draws for a character it lacks (a private-use code point).
        const auto missing = outlineOf(*face, 0xE123);

        // Characters that must have ink of their own in both faces; blanks and substituted
        // characters are handled separately below.
        const juce::juce_wchar visible[] = {
            0x2212 /* minus */, 0x221E /* infinity */, 0x00A9 /* copyright */, 0xFB01 /* fi */, 0xFB02 /* fl */,
            0x00D8 /* O with stroke */, 0x02C6 /* circumflex */, 0x00B0 /* degree */, 0x00B5 /* micro */, 'A', 'g', '0', '%',
        };
        for (auto c : visible)
        {
            const auto outline = outlineOf(*face, c);
            EXPECT_FALSE(outline.isEmpty()) << face->getStyle() << " U+" << juce::String::toHexString((int) c);
            // A face may draw a box or similar for a character it lacks, so having an outline is
            // not enough: it must also differ from that picture.
            EXPECT_FALSE(sameOutline(outline, missing)) << face->getStyle() << " U+" << juce::String::toHexString((int) c);
            EXPECT_GT(advanceOf(*face, c), 0.0f);
        }

        // The thin space is blank and narrower than a space.
        EXPECT_TRUE(outlineOf(*face, 0x2009).isEmpty());
        // The positive advance tells a real blank character from one that yields no glyph and no
        // width.
        EXPECT_GT(advanceOf(*face, 0x2009), 0.0f);
        EXPECT_LT(advanceOf(*face, 0x2009), advanceOf(*face, ' '));

        // The triangle-headed arrow is not in the faces: it is drawn as the single angle quotation.
        EXPECT_TRUE(sameOutline(outlineOf(*face, 0x2B62), outlineOf(*face, 0x203A)));
        // Without this, the equality above would also hold if both characters were lacking and
        // drew the same replacement.
        EXPECT_FALSE(sameOutline(outlineOf(*face, 0x203A), missing));
        // Measures a whole string, to show that the substitution also holds between ordinary
        // letters. The literals are split before "b" because b is a hex digit and would otherwise
        // be read as part of the escape.
        EXPECT_FLOAT_EQ(face->getStringWidth(juce::String::fromUTF8("a\xe2\xad\xa2" "b")),
                        face->getStringWidth(juce::String::fromUTF8("a\xe2\x80\xba" "b")));
    }
}

// Measures one text before, during and after the life of an editor, using new Font objects at each
// stage so that no font carries a resolved face over to the next.
TEST(LookNFeelFaces, AreWhatTextIsMeasuredWithWhileAnEditorIsOpen)
{
    const juce::String text = "Fenwarp harmonic 12.5 dB";
    // Drops faces resolved by earlier tests, so that `before` is a fresh measurement with the
    // system's face.
    juce::Typeface::clearTypefaceCache();
    const float before = juce::Font(13.0f).getStringWidthFloat(text);

    // Declared outside the inner block, so the processor outlives the editor that refers to it.
    auto processor = makePreparedProcessor();
    float during = 0.0f, lomira = 0.0f;
    {
        // The end of this block closes the editor, and `after` depends on that having happened.
        BareEditor editor(*processor);
        auto* shared = dvfx::PluginEditor::getSharedLookAndFeel();
        ASSERT_NE(shared, nullptr);
        during = juce::Font(13.0f).getStringWidthFloat(text);
        // The typeface measures at height 1, hence the factor 13 to compare it with a 13 px font.
        lomira = shared->getRegularTypeface()->getStringWidth(text) * 13.0f;
        EXPECT_NEAR(dvfx::makeRegularFont13().getStringWidthFloat(text), lomira, 0.01f);
        EXPECT_NEAR(juce::Font(13.0f, juce::Font::bold).getStringWidthFloat(text),
                    shared->getBoldTypeface()->getStringWidth(text) * 13.0f, 0.01f);
    }
    const float after = juce::Font(13.0f).getStringWidthFloat(text);

    EXPECT_NEAR(during, lomira, 0.01f) << "a new unnamed font draws with the Regular face, not a cached system face";
    // Guards the other two checks: if both faces gave the same width, neither would prove that a
    // face had changed.
    EXPECT_GT(std::abs(before - lomira), 0.5f) << "the system's default face measures differently";
    EXPECT_NEAR(after, before, 0.01f) << "after the last editor the system face is back";
}

TEST(LookNFeelConstruction, SetsColoursSizesAndTextSettings)
{
    // Moves the global setting away from 1.0 first, so that the 1.0 found below must come from the
    // constructor on the next line and not from an earlier test.
    juce::Font::setDefaultMinimumHorizontalScaleFactor(0.7f);
    dvfx::LookNFeel lf;
    // Values are ARGB, so alpha is checked too: 0xBF is 191 of 255, about 75 % opaque, and 0x40 is
    // 64, about 25 %.
    const std::pair<int, juce::uint32> colours[] = {
        { juce::TextButton::buttonColourId, 0xBFD3D3D3 },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xFF7FBF7F },
        { juce::PopupMenu::highlightedTextColourId, 0xFF000000 },
        { juce::TextEditor::highlightColourId, 0xFFFFA500 },
        { juce::TextEditor::focusedOutlineColourId, 0xFFFFA500 },
        { dvfx::LookNFeel::calloutBackgroundColourId, 0xFFE7E7E7 },
        { dvfx::LookNFeel::calloutOutlineColourId, 0x40000000 },
    };
    for (const auto& [id, argb] : colours)
        EXPECT_EQ(lf.findColour(id).getARGB(), argb) << juce::String::toHexString(id);
    // Asks whether the id was set at all; findColour would not show this, since it returns a
    // colour even for an id without one.
    EXPECT_FALSE(lf.isColourSpecified(dvfx::LookNFeel::tooltipBackgroundColourId));

    EXPECT_FLOAT_EQ(juce::Font::getDefaultMinimumHorizontalScaleFactor(), 1.0f);
    // Needed only as an argument for the size queries; it is not shown.
    juce::ScrollBar bar(true);
    EXPECT_EQ(lf.getDefaultScrollbarWidth(), 16);
    EXPECT_EQ(lf.getScrollbarButtonSize(bar), 10);
    EXPECT_EQ(lf.getMinimumScrollbarThumbSize(bar), 20);
    EXPECT_EQ(lf.getPopupMenuBorderSize(), 0);
}

TEST(LookNFeelConstruction, FittedTextIsNotSqueezed)
{
    dvfx::LookNFeel lf;
    // Built from the face itself, because `lf` is not installed here and a lookup by family name
    // would go to whatever look and feel is the default.
    const auto font = juce::Font(lf.getRegularTypeface()).withHeight(13.0f);
    const juce::String text = "a text far too long for its box";
    juce::GlyphArrangement fitted, plain;
    // No minimum scale is passed, so JUCE uses the global default factor, which constructing `lf`
    // set to 1.0.
    fitted.addFittedText(font, text, 0.0f, 0.0f, 60.0f, 16.0f, juce::Justification::left, 1);
    plain.addLineOfText(font, text, 0.0f, 0.0f);
    // The two glyphs compared below must exist and come before whatever marks the cut at the end.
    ASSERT_GT(fitted.getNumGlyphs(), 2);
    // Same glyph widths as unfitted text: cut off, not compressed.
    for (int i = 0; i < 2; ++i)
        EXPECT_NEAR(fitted.getGlyph(i).getRight() - fitted.getGlyph(i).getLeft(),
                    plain.getGlyph(i).getRight() - plain.getGlyph(i).getLeft(), 0.01f);
}

TEST(Ligatures, JoinFiAndFlInACopy)
{
    const juce::String fi = juce::String::charToString(0xFB01), fl = juce::String::charToString(0xFB02);
    // Pairs join from left to right with no three-letter form: "ffi" keeps its first f and joins
    // the rest. Capitals, a space between the letters and the empty string pass through unchanged.
    const std::pair<juce::String, juce::String> cases[] = {
        { "filter", fi + "lter" },       { "flat", fl + "at" },         { "fifl", fi + fl },
        { "ffi", "f" + fi },             { "fiflfi", fi + fl + fi },    { "Filter FLAT", "Filter FLAT" },
        { "f i", "f i" },                { "", "" },                    { "shelf low", "shelf low" },
        { "fluffier", fl + "uf" + fi + "er" },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(dvfx::applyLigatures(text), expected) << text;
}

// Text and icons as the editor draws them, in the built-in colours and in a dark scheme, at two
// scales; the pictures are kept for looking at (FENWARP_TEST_IMAGES).
class TextAndIconSample : public ToolkitFixture
{
protected:
    struct Sample : juce::Component
    {
        // Keeps a reference, so the palette must outlive the component.
        explicit Sample(dvfx::ColorPalette& p) : palette(p) {}
        void paint(juce::Graphics& g) override
        {
            const auto colour = [this](const char* id) { return palette.getColor(id); };
            g.fillAll(colour("backgroundmiddle"));
            g.setColour(colour("textmain"));
            g.setFont(dvfx::makeRegularFont15());
            g.drawText(juce::String::fromUTF8("Fenwarp \xe2\x80\x93 harmonic tube saturation"), 8, 4, 400, 20,
                       juce::Justification::left);
            g.setFont(dvfx::makeRegularFont13());
            g.drawText(dvfx::applyLigatures(juce::String::fromUTF8("filter fl: in\xe2\x80\x89+ out\xe2\x80\x89\xe2\x88\x92 \xe2\x88\x9e dB \xc2\xa9 2.5 Hz \xc3\x98 2\xcb\x86N \xe2\xad\xa2 mod")),
                       8, 26, 400, 18, juce::Justification::left);
            // Names no family, so the bold face has to come through the installed look and feel.
            g.setFont(juce::Font(13.0f, juce::Font::bold));
            g.drawText("BOLD 0123456789 gain drive", 8, 46, 400, 18, juce::Justification::left);

            int x = 8;
            for (auto& icon : icons(colour("buttoncontent")))
            {
                icon->drawWithin(g, { (float) x, 70.0f, 22.0f, 22.0f }, juce::RectanglePlacement::centred, 1.0f);
                // Twelve icons 22 wide at a pitch of 28: the last starts at 8 + 11 * 28 = 316 and
                // ends at 338, inside the 420 of the component.
                x += 28;
            }
        }

        // Makes a fresh set in the given colour and hands ownership to the caller; the order here
        // is the order in the row.
        static std::vector<std::unique_ptr<juce::Drawable>> icons(juce::Colour c)
        {
            std::vector<std::unique_ptr<juce::Drawable>> all;
            all.push_back(dvfx::makeGearIcon(c));
            all.push_back(dvfx::makeMenuIcon(c));
            all.push_back(dvfx::makeCrossIcon(c));
            all.push_back(dvfx::makeUpTriangleIcon(c));
            all.push_back(dvfx::makeDownTriangleIcon(c));
            all.push_back(dvfx::makePowerIcon(c));
            all.push_back(dvfx::makeSpeakerIcon(c));
            all.push_back(dvfx::makeLinkIcon(c));
            all.push_back(dvfx::makeUndoIcon(c));
            all.push_back(dvfx::makeRedoIcon(c));
            all.push_back(dvfx::makeUpDownArrowsIcon(c));
            all.push_back(dvfx::makeDeltaIcon(c));
            return all;
        }

        dvfx::ColorPalette& palette;
    };
};

TEST_F(TextAndIconSample, DrawsInBothSchemes)
{
    // Braces are needed: with parentheses this line would declare a function. An empty File names
    // no scheme folder, which leaves the built-in colours.
    dvfx::ColorPalette bright { juce::File() };
    // Reads the scheme straight from the test data, so nothing has to be copied into the data
    // folder.
    dvfx::ColorPalette dark(juce::File(FENWARP_TEST_DATA_DIR).getChildFile("ColorSchemes"));
    ASSERT_TRUE(dark.loadScheme("dark"));

    for (auto* palette : { &bright, &dark })
    {
        Sample sample(*palette);
        addToEditor(sample, { 0, 0, 420, 100 });
        const auto name = juce::String(palette == &bright ? "bright" : "dark");
        for (float scale : { 1.0f, 2.0f })
        {
            const auto image = render(sample, scale);
            keepImage(image, "text-and-icons-" + name + "-" + juce::String((int) (scale * 100)));
            // Text pixels in the first line, icon pixels in the icon row.
            const auto text = palette->getColor("textmain");
            // The strip of 24 units ends where the box of the first text line does (4 + 20), so
            // the lines below cannot contribute. The tolerance of 40 admits slightly blended edge
            // pixels.
            const auto line = boundsWhere(image.getClippedImage({ 0, 0, image.getWidth(), (int) (24 * scale) }),
                                          [text](juce::Colour c) { return closeColours(c, text, 40); });
            EXPECT_GT(line.getWidth(), (int) (150 * scale)) << name;
            const auto icon = palette->getColor("buttoncontent");
            // Units 68 to 96, which enclose the icons at 70 to 92.
            const auto row = boundsWhere(image.getClippedImage({ 0, (int) (68 * scale), image.getWidth(), (int) (28 * scale) }),
                                         [icon](juce::Colour c) { return closeColours(c, icon, 40); });
            // The full row spans 8 to 338. If it stopped after ten icons it would end at 282,
            // about 274 wide, and fail.
            EXPECT_GT(row.getWidth(), (int) (300 * scale)) << name;
        }
        editor().removeChildComponent(&sample);
    }
}

} // namespace
