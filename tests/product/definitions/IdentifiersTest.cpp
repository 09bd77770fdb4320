/*
 * Checks the texts behind the dvfx::ids constants, which name the nodes and properties of the data
 * tree and the colour keys. Part of it works on text: a macro expands the header's name lists into
 * strings, which are compared with a list written out by hand and tested against a spelling rule.
 * The rest works on the constants themselves: tree lookup by text, names that differ by a digit,
 * the indexed arrays and the colour chosen for a filter position. The tests share no state, so
 * their order does not matter.
 */
#include "product/definitions/ColourIds.h"
#include "product/definitions/Identifiers.h"

#include <gtest/gtest.h>
#include <juce_data_structures/juce_data_structures.h>

#include <set>
#include <string>
#include <vector>

namespace
{

// Turns a listed name into its string and a comma, so that a name list expands straight into the
// entries of a braced initialiser. The comma belongs to the macro, which is why the lists below
// follow one another without a separator.
#define FENWARP_TEST_ID_TEXT(name) #name,

// Gathers the header's name lists into one vector and keeps repeats, which the completeness test
// needs to notice a name listed twice. A name added to one of these lists arrives here by itself
// and must then be added to the written-out vocabulary as well.
std::vector<std::string> wholeVocabulary()
{
    // "color" and "id" are spelled out by hand; they must not also appear in an expanded list, or
    // the duplicate check fails.
    return { FENWARP_IDS_PROPERTIES(FENWARP_TEST_ID_TEXT) "color", "id",
             FENWARP_IDS_SCHEME_FILE(FENWARP_TEST_ID_TEXT)
             FENWARP_IDS_COLOUR_ROLES(FENWARP_TEST_ID_TEXT)
             FENWARP_IDS_COLOUR_KEYS(FENWARP_TEST_ID_TEXT) };
}

#undef FENWARP_TEST_ID_TEXT

// True for a non-empty name made of a to z and 0 to 9: "h1" passes, "ok_h" fails at its third
// character.
bool followsNamingRule(const std::string& name)
{
    if (name.empty())
        return false;
    for (char c : name)
        if (! ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

} // namespace

// The vocabulary, written out area by area: the data tree's 171 names and the colour vocabulary's
// 84. The constants declare exactly these texts, each once: a name left out, misspelt or declared
// with another text in a second group changes the set.
TEST(Identifiers, VocabularyIsComplete)
{
    const std::vector<std::string> writtenOut {
        // Node types.
        "plugindata", "params", "shaperminmax", "globalparams", "guievents", "analyzer", "freqrange", "gainrange",
        "anlzdatapre", "anlzdatapost", "anlzdatadyna", "anlzdatadynb", "anlzdatapre1", "anlzdatapost1",
        "anlzdatadyna1", "anlzdatadynb1", "signaldisplay", "filters", "filter", "lfolist", "lfo", "knobs", "dynamics",
        "dynamics2", "cablelist", "cable", "harmonic", "tube", "saturation", "steps", "wavefold", "breakpointlist",
        "breakpoint", "proxy",
        // Root of a saved state.
        "magic", "version", "pluginversion",
        // "params".
        "bypass", "progname", "presetdesc", "presetundotimestamp", "shapertype", "renderquality",
        "linphaseprocessing", "inputgain", "outputgain", "inputphase", "outputphase", "drywetmix", "solodirect",
        "soloshaped", "deltamode", "dckillerfreq", "widescopetab", "visibleenvlfotab", "testsignal", "inputmeter",
        "outputmeter", "timestamp", "samplerate", "numinch", "numoutch", "wrappertype", "editorsopen", "min", "max",
        // "globalparams".
        "tooltips", "cycleallpresets", "guiscale", "tuning", "guicolorscheme", "guirate", "midich", "hosttimesync",
        "initpresetcreated", "lastexportfolder",
        // Events.
        "midipresetchange", "val", "loadprogram", "filepath", "exportprogram",
        // Analyzer.
        "analyzerpreenabled", "analyzerpostenabled", "analyzerdynaenabled", "analyzerdynbenabled",
        "analyzerresolution", "analyzerdecay", "analyzertilt", "filterviewrange", "minwidth", "vd",
        // Oscilloscope.
        "preenabled", "postenabled", "envenabled", "env2enabled", "duration", "yscale",
        // Filter bands.
        "visibletab", "enabled", "type", "position", "freq", "gain", "bw", "poles", "slope", "bass", "middle",
        "treble", "selected", "nam",
        // LFOs, macro knobs, envelope followers, modulation rules.
        "amp", "offset", "smoothing", "syncmode", "knob1val", "knob2val", "knob3val", "knob1name", "knob2name",
        "knob3name", "dynamode", "threshold", "range", "softknee", "attack", "release", "windowtime", "lookahead",
        "sidechain", "sidechainlisten", "insignal", "source", "target",
        // Shaper engines.
        "h1", "h2", "h3", "h4", "h5", "h6", "h7", "h8", "p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8",
        "clippreenabled", "clippreknee", "clippostenabled", "clippostknee", "tubedistortion", "tubefloor", "steps_n",
        "stepsslope", "stepsskew", "drive", "softkneepos", "softkneeneg", "softkneelink", "floorpos", "floorneg",
        "floorlink", "asym", "xp", "yp",
        // Editor side.
        "parameterid", "stereomode",
        // Colour-scheme files.
        "colorscheme", "color", "id", "r", "g", "b", "a", "ok_h", "ok_s", "ok_l",
        // Colour roles.
        "dispbackground", "dispruler", "dispsignal", "handle", "bandwidthfill", "bandwithfilldisabled",
        "mouseguidebackground", "mouseguideforeground", "thresholdflag", "thresholdtext", "displaydragrect",
        "displaydragrectframe", "backgroundbottommost", "backgroundbottom", "backgroundmiddle", "backgroundtop",
        "backgroundtopmost", "textmain", "texttitle", "buttoncontent", "presettext", "presetbackground",
        "popupbackground", "popuptext", "tooltipbackground", "tooltiptext", "selectionmain", "selectionglow",
        "selectiondisabled", "selectionlist", "sliderhandlearea", "widgetrail", "scrollbarrail", "scrollbarhandle",
        "scrollbarhandleselected", "scrollbarinternal", "dispzebrastripe", "disphinttext", "invaliddata",
        "calloutoutline", "xfadearea", "dynamiclevellines", "outsidethresholdarea", "hysteresisarea",
        "hysteresistext", "triggerfill", "waveformfill", "waveformfillinactive", "waveformbackgroundinactive",
        "waveformfadefill", "fftpre", "fftpost", "triggersignal", "filtersum",
        // Product colour keys.
        "signalin", "signalout", "signalinout", "signalenv", "signalenv2", "channelcenter", "badsignalarea",
        "gainmeterlow", "gainmetermed", "gainmeterhigh", "labelmarkerinput", "labelmarkeroutput", "labelmarkerdirect",
        "filterinput", "filtershaperin", "filtershaperout", "filterdirect", "filteroutput", "filterdynamicsin",
        "filterdynamicsbin",
    };
    // The written list is checked first: 171 plus 84 names must give 255 distinct texts. A set
    // drops repeats, so a name typed twice shows up as a smaller count, and the ASSERT stops
    // before a comparison with a wrong reference.
    const std::set<std::string> expected(writtenOut.begin(), writtenOut.end());
    ASSERT_EQ(expected.size(), 255u);

    const auto names = wholeVocabulary();
    const std::set<std::string> declared(names.begin(), names.end());
    // The set comparison alone would hide a repeat: 256 listed names with one repeat still give a
    // set of 255 and would pass the next check.
    EXPECT_EQ(declared.size(), names.size()) << "a name is listed twice";
    EXPECT_EQ(declared, expected);
}

// Names are lower-case letters and digits run together; the only names with an underscore are the
// steps count and the Okhsl attributes of scheme files.
TEST(Identifiers, NamingRuleAndItsExceptions)
{
    std::set<std::string> exceptions;
    for (const auto& name : wholeVocabulary())
        if (! followsNamingRule(name))
            exceptions.insert(name);

    // The extra parentheses keep the commas of the braced list from being read as separate macro
    // arguments.
    EXPECT_EQ(exceptions, (std::set<std::string> { "steps_n", "ok_h", "ok_l", "ok_s" }));

    // The set above holds texts from the macro lists, while these lines read the constants
    // themselves.
    EXPECT_EQ(dvfx::ids::steps_n.toString(), "steps_n");
    EXPECT_EQ(dvfx::ids::ok_h.toString(), "ok_h");
    EXPECT_EQ(dvfx::ids::ok_s.toString(), "ok_s");
    EXPECT_EQ(dvfx::ids::ok_l.toString(), "ok_l");
    // The two names differ in spelling before "fill". Both are pinned as they are, because a
    // changed text would no longer match a property stored under the old one.
    EXPECT_EQ(dvfx::ids::bandwithfilldisabled.toString(), "bandwithfilldisabled");
    EXPECT_EQ(dvfx::ids::bandwidthfill.toString(), "bandwidthfill");
}

// An identifier made from the same text anywhere (a file being read, another unit) is the same
// name: a property written through one is found through the other.
TEST(Identifiers, SameTextIsSameName)
{
    const std::pair<const juce::Identifier*, const char*> shared[] {
        { &dvfx::ids::deltamode, "deltamode" }, { &dvfx::ids::position, "position" },
        { &dvfx::ids::attack, "attack" },       { &dvfx::ids::release, "release" },
        { &dvfx::ids::color, "color" },         { &dvfx::ids::id, "id" },
        { &dvfx::ids::steps_n, "steps_n" },
    };
    for (const auto& [constant, text] : shared)
    {
        EXPECT_TRUE(*constant == juce::Identifier(text)) << text;

        // Two trees test the two directions separately: written by text and read by constant, then
        // the reverse. A missing property reads as 0, so neither 7 nor 9 can come from a failed
        // lookup.
        juce::ValueTree written("node"), read("node");
        written.setProperty(juce::Identifier(text), 7, nullptr);
        read.setProperty(*constant, 9, nullptr);
        EXPECT_EQ(static_cast<int>(written[*constant]), 7) << text;
        EXPECT_EQ(static_cast<int>(read[juce::Identifier(text)]), 9) << text;
    }
}

// Guards against two constants that share one text. In the pair envenabled and env2enabled the
// digit sits inside the name rather than at its end.
TEST(Identifiers, TrailingDigitMakesADifferentName)
{
    const std::pair<const juce::Identifier*, const juce::Identifier*> pairs[] {
        { &dvfx::ids::dynamics, &dvfx::ids::dynamics2 },
        { &dvfx::ids::anlzdatapre, &dvfx::ids::anlzdatapre1 },
        { &dvfx::ids::anlzdatadynb, &dvfx::ids::anlzdatadynb1 },
        { &dvfx::ids::envenabled, &dvfx::ids::env2enabled },
        { &dvfx::ids::signalenv, &dvfx::ids::signalenv2 },
    };
    for (const auto& [a, b] : pairs)
        EXPECT_TRUE(*a != *b) << a->toString() << " / " << b->toString();

    // The tree holds dynamics2 alone, so looking up dynamics has to return an invalid tree.
    juce::ValueTree root(dvfx::ids::plugindata);
    root.appendChild(juce::ValueTree(dvfx::ids::dynamics2), nullptr);
    EXPECT_FALSE(root.getChildWithName(dvfx::ids::dynamics).isValid());
    EXPECT_TRUE(root.getChildWithName(juce::Identifier("dynamics2")).isValid());
}

// The arrays count from 0 and the texts from 1, so knobValues[0] is "knob1val". An entry in the
// wrong slot would go unseen by the vocabulary test, which compares sets of names without regard
// to their order.
TEST(Identifiers, IndexedFormsFollowTheNumbering)
{
    for (int i = 0; i < dvfx::ids::numKnobs; ++i)
    {
        EXPECT_EQ(dvfx::ids::knobValues[i].toString(), "knob" + juce::String(i + 1) + "val");
        EXPECT_EQ(dvfx::ids::knobNames[i].toString(), "knob" + juce::String(i + 1) + "name");
    }
    for (int i = 0; i < dvfx::ids::numHarmonics; ++i)
    {
        EXPECT_EQ(dvfx::ids::harmonicLevels[i].toString(), "h" + juce::String(i + 1));
        EXPECT_EQ(dvfx::ids::harmonicPhases[i].toString(), "p" + juce::String(i + 1));
    }
}

// Position 6, the choice that combines input and output, gives "filterinput" just as position 0
// does. So do 8 and -1, which lie outside the choices 0 to 7: the function has to give a usable
// colour for a number it does not know.
TEST(Identifiers, FilterPositionColours)
{
    const std::pair<int, const char*> cases[] {
        { 0, "filterinput" },      { 1, "filtershaperin" },    { 2, "filtershaperout" },
        { 3, "filterdirect" },     { 4, "filteroutput" },      { 5, "filterdynamicsin" },
        { 6, "filterinput" },      { 7, "filterdynamicsbin" }, { 8, "filterinput" },
        { -1, "filterinput" },
    };
    for (const auto& [position, text] : cases)
        EXPECT_EQ(dvfx::ids::filterPositionColour(position).toString(), text) << position;
}
