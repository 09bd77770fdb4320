// The palette: built-in colours, the Okhsl conversion, scheme files read from a temporary scheme
// folder (valid, incomplete, garbage, truncated, hostile names) and the listing of scheme names.

#include "dvfx/gui/ColorPalette.h"
#include "dvfx/gui/Okhsl.h"
#include "product/definitions/ColourIds.h"

#include <gtest/gtest.h>

namespace
{

// Compares colours as exact ARGB words, first straight from the Okhsl conversion and then as a
// palette returns them by id. The palette tests mostly work in a temporary folder: they write XML
// there, build a palette over it, load a scheme by name without its extension and look up colours.
// A loaded scheme lies over the built-in colours, so an id that the scheme lacks or spells
// unreadably keeps its old colour, and a failed load changes nothing.
struct OkhslCase
{
    int hue, saturation, lightness, alpha;
    juce::uint32 argb;
};

// Expected colours: the worked values of the palette's built-in table, the two lightness limits,
// and colours computed by an independent double-precision implementation of the published
// conversion (each channel rounded to the nearest of 0..255).
const OkhslCase okhslCases[] = {
    { 68, 100, 76, 255, 0xFFFFA52A },  // "selectionmain"
    { 68, 100, 76, 89, 0x59FFA52A },   // "selectionglow"
    { 0, 100, 100, 255, 0xFFFFFFFF },  { 217, 40, 100, 255, 0xFFFFFFFF },
    { 0, 100, 0, 255, 0xFF000000 },    { 140, 70, 0, 128, 0x80000000 },
    { 0, 100, 50, 255, 0xFFD70071 },   { 120, 60, 40, 255, 0xFF58652E },
    { 240, 100, 50, 255, 0xFF007FBB }, { 300, 30, 90, 255, 0xFFE4E0ED },
    { 200, 0, 50, 255, 0xFF777777 },   { 30, 80, 20, 255, 0xFF521710 },
    { 90, 100, 99, 255, 0xFFFFFCF4 },
};

// The table keeps whole degrees, percents and alpha bytes, while the conversion takes 0 to 1: hue
// 68 becomes 68/360 and alpha 89 becomes 89/255, which must return as byte 0x59. At lightness 100
// and 0 the expected colours are white and black whatever the hue and saturation.
TEST(Okhsl, ConvertsToTheExpectedSrgbBytes)
{
    for (const auto& c : okhslCases)
    {
        const auto colour = dvfx::colourFromOkhsl((float) c.hue / 360.0f, (float) c.saturation / 100.0f,
                                                  (float) c.lightness / 100.0f, (float) c.alpha / 255.0f);
        EXPECT_EQ(colour.getARGB(), c.argb) << c.hue << "/" << c.saturation << "/" << c.lightness << " a " << c.alpha
                                            << ": got " << colour.toDisplayString(true);
    }
}

// A palette over a fresh scheme folder.
class SchemeFolder : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so no test works on a folder that
    // could not be made.
    void SetUp() override { ASSERT_TRUE(folder.createDirectory().wasOk()); }
    // Recursive, because tests also create subfolders and files inside them.
    void TearDown() override { folder.deleteRecursively(); }

    // A fatal check in a helper leaves just the helper, so after a failed write the test goes on
    // and its later checks may fail too.
    void write(const juce::String& fileName, const juce::String& text) const
    {
        ASSERT_TRUE(folder.getChildFile(fileName).replaceWithText(text));
    }

    // The unique name keeps tests that run at the same time, or leftovers of an aborted run, out
    // of each other's folders.
    juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getChildFile("fenwarp-schemes-" + juce::Uuid().toString());
};

TEST_F(SchemeFolder, BuiltInColoursStandWithoutAnyScheme)
{
    dvfx::ColorPalette palette(folder);
    // The folder exists but is empty, so loading reports failure while the colours below are still
    // there.
    EXPECT_FALSE(palette.loadScheme("bright"));
    EXPECT_FALSE(palette.loadScheme("dark"));
    EXPECT_EQ(palette.getColor("backgroundtop").getARGB(), 0xFFDCDCDCu);
    EXPECT_EQ(palette.getColor("selectionmain").getARGB(), 0xFFFFA52Au);
    EXPECT_EQ(palette.getColor("selectionlist").getARGB(), 0xFF7FBF7Fu);
    EXPECT_EQ(palette.getColor("bandwithfilldisabled").getARGB(), 0x0D000000u);
    EXPECT_EQ(palette.getColor("filtersum").getARGB(), 0xFF008000u);
    // Fallbacks, and what is held nowhere.
    EXPECT_EQ(palette.getColor("nosuchcolour", "textmain").getARGB(), 0xFF141414u);
    EXPECT_EQ(palette.getColor("nosuchcolour", "").getARGB(), 0u);
    EXPECT_EQ(palette.getColor("", "").getARGB(), 0u);
    EXPECT_EQ(palette.getColor("widgetrail").getARGB(), 0u);
}

TEST_F(SchemeFolder, SchemeEntriesOverlayTheBuiltInColours)
{
    write("mine.xml", R"(<colorscheme>
        <color id="textmain" r="255" g="0" b="0" a="255"/>
        <color id="texttitle" r="255" g="0" b="0"/>
        <color id="selectionmain" ok_h="68" ok_s="100" ok_l="76" a="255" r="1" g="2" b="3"/>
        <color id="popuptext" ok_h="300" ok_s="50" ok_l="100" a="255"/>
        <color id="popupbackground" ok_h="10" ok_s="50" ok_l="0" a="128"/>
        <anything id="handle" r="300" g="-1" b=" 12.7" a="255"><color id="dispruler" r="1" g="1" b="1" a="1"/></anything>
        <color id="customrole" r="1" g="2" b="3" a="4"/>
        <color id="dispsignal" r="0" g="0" b="255" a="255"/>
        <color id="dispsignal" r="0" g="255" b="0" a="255"/>
    </colorscheme>)");

    dvfx::ColorPalette palette(folder);
    ASSERT_TRUE(palette.loadScheme("mine"));
    EXPECT_EQ(palette.getColor("textmain").getARGB(), 0xFFFF0000u);
    EXPECT_EQ(palette.getColor("texttitle").getARGB(), 0x00FF0000u) << "no alpha: transparent";
    EXPECT_EQ(palette.getColor("selectionmain").getARGB(), 0xFFFFA52Au) << "Okhsl wins over r, g, b";
    // Lightness 100 gives white and, for the next entry, lightness 0 gives black, whatever the hue
    // and saturation; alpha 128 appears there as 0x80.
    EXPECT_EQ(palette.getColor("popuptext").getARGB(), 0xFFFFFFFFu);
    EXPECT_EQ(palette.getColor("popupbackground").getARGB(), 0x80000000u);
    // 300 keeps its low byte, 44 or 0x2C; -1 becomes 0xFF; " 12.7" is read up to the point as 12,
    // or 0x0C. The entry also shows that the tag name does not matter.
    EXPECT_EQ(palette.getColor("handle").getARGB(), 0xFF2CFF0Cu) << "low 8 bits, atoi reading";
    EXPECT_EQ(palette.getColor("dispruler").getARGB(), 0xAA000000u) << "grandchildren are not read";
    // An id unknown to the built-in table is added, with alpha 4 in the top byte.
    EXPECT_EQ(palette.getColor("customrole").getARGB(), 0x04010203u);
    EXPECT_EQ(palette.getColor("dispsignal").getARGB(), 0xFF00FF00u) << "the later entry wins";
    EXPECT_EQ(palette.getColor("backgroundtop").getARGB(), 0xFFDCDCDCu) << "unmentioned ids keep their colour";
}

TEST_F(SchemeFolder, UnreadableEntriesAndFilesKeepTheBuiltInColours)
{
    // The entries fail in different ways: a word as a number, an unreadable alpha, a missing
    // channel, an empty Okhsl part, no id and an empty id. The last entry is good and must still
    // apply.
    write("garbage.xml", R"(<colorscheme>
        <color id="textmain" r="red" g="0" b="0" a="255"/>
        <color id="texttitle" r="10" g="10" b="10" a="opaque"/>
        <color id="buttoncontent" r="10" b="10" a="255"/>
        <color id="selectionmain" ok_h="68" ok_s="" ok_l="76" a="255"/>
        <color r="1" g="2" b="3" a="4"/>
        <color id="" r="1" g="2" b="3" a="4"/>
        <color id="backgroundtop" r="1" g="2" b="3" a="255"/>
    </colorscheme>)");
    write("truncated.xml", R"(<colorscheme><color id="textmain" r="255" g="0" b="0" a="25)");
    write("empty.xml", "");
    // Well-formed XML, but with no entry in it, which counts as a failed load just like a file
    // that cannot be parsed.
    write("childless.xml", "<colorscheme/>");
    write("binary.xml", juce::String::fromUTF8("\x01\x02\xff\xfe<<<"));
    // The name matches a scheme file but belongs to a directory, so there is nothing to read.
    ASSERT_TRUE(folder.getChildFile("folder.xml").createDirectory().wasOk());

    dvfx::ColorPalette palette(folder);
    // Unreadable entries are skipped one by one and do not fail the load.
    EXPECT_TRUE(palette.loadScheme("garbage"));
    EXPECT_EQ(palette.getColor("textmain").getARGB(), 0xFF141414u);
    EXPECT_EQ(palette.getColor("texttitle").getARGB(), 0xFF202020u);
    EXPECT_EQ(palette.getColor("buttoncontent").getARGB(), 0xFF141414u);
    EXPECT_EQ(palette.getColor("selectionmain").getARGB(), 0xFFFFA52Au);
    EXPECT_EQ(palette.getColor("backgroundtop").getARGB(), 0xFF010203u) << "readable entries still apply";

    for (const auto* name : { "truncated", "empty", "childless", "binary", "folder", "missing" })
    {
        // A new palette for each name, so a colour changed by one file could not be blamed on the
        // next.
        dvfx::ColorPalette fresh(folder);
        EXPECT_FALSE(fresh.loadScheme(name)) << name;
        EXPECT_EQ(fresh.getColor("textmain").getARGB(), 0xFF141414u) << name;
        EXPECT_EQ(fresh.getColor("backgroundmiddle").getARGB(), 0xFFBEBEBEu) << name;
    }
}

TEST_F(SchemeFolder, SchemeNamesStayInsideTheSchemeFolder)
{
    // A scheme file outside the folder that a crafted setting could point at.
    const auto outside = folder.getChildFile("outside");
    ASSERT_TRUE(outside.createDirectory().wasOk());
    // The red differs from the built-in text colour, so a scheme read by mistake would show at
    // once.
    const auto red = juce::String(R"(<s><color id="textmain" r="255" g="0" b="0" a="255"/></s>)");
    ASSERT_TRUE(outside.getChildFile("evil.xml").replaceWithText(red));
    dvfx::ColorPalette palette(folder.getChildFile("schemes"));
    ASSERT_TRUE(folder.getChildFile("schemes").createDirectory().wasOk());
    ASSERT_TRUE(folder.getChildFile("schemes").getChildFile("ok.v2.xml").replaceWithText(red));
    ASSERT_TRUE(folder.getChildFile("schemes").getChildFile("ok.xml").replaceWithText(red));

    // Covers both kinds of slash, the dot names, absolute paths, a subfolder, a drive prefix, a
    // home prefix and the empty name. None of them is a plain file name, so all are refused,
    // whether or not a file exists there.
    const juce::String hostile[] = {
        "../outside/evil", "..", ".", "/tmp/evil", outside.getChildFile("evil").getFullPathName(), "..\\outside\\evil",
        "sub/evil", "C:evil", "~/evil", "",
    };
    for (const auto& name : hostile)
    {
        EXPECT_FALSE(dvfx::ColorPalette::isBareSchemeName(name)) << name;
        EXPECT_FALSE(palette.loadScheme(name)) << name;
        EXPECT_EQ(palette.getColor("textmain").getARGB(), 0xFF141414u) << name;
    }

    // A bare name with an extension of its own reads the ".xml" file of its base name.
    EXPECT_TRUE(palette.loadScheme("ok.v2"));
    EXPECT_EQ(palette.getColor("textmain").getARGB(), 0xFFFF0000u);
}

TEST_F(SchemeFolder, ListsSchemeFilesSortedByCharacterCodes)
{
    // Six files, of which the text file is left out. Only the last extension is removed, so
    // "two.dots.xml" gives "two.dots", while ".xml" has nothing before its dot and is listed
    // whole.
    for (const auto* name : { "bright.xml", "Zinc.xml", "azure.xml", ".xml", "two.dots.xml", "notes.txt" })
        write(name, "<s/>");
    ASSERT_TRUE(folder.getChildFile("sub").createDirectory().wasOk());
    // Lies one level down and must be missing from the list, because subfolders are not searched.
    write("sub/hidden.xml", "<s/>");

    dvfx::ColorPalette palette(folder);
    // The old entry has to disappear: a listing that finds the folder replaces the caller's
    // contents instead of appending to them.
    std::vector<juce::String> names { "stale" };
    ASSERT_EQ(palette.listSchemes(names), 5);
    // Character codes put "." (46) before "Z" (90) and "Z" before "a" (97), so capitals come ahead
    // of small letters.
    EXPECT_EQ(names, (std::vector<juce::String> { ".xml", "Zinc", "azure", "bright", "two.dots" }));

    juce::ComboBox box;
    box.addItem("old", 99);
    palette.fillSchemeComboBox(box);
    ASSERT_EQ(box.getNumItems(), 5);
    EXPECT_EQ(box.getItemText(1), "Zinc");
    // Ids are the index plus 1, because a JUCE combo box reserves id 0; the earlier item with id
    // 99 has been cleared.
    EXPECT_EQ(box.getItemId(1), 2);
    EXPECT_EQ(box.getItemId(3), 4);

    // No folder: nothing listed, the caller's list untouched.
    dvfx::ColorPalette nowhere(folder.getChildFile("missing"));
    std::vector<juce::String> kept { "kept" };
    EXPECT_EQ(nowhere.listSchemes(kept), 0);
    EXPECT_EQ(kept, (std::vector<juce::String> { "kept" }));
    // An empty file object stands for having no scheme folder; listing and loading then report
    // nothing found.
    dvfx::ColorPalette none { juce::File() };
    EXPECT_EQ(none.listSchemes(kept), 0);
    EXPECT_FALSE(none.loadScheme("bright"));
}

TEST(ColorPalette, DefaultColoursFillOnlyWhatIsMissing)
{
    dvfx::ColorPalette palette { juce::File() };
    palette.setColor(dvfx::ids::signalin, juce::Colour(0xFF010203));
    // This id already has a colour, so the default is ignored; the next id has none and takes its
    // default.
    palette.setDefaultColor(dvfx::ids::signalin, juce::Colour(0xA014C80F));
    palette.setDefaultColor(dvfx::ids::signalout, juce::Colour(0xA0FF1E28));
    EXPECT_EQ(palette.getColor("signalin").getARGB(), 0xFF010203u);
    EXPECT_EQ(palette.getColor("signalout").getARGB(), 0xA0FF1E28u);
}

} // namespace
