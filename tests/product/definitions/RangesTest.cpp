/*
 * Checks the parameter ranges of dvfx::pr against expectations written down here rather than taken
 * from the ranges. A table gives class, limits, default, unit and digits, and a separate
 * implementation of the mapping formulas says which plain value a normalised position must give.
 * The other tests cover what the table leaves out: choice lists, texts in both directions, the way
 * back from plain to normalised values, tick marks and names that share an object. Three values
 * are read before main() starts, and the last test compares them afterwards.
 */
#include "product/definitions/Ranges.h"

#include <gtest/gtest.h>

#include <cmath>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace pr = dvfx::pr;
using dvfx::ParameterRange;

namespace
{

// Read during this file's static initialisation: the ranges must already be complete then.
const float kneeMaximumAtLoad = pr::knee.getMaximum();
// Looking up a text needs the list of choices as well as the limits, so a list filled in later
// would show here. The language does not in general order the initialisers of separate source
// files, so the ranges cannot count on being reached late.
const juce::String qualityTextAtLoad = pr::quality.getTextForValue(2.0f);
const juce::String filterTypeTextAtLoad = pr::filterType.getTextForValue(8.0f);

// Picks the formula in expectedPlain(). It is kept apart from the class because classes can share
// a mapping: choice lists and whole numbers both round to integers, and the frequency class
// follows the same curve as the logarithmic one.
enum class Mapping { linear, power, powerSym, logarithmic, integer, evenInteger, onOff };

// One expected range. Rows are filled by position, so a row that sets a later field has to give
// those before it: levelDb writes exponent 1 and centre 0, which its linear mapping ignores, just
// to reach digits 2.
struct RangeRow
{
    const char* name;
    const ParameterRange* range;
    std::type_index type;
    Mapping mapping;
    float minimum, maximum, defaultValue;
    const char* unit;
    float exponent = 1.0f; // power and symmetric power
    float centre = 0.0f;   // symmetric power
    int digits = 3;
};

using std::type_index;
using PRS = dvfx::ParameterRangeStrings;

// The base class is itself the linear range, so a row with linearT asks for exactly
// ParameterRange, and a derived class in its place fails.
const type_index linearT = typeid(ParameterRange);
const type_index powerT = typeid(dvfx::ParameterRangePower);
const type_index powerSymT = typeid(dvfx::ParameterRangePowerSym);
const type_index logT = typeid(dvfx::ParameterRangeLog);
const type_index frequencyT = typeid(dvfx::ParameterRangeFrequency);
const type_index intT = typeid(dvfx::ParameterRangeInt);
const type_index evenIntT = typeid(dvfx::ParameterRangeEvenInt);
const type_index stringsT = typeid(PRS);
const type_index onOffT = typeid(dvfx::ParameterRangeOnOff);

// Every range of the product: class, limits, default, unit, mapping parameters and digits.
const std::vector<RangeRow>& rangeRows()
{
    using M = Mapping;
    // Built on the first call and then shared. The default column is what getDefaultValue() has to
    // return as it stands, without clamping: lfoRatio starts at 0.01 and its default is 0. A new
    // range is not picked up by itself; it needs a row here to be checked.
    static const std::vector<RangeRow> rows {
        { "gain", &pr::gain, powerSymT, M::powerSym, -60, 20, 0, "dB", 2, 0 },
        { "dcKillFreq", &pr::dcKillFreq, powerT, M::power, 0.4f, 25, 1, "Hz", 2 },
        { "phase", &pr::phase, stringsT, M::integer, 0, 1, 0, "" },
        { "quality", &pr::quality, stringsT, M::integer, 0, 3, 0, "" },
        { "shaperType", &pr::shaperType, stringsT, M::integer, 0, 4, 0, "" },
        { "clipType", &pr::clipType, stringsT, M::integer, 0, 5, 0, "" },
        { "saturationType", &pr::saturationType, stringsT, M::integer, 0, 4, 0, "" },
        { "knee", &pr::knee, powerT, M::power, 0.001f, 100, 3, "dB", 2 },
        { "kneeClip", &pr::kneeClip, powerT, M::power, 0.001f, 100, 3, "dB", 2 },
        { "saturationFloor", &pr::saturationFloor, powerT, M::power, 0, 60, 0, "dB", 2 },
        { "saturationDrive", &pr::saturationDrive, powerSymT, M::powerSym, -20, 60, 0, "dB", 2, 0 },
        { "levelDb", &pr::levelDb, linearT, M::linear, -80, 20, 0, "dB", 1, 0, 2 },
        { "stepsN", &pr::stepsN, powerT, M::power, 0, 24, 0, "", 2 },
        { "stepsSlope", &pr::stepsSlope, linearT, M::linear, -1, 4, 0, "" },
        { "stepsSkew", &pr::stepsSkew, linearT, M::linear, 0.001f, 0.999f, 0, "" },
        { "wavefoldSymmetry", &pr::wavefoldSymmetry, stringsT, M::integer, 0, 1, 0, "" },
        { "wavefoldX", &pr::wavefoldX, linearT, M::linear, -1, 1, 0, "" },
        { "wavefoldXSymm", &pr::wavefoldXSymm, linearT, M::linear, 0, 1, 0, "" },
        { "wavefoldY", &pr::wavefoldY, linearT, M::linear, -2, 2, 0, "" },
        { "dynamicsMode", &pr::dynamicsMode, stringsT, M::integer, 0, 3, 0, "" },
        { "envWindowTime", &pr::envWindowTime, powerT, M::power, 0.5f, 500, 0, "ms", 3 },
        { "envAttack", &pr::envAttack, powerT, M::power, 0, 500, 0, "ms", 3 },
        { "envRelease", &pr::envRelease, powerT, M::power, 0, 5000, 0, "ms", 3 },
        { "envThreshold", &pr::envThreshold, linearT, M::linear, -60, 10, 0, "dB" },
        { "envSoftKnee", &pr::envSoftKnee, powerT, M::power, 0, 60, 0, "dB", 1.5f },
        { "envRange", &pr::envRange, powerT, M::power, 0, 60, 0, "dB", 2 },
        { "envLookahead", &pr::envLookahead, linearT, M::linear, 0, 50, 0, "ms" },
        { "envAmp", &pr::envAmp, linearT, M::linear, -4, 4, 0, "x" },
        { "filterPosition", &pr::filterPosition, stringsT, M::integer, 0, 7, 0, "" },
        { "filterType", &pr::filterType, stringsT, M::integer, 0, 12, 0, "" },
        { "filterFreq", &pr::filterFreq, frequencyT, M::logarithmic, 10, 25000, 1000, "Hz" },
        { "filterGain", &pr::filterGain, linearT, M::linear, -40, 40, 0, "dB" },
        { "filterBandwidth", &pr::filterBandwidth, powerT, M::power, 0.01f, 8, 1, "oct", 2 },
        { "filterSlope", &pr::filterSlope, linearT, M::linear, -6.0206f, 48.1648f, 0, "dB" },
        { "filterPoles", &pr::filterPoles, intT, M::integer, 1, 16, 2, "" },
        { "filterPolesEven", &pr::filterPolesEven, evenIntT, M::evenInteger, 1, 16, 2, "" },
        { "toneControl", &pr::toneControl, linearT, M::linear, 0, 10, 5, "" },
        { "onOff", &pr::onOff, onOffT, M::onOff, 0, 1, 0, "" },
        { "percent", &pr::percent, linearT, M::linear, 0, 100, 0, "%" },
        { "percent200", &pr::percent200, linearT, M::linear, 0, 200, 0, "%" },
        { "bipolarPercent", &pr::bipolarPercent, linearT, M::linear, -100, 100, 0, "%" },
        { "unitRange", &pr::unitRange, linearT, M::linear, 0, 1, 0, "" },
        { "lfoType", &pr::lfoType, stringsT, M::integer, 0, 4, 0, "" },
        { "lfoSync", &pr::lfoSync, stringsT, M::integer, 0, 1, 0, "" },
        { "lfoFreq", &pr::lfoFreq, logT, M::logarithmic, 0.01f, 100, 0.5f, "Hz" },
        { "lfoRatio", &pr::lfoRatio, logT, M::logarithmic, 0.01f, 100, 0, ":" },
        { "midiChannel", &pr::midiChannel, intT, M::integer, 0, 16, 0, "" },
        { "frequency", &pr::frequency, frequencyT, M::logarithmic, 10, 30000, 1000, "Hz" },
        { "displayGain", &pr::displayGain, linearT, M::linear, -99, 30, 0, "dB" },
        { "scopeDuration", &pr::scopeDuration, logT, M::logarithmic, 0.001f, 5, 0, "sec" },
        { "scopeYScale", &pr::scopeYScale, logT, M::logarithmic, 0.25f, 16, 0, "x" },
    };
    return rows;
}

// The plain value at a normalised position, by the closed form of each mapping.
double expectedPlain(const RangeRow& row, double v)
{
    const double lo = row.minimum, hi = row.maximum;
    switch (row.mapping)
    {
        case Mapping::linear: return lo + v * (hi - lo);
        // An exponent above 1 gives the lower values more of the travel: dcKillFreq at 0.5 is 0.4
        // + 0.25 * 24.6 = 6.55 Hz, well below the midpoint of 12.7.
        case Mapping::power: return lo + std::pow(v, (double) row.exponent) * (hi - lo);
        case Mapping::powerSym:
        {
            // u runs from -1 to 1 and is 0 at half travel, where the centre value sits whatever
            // the limits are. The two sides have their own spans: gain gives 0.25 * 20 = 5 dB at
            // 0.75 and 0.25 * -60 = -15 dB at 0.25. The lower side raises -u and takes its sign
            // from lo - centre, since squaring u would lose it.
            const double u = 2.0 * v - 1.0;
            return u >= 0 ? row.centre + std::pow(u, (double) row.exponent) * (hi - row.centre)
                          : row.centre + std::pow(-u, (double) row.exponent) * (lo - row.centre);
        }
        // Equal steps multiply the value by equal factors, which needs a minimum above 0. lfoFreq
        // spans a factor of 10000, so its middle is 0.01 * 100 = 1 Hz.
        case Mapping::logarithmic: return lo * std::pow(hi / lo, v);
        // Halves round up: filterPoles at 0.5 is 1 + 7.5 = 8.5 and becomes 9.
        case Mapping::integer: return std::floor(lo + v * (hi - lo) + 0.5);
        case Mapping::evenInteger:
        {
            // Rounds first, then moves an odd result up by one. With limits 1 and 16, position
            // 0.25 gives 4.75, then 5, then 6; position 0 gives 2, so the minimum itself does not
            // come out.
            const double n = std::floor(lo + v * (hi - lo) + 0.5);
            return std::fmod(n, 2.0) != 0.0 ? n + 1.0 : n;
        }
        // This is not rounding: 0.25 already counts as on, where the integer formula would still
        // give 0.
        case Mapping::onOff: return v != 0.0 ? 1.0 : 0.0;
    }
    return 0.0;
}

} // namespace

TEST(Ranges, EveryRangeHasItsClassLimitsDefaultUnitAndMapping)
{
    for (const auto& row : rangeRows())
    {
        SCOPED_TRACE(row.name);
        const auto& r = *row.range;
        // typeid on a reference to a polymorphic class yields the class of the object itself, so
        // the derived class is seen through the base reference.
        EXPECT_TRUE(type_index(typeid(r)) == row.type) << typeid(r).name();
        EXPECT_FLOAT_EQ(r.getMinimum(), row.minimum);
        EXPECT_FLOAT_EQ(r.getMaximum(), row.maximum);
        EXPECT_FLOAT_EQ(r.getDefaultValue(), row.defaultValue);
        EXPECT_EQ(r.getUnit(), juce::String(row.unit));
        EXPECT_EQ(r.getSignificantDigits(), row.digits);

        for (double v : { 0.0, 0.25, 0.5, 0.75, 1.0 })
        {
            const double expected = expectedPlain(row, v);
            // The tolerance is absolute up to 1 and relative above it: 0.0001 for a value of 0.5,
            // but 2.5 for filterFreq at its top of 25000 Hz, because float error grows with the
            // value.
            EXPECT_NEAR(r.convertFrom0to1((float) v), expected, 1e-4 * std::max(1.0, std::abs(expected)))
                << "at normalised " << v;
        }
    }
}

TEST(Ranges, ChoiceLists)
{
    const juce::String inPlusOutMinus = juce::String::fromUTF8("in\xe2\x80\x89+ out\xe2\x80\x89\xe2\x88\x92");
    // An item's place in its list is the value of the parameter, so inserting or moving an item
    // changes what an existing value selects. The order is not a ranking: in quality, "higher" is
    // 0, "naive" 2 and "max" 3.
    const std::pair<const PRS*, std::vector<juce::String>> lists[] {
        { &pr::phase, { "norm", "inv" } },
        { &pr::quality, { "higher", "high", "naive", "max" } },
        { &pr::shaperType, { "harmonic", "tube", "saturation", "steps", "wavefold" } },
        { &pr::clipType, { "off", "classic", "tape", "dist", "hyper", "clip" } },
        { &pr::saturationType, { "tape", "classic", "dist", "hyper", "clip" } },
        { &pr::dynamicsMode, { "peak", "rms", "trans", "thru" } },
        { &pr::filterPosition, { "input", "shaper in", "shaper out", "direct", "output", "dynamics a in",
                                 inPlusOutMinus, "dynamics b in" } },
        { &pr::lfoType, { "sine", "tri", "square", "randhold", "off" } },
        { &pr::lfoSync, { "free", "beat" } },
        { &pr::wavefoldSymmetry, { "symm", "asym" } },
        { &pr::filterType, { "low pass", "high pass", "peak", "band stop", "band pass", "low shelf",
                             "high shelf", "tilt shelf", "low pass vs", "vintage 1", "vintage 2",
                             "vintage bass", "modern" } },
    };

    for (const auto& [range, items] : lists)
    {
        SCOPED_TRACE(items.front());
        EXPECT_EQ(range->getItems(), items);
        EXPECT_EQ(range->getNumSteps(), (int) items.size());
        for (size_t i = 0; i < items.size(); ++i)
        {
            EXPECT_EQ(range->getTextForValue((float) i), items[i]);
            EXPECT_FLOAT_EQ(range->getValueForText(items[i]), (float) i);
        }
    }

    // The combined position, character by character: thin spaces around "+ out", a minus sign.
    const auto text = pr::filterPosition.getTextForValue(6.0f);
    const juce::juce_wchar expected[] { 'i', 'n', 0x2009, '+', ' ', 'o', 'u', 't', 0x2009, 0x2212 };
    ASSERT_EQ(text.length(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(text[i], expected[i]) << "character " << i;
}

// Value texts of labels, capped texts and digits, as hosts and widgets show them.
TEST(Ranges, ValueTexts)
{
    const juce::String infinity = juce::String::fromUTF8("\xe2\x88\x9e");
    // Among the effects covered are labels in place of a limit, a cap and the number of digits.
    // kneeClip shows 48 for 48, 60 and 100 alike, where knee with the same limits shows infinity
    // at 100. The digits belong to the range: levelDb with two turns -12.34 into "-12", percent
    // with three turns 12.345 into "12.3".
    const std::tuple<const char*, const ParameterRange*, float, juce::String> cases[] {
        { "dcKillFreq", &pr::dcKillFreq, 0.4f, "off" },
        { "dcKillFreq", &pr::dcKillFreq, 1.0f, "1" },
        { "knee", &pr::knee, 100.0f, infinity },
        { "knee", &pr::knee, 0.001f, "0" },
        { "knee", &pr::knee, 48.0f, "48" },
        { "kneeClip", &pr::kneeClip, 0.001f, "0" },
        { "kneeClip", &pr::kneeClip, 12.0f, "12" },
        { "kneeClip", &pr::kneeClip, 48.0f, "48" },
        { "kneeClip", &pr::kneeClip, 60.0f, "48" },
        { "kneeClip", &pr::kneeClip, 100.0f, "48" },
        { "levelDb", &pr::levelDb, -80.0f, "off" },
        { "levelDb", &pr::levelDb, -12.34f, "-12" },
        { "levelDb", &pr::levelDb, -6.5f, "-6.5" },
        { "envRange", &pr::envRange, 60.0f, infinity },
        { "envRange", &pr::envRange, 30.0f, "30" },
        { "envLookahead", &pr::envLookahead, 0.0f, "off" },
        { "envLookahead", &pr::envLookahead, 5.0f, "5" },
        { "percent200", &pr::percent200, 0.0f, "off" },
        { "percent200", &pr::percent200, 150.0f, "150" },
        { "midiChannel", &pr::midiChannel, 0.0f, "all" },
        { "midiChannel", &pr::midiChannel, 10.0f, "10" },
        { "percent", &pr::percent, 12.345f, "12.3" },
        { "percent", &pr::percent, 0.004f, "0.00" },
        { "onOff", &pr::onOff, 1.0f, "on" },
        { "onOff", &pr::onOff, 0.0f, "off" },
        { "filterPolesEven", &pr::filterPolesEven, 3.0f, "4" },
        // The plain number text: below 1 two decimals (one integer digit counts), above 1 three
        // significant digits.
        { "lfoFreq", &pr::lfoFreq, 0.0123f, "0.01" },
        { "lfoFreq", &pr::lfoFreq, 0.01f, "0.01" },
        { "lfoFreq", &pr::lfoFreq, 0.0876f, "0.09" },
        { "lfoFreq", &pr::lfoFreq, 0.5f, "0.5" },
        { "lfoFreq", &pr::lfoFreq, 0.234f, "0.23" },
        { "lfoFreq", &pr::lfoFreq, 2.345f, "2.35" },
        { "lfoFreq", &pr::lfoFreq, 9.98f, "10.0" },
        { "lfoFreq", &pr::lfoFreq, 100.0f, "100" },
        { "filterBandwidth", &pr::filterBandwidth, 0.0148f, "0.01" },
        { "filterBandwidth", &pr::filterBandwidth, 0.01f, "0.01" },
        { "filterBandwidth", &pr::filterBandwidth, 1.0f, "1" },
        { "filterBandwidth", &pr::filterBandwidth, 2.345f, "2.35" },
    };
    for (const auto& [name, range, value, text] : cases)
        EXPECT_EQ(range->getTextForValue(value), text) << name << " at " << value;

    // Knobs show percentages with two digits; hosts keep three.
    const std::pair<float, juce::String> percentDisplay[] {
        { 50.0f, "50" }, { 0.5f, "0.5" }, { 0.004f, "0" }, { 12.345f, "12" }, { 100.0f, "100" },
    };
    // The display text can be shorter than the value text of the same range: 0.004 reads "0" here
    // and "0.00" above.
    for (const auto& [value, text] : percentDisplay)
        EXPECT_EQ(pr::percent.getDisplayText(value), text) << value;

    // Ranges without a display function show their value text.
    EXPECT_EQ(pr::knee.getDisplayText(100.0f), infinity);
    EXPECT_EQ(pr::levelDb.getDisplayText(-80.0f), "off");
}

// Reading accepts more than formatting produces: "Naive" matches despite its capital, and a comma
// serves as the decimal point in "12,5". A label leads back to the value it stands for, so "off"
// is -80 for levelDb but 0.4 for dcKillFreq.
TEST(Ranges, TextsReadBack)
{
    const std::tuple<const char*, const ParameterRange*, juce::String, float> cases[] {
        { "quality", &pr::quality, "Naive", 2.0f },
        { "quality", &pr::quality, "max", 3.0f },
        { "levelDb", &pr::levelDb, "off", -80.0f },
        { "knee", &pr::knee, juce::String::fromUTF8("\xe2\x88\x9e"), 100.0f },
        { "dcKillFreq", &pr::dcKillFreq, "off", 0.4f },
        { "midiChannel", &pr::midiChannel, "all", 0.0f },
        { "midiChannel", &pr::midiChannel, "7", 7.0f },
        { "filterPosition", &pr::filterPosition, "dynamics b in", 7.0f },
        { "filterType", &pr::filterType, "low pass vs", 8.0f },
        { "filterType", &pr::filterType, "Peak", 2.0f },
        { "envLookahead", &pr::envLookahead, "off", 0.0f },
        { "percent", &pr::percent, "12,5", 12.5f },
    };
    for (const auto& [name, range, text, value] : cases)
        EXPECT_FLOAT_EQ(range->getValueForText(text), value) << name << " '" << text << "'";
}

// Checks the inverse mappings, from plain to normalised. For gain at 5 dB, 5 / 20 = 0.25 has the
// square root 0.5, and (0.5 + 1) / 2 = 0.75; saturationDrive at -5 dB mirrors this below its
// centre and gives 0.25.
TEST(Ranges, KeyMappings)
{
    const std::tuple<const char*, const ParameterRange*, float, float> toNormalised[] {
        { "gain", &pr::gain, 0.0f, 0.5f },       { "gain", &pr::gain, -60.0f, 0.0f },
        { "gain", &pr::gain, 20.0f, 1.0f },      { "gain", &pr::gain, 5.0f, 0.75f },
        { "envAmp", &pr::envAmp, -4.0f, 0.0f },  { "envAmp", &pr::envAmp, 0.0f, 0.5f },
        { "envAmp", &pr::envAmp, 2.0f, 0.75f },  { "saturationDrive", &pr::saturationDrive, 0.0f, 0.5f },
        { "saturationDrive", &pr::saturationDrive, -5.0f, 0.25f },
        { "dcKillFreq", &pr::dcKillFreq, 25.0f, 1.0f },
        { "lfoFreq", &pr::lfoFreq, 1.0f, 0.5f },
    };
    for (const auto& [name, range, value, normalised] : toNormalised)
        EXPECT_NEAR(range->convertTo0to1(value), normalised, 1e-6f) << name << " " << value;

    // Odd poles snap up to the next even count.
    EXPECT_FLOAT_EQ(pr::filterPolesEven.convertFrom0to1(0.0f), 2.0f);
    EXPECT_FLOAT_EQ(pr::filterPoles.convertFrom0to1(0.0f), 1.0f);
    // The step count follows the limits 1 to 16, not the eight even values that can result.
    EXPECT_EQ(pr::filterPolesEven.getNumSteps(), 16);
}

TEST(Ranges, TickLists)
{
    struct TickCase
    {
        const char* name;
        const ParameterRange* range;
        std::vector<float> values;
        std::vector<int> levels;
    };
    // filterSlope places its ticks at multiples of this value; its limits are -s and 8 * s =
    // 48.1648.
    const float s = 6.0206f;
    // Ticks are compared in the order the range holds them, with repeats and values beyond the
    // limits left in: stepsSlope has 1 twice and goes down to -4 with a minimum of -1. Level 0 is
    // a major tick, 1 a minor and 2 a sub tick. displayGain and onOff expect an empty list.
    const TickCase cases[] {
        { "wavefoldX", &pr::wavefoldX, { 0, 0.5f, 1, 0.25f, 0.75f, -0.5f, -1, -0.25f, -0.75f },
          { 0, 0, 0, 1, 1, 0, 0, 1, 1 } },
        { "stepsSlope", &pr::stepsSlope, { -1, 0, 1, 2, 4, -0.5f, 0.5f, 3, 1, -1, -2, -4, 0.5f, -0.5f, -3 },
          { 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1 } },
        { "gain", &pr::gain,
          { -60, -30, -6, 0, 6, 20, -12, 3, 12, 15, 9, -3, -9, -15, -18, -21, -24, -27, -36, -42, -48, -54 },
          { 0, 0, 0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2 } },
        { "saturationFloor", &pr::saturationFloor, { 0, 6, 12, 24, 60, 100, 18, 30 }, { 0, 0, 0, 0, 0, 0, 1, 1 } },
        { "knee", &pr::knee, { 0.001f, 6, 12, 24, 60, 100, 3, 18, 36, 48, 9, 30 },
          { 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2 } },
        { "kneeClip", &pr::kneeClip, { 0.001f, 6, 12, 24, 60, 100, 3, 18, 36, 48, 9, 30 },
          { 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2 } },
        { "filterSlope", &pr::filterSlope, { -s, 0, 2 * s, 4 * s, 8 * s, 6 * s, -0.5f * s, 0.5f * s, s, 3 * s, 5 * s, 7 * s },
          { 0, 0, 0, 0, 0, 1, 2, 2, 2, 2, 2, 2 } },
        { "filterGain", &pr::filterGain,
          { 0, 12, 24, 36, 6, 18, 30, 3, 9, 15, -12, -24, -36, -6, -18, -30, -3, -9, -15 },
          { 0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 0, 0, 0, 1, 1, 1, 2, 2, 2 } },
        { "midiChannel", &pr::midiChannel, { 0, 16 }, { 0, 0 } },
        { "displayGain", &pr::displayGain, {}, {} },
        { "onOff", &pr::onOff, {}, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto& ticks = c.range->getTicks();
        // A wrong count ends the whole test, because the loop indexes the expected lists by tick;
        // the ranges after it then go unchecked.
        ASSERT_EQ(ticks.size(), c.values.size());
        for (size_t i = 0; i < ticks.size(); ++i)
        {
            EXPECT_NEAR(ticks[i].value, c.values[i], 1e-4f) << "tick " << i;
            EXPECT_EQ(ticks[i].level, c.levels[i]) << "tick " << i;
        }
    }

    // The spectrum axis and the band frequency share one tick list: 3 major, 3 minor, 27 sub.
    for (const auto* range : { &pr::frequency, &pr::filterFreq })
    {
        const auto& ticks = range->getTicks();
        // Ticks are grouped by level: index 0 to 2 major, 3 to 5 minor, the rest sub, so index 8
        // is the third sub tick. The list ends at 20000 although both ranges go higher.
        ASSERT_EQ(ticks.size(), 33u);
        EXPECT_FLOAT_EQ(ticks[0].value, 100.0f);
        EXPECT_FLOAT_EQ(ticks[3].value, 50.0f);
        EXPECT_EQ(ticks[3].level, 1);
        EXPECT_FLOAT_EQ(ticks[8].value, 31.5f);
        EXPECT_EQ(ticks[8].level, 2);
        EXPECT_FLOAT_EQ(ticks.back().value, 20000.0f);
    }
}

// Compares addresses, not values, so a copy with equal limits would fail. A change to percent200
// therefore reaches lfoAmp too.
TEST(Ranges, OtherNamesReachTheSameObjects)
{
    EXPECT_EQ(&pr::lfoAmp, static_cast<const ParameterRange*>(&pr::percent200));
    EXPECT_EQ(&pr::ruleAmp, static_cast<const ParameterRange*>(&pr::bipolarPercent));
    EXPECT_EQ(&pr::analyzerLevel, static_cast<const ParameterRange*>(&pr::displayGain));
}

// Looks at the copies taken before main() rather than at the ranges, which by now would be
// complete even if they had been built too late for those first reads.
TEST(Ranges, CompleteDuringStaticInitialisation)
{
    EXPECT_FLOAT_EQ(kneeMaximumAtLoad, 100.0f);
    EXPECT_EQ(qualityTextAtLoad, "naive");
    EXPECT_EQ(filterTypeTextAtLoad, "low pass vs");
}
