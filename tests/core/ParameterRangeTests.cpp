// Mappings to and from 0..1 and text rules of every range class.

#include "dvfx/core/NumberFormat.h"
#include "dvfx/core/ParameterRange.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

using dvfx::ParameterRange;

struct MapCase
{
    float plain;
    float normalised;
};

struct TextCase
{
    float value;
    const char* text;
};

// The fields stand in the opposite order to TextCase: here the text is the input and the value the
// result.
struct ReadCase
{
    const char* text;
    float value;
};

// The two directions take separate lists because many ranges do not round-trip: some clamp one way
// only and others snap to steps. The tolerance is absolute towards 0..1 but grows with the plain
// value on the way back, so at 30000 the default of 1e-5 allows 0.3.
void expectMapping(const ParameterRange& range, const std::vector<MapCase>& to, const std::vector<MapCase>& from,
                   float tolerance = 1.0e-5f)
{
    // NaN can be an input in either list but not an expected result, since EXPECT_NEAR fails
    // whenever one side is NaN.
    for (const auto& c : to)
        EXPECT_NEAR(range.convertTo0to1(c.plain), c.normalised, tolerance) << "to 0..1 of " << c.plain;
    for (const auto& c : from)
        EXPECT_NEAR(range.convertFrom0to1(c.normalised), c.plain, tolerance * std::max(1.0f, std::abs(c.plain)))
            << "from 0..1 of " << c.normalised;
}

// The comparison is exact, so the number of decimals and any trailing zeros are part of the rule.
// Texts are given as UTF-8 because some labels are not ASCII.
void expectTexts(const ParameterRange& range, const std::vector<TextCase>& cases)
{
    for (const auto& c : cases)
        EXPECT_EQ(range.getTextForValue(c.value), juce::String::fromUTF8(c.text)) << "text of " << c.value;
}

// The tolerance scales as in expectMapping: at the default, a reading of 1500 may be off by 0.15.
void expectReads(const ParameterRange& range, const std::vector<ReadCase>& cases, float tolerance = 1.0e-4f)
{
    for (const auto& c : cases)
        EXPECT_NEAR(range.getValueForText(juce::String::fromUTF8(c.text)), c.value, tolerance * std::max(1.0f, std::abs(c.value)))
            << "value of '" << c.text << "'";
}

TEST(LinearRange, MapsTextsAndLabels)
{
    ParameterRange range({ 0.0f, 100.0f }, "%");
    // A linear range does not clamp in either direction: 150 of 0..100 gives 1.5, and 1.2 gives
    // 120 back.
    expectMapping(range, { { 0.0f, 0.0f }, { 25.0f, 0.25f }, { 100.0f, 1.0f }, { 150.0f, 1.5f }, { -10.0f, -0.1f } },
                  { { 40.0f, 0.4f }, { 120.0f, 1.2f } });
    EXPECT_EQ(range.getNumSteps(), 0);
    EXPECT_FALSE(range.isDiscrete());
    EXPECT_EQ(range.getUnit(5.0f), "%");

    // A label works both ways: it replaces the number when the value is shown and is understood
    // when text is read.
    range.addValueLabel(0.0f, "off");
    // The label also covers values very close to its own, so 0.0004 shows "off" while 0.2 is a
    // number again. Numbers keep three significant digits: 12.34 becomes "12.3" and 1.201 becomes
    // "1.20", but 50 gets no padding.
    expectTexts(range, { { 0.0004f, "off" }, { 0.2f, "0.2" }, { 50.0f, "50" }, { 12.34f, "12.3" }, { 1.201f, "1.20" } });
    // Point and comma both separate decimals, and blanks and the unit are skipped. Text without a
    // number gives 0, and so does anything not finite, including 1e999, which overflows; no
    // infinity or NaN can come out of these texts.
    expectReads(range, { { "off", 0.0f }, { "12.5", 12.5f }, { "12,5", 12.5f }, { " 7 %", 7.0f }, { "text", 0.0f }, { "1e1", 10.0f },
                         { "nan", 0.0f }, { "inf", 0.0f }, { "-inf", 0.0f }, { "1e999", 0.0f } });

    // A label for an existing value replaces its text.
    range.addValueLabel(0.0f, "none");
    ASSERT_EQ(range.getValueLabels().size(), 1u);
    EXPECT_EQ(range.getTextForValue(0.0f), "none");

    // The replaceable rules and the display text.
    range.valueToText = [](float v) { return "v" + juce::String(v); };
    range.textToValue = [](const juce::String& t) { return t.getFloatValue() * 2.0f; };
    EXPECT_EQ(range.getTextForValue(3.0f), "v3");
    EXPECT_FLOAT_EQ(range.getValueForText("1,5"), 3.0f); // the separator is normalised first
    // Without a displayText rule the display text is the ordinary text, so it already follows the
    // replaced valueToText.
    EXPECT_EQ(range.getDisplayText(3.0f), "v3");
    // Only the display changes: with two decimals 0.004 shows as "0", while the ordinary text
    // below still gives the full value.
    range.displayText = [](float v) { return juce::String(dvfx::formatNumber(v, 2, true, false)); };
    EXPECT_EQ(range.getDisplayText(0.004f), "0");
    EXPECT_EQ(range.getTextForValue(0.004f), "v0.004");
}

TEST(PowerRange, MapsWithClampingOnlyTowardsNormalised)
{
    // The range is held through the base class so that the calls below go through its virtual
    // functions.
    ParameterRange* range = new dvfx::ParameterRangePower({ 0.0f, 100.0f }, "dB", 2.0f);
    // With exponent 2 the normalised value is the square root of the position in the range: 25 of
    // 100 gives sqrt(0.25) = 0.5. Values outside the limits are clamped and NaN counts as the
    // minimum. The way back squares without clamping, so 1.2 gives 1.44 * 100 = 144.
    expectMapping(*range, { { 25.0f, 0.5f }, { 150.0f, 1.0f }, { -5.0f, 0.0f }, { 100.0f, 1.0f }, { std::nanf(""), 0.0f } },
                  { { 25.0f, 0.5f }, { 144.0f, 1.2f }, { 0.0f, 0.0f } });
    expectTexts(*range, { { 25.0f, "25" }, { 3.14159f, "3.14" } });
    range->addValueLabel(100.0f, juce::String::fromUTF8("∞"));
    expectTexts(*range, { { 100.0f, "∞" }, { 1000.0f, "∞" }, { 99.0f, "99" } }); // beyond the maximum maps to 1 as well
    expectReads(*range, { { "∞", 100.0f }, { "12", 12.0f } });
    // Deleting through the base pointer is defined only as long as ParameterRange has a virtual
    // destructor.
    delete range;
}

TEST(PowerSymRange, MapsEachSideOfTheCentre)
{
    const dvfx::ParameterRangePowerSym range({ -60.0f, 20.0f }, "dB", 0.0f, 2.0f);
    // The centre sits at 0.5 and each side has its own square-root curve over its own length. 5
    // lies a quarter of the way up to 20, so 0.5 + 0.5 * sqrt(0.25) = 0.75; -15 lies a quarter of
    // the way down to -60 and gives 0.25.
    expectMapping(range, { { 0.0f, 0.5f }, { 20.0f, 1.0f }, { -60.0f, 0.0f }, { 5.0f, 0.75f }, { -15.0f, 0.25f } },
                  { { 5.0f, 0.75f }, { -15.0f, 0.25f }, { 0.0f, 0.5f }, { 20.0f, 1.0f }, { -60.0f, 0.0f } });
    expectTexts(range, { { -6.0f, "-6" }, { -12.34f, "-12.3" } });
}

TEST(LogRange, MapsLogarithmicallyAndFollowsNewLimits)
{
    dvfx::ParameterRangeLog range({ 0.01f, 100.0f }, "Hz");
    // The range spans four decades, so each factor of ten moves the normalised value by 0.25.
    expectMapping(range, { { 0.01f, 0.0f }, { 1.0f, 0.5f }, { 100.0f, 1.0f }, { 0.1f, 0.25f } },
                  { { 1.0f, 0.5f }, { 10.0f, 0.75f }, { 0.01f, 0.0f } });

    // The listener asks the range for a value inside the callback, which tests the order of work
    // in setRange and not just the number of calls.
    struct Counter : ParameterRange::Listener
    {
        int calls = 0;
        float seenAtHalf = 0.0f;
        const ParameterRange* range = nullptr;
        void rangeChanged() override
        {
            ++calls;
            // If listeners were told before the logarithms of the new limits were stored, this
            // would still read the old midpoint 1 instead of sqrt(1 * 10000) = 100.
            seenAtHalf = range->convertFrom0to1(0.5f);
        }
    } counter;
    // The pointer has to be set before any limit changes, because the callback uses it unchecked.
    counter.range = &range;
    range.addRangeListener(&counter);

    range.setRange({ 0.01f, 100.0f });
    EXPECT_EQ(counter.calls, 0) << "equal limits change nothing";
    range.setRange({ 1.0f, 10000.0f });
    EXPECT_EQ(counter.calls, 1);
    EXPECT_NEAR(counter.seenAtHalf, 100.0f, 1.0e-3f) << "listeners see the new mapping";
    EXPECT_NEAR(range.convertTo0to1(100.0f), 0.5f, 1.0e-6f);

    // The counter is destroyed before the range, which was declared earlier, so it has to be taken
    // off the list first. The limits set next do differ, so an unchanged count proves the removal.
    range.removeRangeListener(&counter);
    range.setRange({ 2.0f, 4.0f });
    EXPECT_EQ(counter.calls, 1);
}

TEST(FrequencyRange, MapsReadsAndShowsFrequencies)
{
    const dvfx::ParameterRangeFrequency range;
    EXPECT_FLOAT_EQ(range.getMinimum(), 10.0f);
    EXPECT_FLOAT_EQ(range.getMaximum(), 30000.0f);
    EXPECT_FLOAT_EQ(range.getDefaultValue(), 1000.0f);
    EXPECT_TRUE(range.isUnitValueDependent());

    // 0 counts as 0.000001: (log2(1e-6) - log2(10)) / log2(3000).
    const float expectedForZero = static_cast<float>((std::log2(1.0e-6) - std::log2(10.0)) / std::log2(3000.0));
    // Values below 10 are not clamped to 0 but map to negative numbers, and 0 and -5 share one
    // result because both are raised to the same tiny value before the logarithm. Halfway is the
    // geometric mean of the limits, about 547.7.
    expectMapping(range, { { 10.0f, 0.0f }, { 30000.0f, 1.0f }, { 0.0f, expectedForZero }, { -5.0f, expectedForZero } },
                  { { 10.0f, 0.0f }, { 30000.0f, 1.0f }, { static_cast<float>(10.0 * std::sqrt(3000.0)), 0.5f } });
    // (-19.93 - 3.32) / 11.55, written as a plain number so that a slip in the formula above
    // cannot hide.
    EXPECT_NEAR(range.convertTo0to1(0.0f), -2.0132f, 1.0e-4f);

    // The change to kHz lies between 999.8, which still rounds to "1000" in Hz, and 999.9, which
    // shows as "1.00". The unit checked next has to change at the same value, or the number and
    // its unit would disagree.
    expectTexts(range, { { 999.8f, "1000" }, { 999.9f, "1.00" }, { 440.0f, "440" }, { 1500.0f, "1.5" }, { 12345.0f, "12.3" },
                         { 31.5f, "31.5" } });
    EXPECT_EQ(range.getUnit(999.8f), "Hz");
    EXPECT_EQ(range.getUnit(999.9f), "kHz");
    EXPECT_EQ(range.getUnit(0.0f), "Hz");

    // 2^(0.5/12) and 2^(-0.5/12) times 440, and other notes from the 440 Hz reference.
    const auto note = [](double semitones) { return static_cast<float>(440.0 * std::pow(2.0, semitones / 12.0)); };
    // A "k" in either case multiplies by 1000. A note name may be followed by cents: "c#5+10" is 4
    // semitones and 10 cents above a4, hence note(4.1). Cents that are not finite are ignored, so
    // "a4+nan" is plain a4, and "c-1" reads as 0 here.
    expectReads(range, { { "1.5k", 1500.0f }, { "1.5 kHz", 1500.0f }, { "1,5K", 1500.0f }, { "250", 250.0f }, { "250 Hz", 250.0f },
                         { "a4", 440.0f }, { "A4", 440.0f }, { "a4+50", note(0.5) }, { "a4-50", note(-0.5) }, { "c4", note(-9.0) },
                         { "c#5+10", note(4.1) }, { "c-1", 0.0f }, { "hello", 0.0f }, { "", 0.0f },
                         { "nan", 0.0f }, { "inf kHz", 0.0f }, { "a4+nan", 440.0f } });
    EXPECT_NEAR(range.getValueForText("a4+50"), 452.89f, 0.01f);
    EXPECT_NEAR(range.getValueForText("a4-50"), 427.47f, 0.01f);

    // Note names follow the process-wide reference pitch.
    dvfx::referencePitch = 432.0;
    EXPECT_NEAR(range.getValueForText("a4"), 432.0f, 1.0e-3f);
    EXPECT_NEAR(range.getValueForText("a5"), 864.0f, 1.0e-2f);
    // The pitch is shared by the whole process, so leaving 432 would change note readings in later
    // tests. The checks above are EXPECTs, which do not leave the test on failure, so this line is
    // still reached.
    dvfx::referencePitch = 440.0;

    // The display ticks.
    const auto& ticks = range.getTicks();
    // An ASSERT, because the fixed indices below would read past the end of a shorter list. The
    // ticks are not sorted by value: 5000 comes before 31.5.
    ASSERT_EQ(ticks.size(), 33u);
    EXPECT_EQ(ticks[0].value, 100.0f);
    EXPECT_EQ(ticks[0].level, 0);
    EXPECT_EQ(ticks[5].value, 5000.0f);
    EXPECT_EQ(ticks[5].level, 1);
    EXPECT_EQ(ticks[8].value, 31.5f);
    EXPECT_EQ(ticks[32].value, 20000.0f);
    EXPECT_EQ(ticks[32].level, 2);
}

TEST(IntRange, SnapsRoundsAndReadsIntegers)
{
    dvfx::ParameterRangeInt range(0, 10);
    // Both directions snap to whole numbers: 2.5 goes up to 3 and gives 0.3, while 2.49 goes down
    // to 2. On the way back 0.26 * 10 = 2.6 becomes 3.
    expectMapping(range, { { 2.5f, 0.3f }, { 2.49f, 0.2f }, { 10.0f, 1.0f }, { 0.0f, 0.0f } },
                  { { 3.0f, 0.26f }, { 2.0f, 0.24f }, { 10.0f, 1.0f } });
    EXPECT_EQ(range.getNumSteps(), 11);
    // Texts round halves to the even neighbour, so 2.5 shows "2" although the mapping above takes
    // it to 3. The large case is the float nearest to 1e12, which does not fit into 32 bits.
    expectTexts(range, { { 2.5f, "2" }, { 3.5f, "4" }, { 2.6f, "3" }, { -1.5f, "-2" }, { 1.0e12f, "999999995904" } });
    // Converting infinity to an integer type is undefined in C++, so only the presence of some
    // text is required.
    EXPECT_FALSE(range.getTextForValue(std::numeric_limits<float>::infinity()).isEmpty());
    // Reading drops the fraction instead of rounding, and does not clamp: 12 and -4 pass through
    // although the range is 0..10.
    expectReads(range, { { "3.7", 3.0f }, { "12", 12.0f }, { "-4", -4.0f }, { "x", 0.0f }, { "1,9", 1.0f } });

    range.addValueLabel(0.0f, "all");
    expectTexts(range, { { 0.0f, "all" }, { 1.0f, "1" } });
    expectReads(range, { { "all", 0.0f }, { "All", 0.0f } });

    EXPECT_EQ(dvfx::ParameterRangeInt(0, 127).getNumSteps(), 128);
    // Both ends count as steps: 3 - (-3) + 1 = 7.
    EXPECT_EQ(dvfx::ParameterRangeInt(-3, 3).getNumSteps(), 7);
}

TEST(EvenIntRange, MapsAndReadsEvenValues)
{
    const dvfx::ParameterRangeEvenInt range(0, 10);
    // Only the way back moves to even values: 0.5 gives 5 and then 6, while 3 maps to 0.3 as it
    // stands.
    expectMapping(range, { { 3.0f, 0.3f } }, { { 6.0f, 0.5f }, { 4.0f, 0.4f }, { 10.0f, 1.0f }, { 2.0f, 0.15f } });
    EXPECT_EQ(range.getNumSteps(), 11) << "every integer of the span counts";
    expectTexts(range, { { 3.0f, "4" }, { 2.0f, "2" }, { 1.0f, "2" }, { 0.0f, "0" } });
    // Odd numbers read from text move away from zero, so -3 becomes -4; the mapping from 0..1
    // moves upwards instead and turns -3 into -2.
    expectReads(range, { { "3", 4.0f }, { "5", 6.0f }, { "-3", -4.0f }, { "4", 4.0f }, { "0", 0.0f } });

    const dvfx::ParameterRangeEvenInt poles(1, 16);
    EXPECT_FLOAT_EQ(poles.convertFrom0to1(0.0f), 2.0f) << "1 is odd: the next even value";
    const dvfx::ParameterRangeEvenInt negative(-5, 5);
    EXPECT_FLOAT_EQ(negative.convertFrom0to1(0.2f), -2.0f) << "-3 becomes -2";
}

TEST(MidiNoteRange, ShowsAndReadsNoteNames)
{
    const auto& range = dvfx::pr::midiNote;
    EXPECT_EQ(range.getNumSteps(), 128);
    // The expected texts fit adding 0.5 and cutting towards zero: 59.6 becomes 60, and -0.9
    // becomes -0.4 and then 0, which is still a note. Numbers outside 0..127 have no name and give
    // an empty text.
    expectTexts(range, { { 60.0f, "C4" }, { 0.0f, "C-1" }, { 69.0f, "A4" }, { 127.0f, "G9" }, { 61.0f, "C#4" }, { 128.0f, "" },
                         { -0.9f, "C-1" }, { -2.0f, "" }, { 59.6f, "C4" } });
    // Names and plain numbers are both understood, flats included, and the result is clamped to
    // 0..127.
    expectReads(range, { { "C#4", 61.0f }, { "61", 61.0f }, { "200", 127.0f }, { "-5", 0.0f }, { "db4", 61.0f }, { "a4", 69.0f } });
    expectMapping(range, { { 60.0f, 60.0f / 127.0f } }, { { 127.0f, 1.0f } });
    EXPECT_TRUE(range.getTextForValue(std::nanf("")).isEmpty());

    const auto& ticks = range.getTicks();
    ASSERT_EQ(ticks.size(), 13u);
    EXPECT_EQ(ticks[1].value, 127.0f);
    EXPECT_EQ(ticks[2].level, 1);
    EXPECT_EQ(ticks[12].value, 120.0f);
}

TEST(StringsRange, ShowsItemsAndFindsThemByText)
{
    const dvfx::ParameterRangeStrings range({ "Classic", "Tape" });
    EXPECT_FLOAT_EQ(range.getMinimum(), 0.0f);
    EXPECT_FLOAT_EQ(range.getMaximum(), 1.0f);
    EXPECT_EQ(range.getNumSteps(), 2);
    EXPECT_TRUE(range.isDiscrete());
    // A value between items shows the nearer one; a value outside the list has no item and shows
    // as a plain number.
    expectTexts(range, { { 0.0f, "Classic" }, { 1.0f, "Tape" }, { 0.4f, "Classic" }, { 5.0f, "5" }, { -1.0f, "-1" } });
    // Item texts are matched without regard to case. A number that is no item is returned as it
    // is, so "7" is not held to the last index.
    expectReads(range, { { "Tape", 1.0f }, { "tape", 1.0f }, { "", 0.0f }, { "7", 7.0f }, { "ass", 0.0f }, { "Classic", 0.0f } });

    const dvfx::ParameterRangeStrings five({ "a", "b", "c", "d", "e" });
    EXPECT_EQ(five.getNumSteps(), 5);
    // Five items have four gaps: index 2 is 2 / 4 = 0.5, and 0.7 * 4 = 2.8 snaps to index 3.
    expectMapping(five, { { 2.0f, 0.5f }, { 4.0f, 1.0f } }, { { 3.0f, 0.7f } });
}

TEST(OnOffRange, MapsAnyNonZeroToOnAndReadsWords)
{
    const dvfx::ParameterRangeOnOff range;
    EXPECT_EQ(range.getNumSteps(), 2);
    EXPECT_TRUE(range.isDiscrete());
    // NaN compares unequal to 0, so a bare test for "not zero" would switch it on; it has to count
    // as off in both directions.
    expectMapping(range, { { -1.0f, 1.0f }, { 0.0f, 0.0f }, { 0.3f, 1.0f }, { std::nanf(""), 0.0f } },
                  { { 1.0f, 0.7f }, { 0.0f, 0.0f }, { 0.0f, std::nanf("") } });
    expectTexts(range, { { 1.0f, "on" }, { 0.0f, "off" }, { -1.0f, "off" } });
    // "ON" is accepted in capitals but "Yes" is not. Numbers are returned without snapping, so
    // "0.5" stays 0.5.
    expectReads(range, { { "on", 1.0f }, { "true", 1.0f }, { "yes", 1.0f }, { "ON", 1.0f }, { "off", 0.0f }, { "false", 0.0f },
                         { "no", 0.0f }, { "none", 0.0f }, { "Yes", 0.0f }, { "0.5", 0.5f }, { "0,5", 0.5f }, { "", 0.0f },
                         { "1e999", 0.0f } });
}

TEST(RangeTicks, MirrorAndFindTheNearest)
{
    ParameterRange range({ -12.0f, 12.0f }, "dB");
    // Mirroring appends the negated values after the given ones and leaves 0 out, so three ticks
    // become five and not six.
    range.setTicks(true, { 0.0f, 6.0f, 12.0f }, {}, {});
    std::vector<float> values;
    for (const auto& t : range.getTicks())
        values.push_back(t.value);
    EXPECT_EQ(values, (std::vector<float> { 0.0f, 6.0f, 12.0f, -6.0f, -12.0f }));

    // The three lists are the levels 0, 1 and 2, so the value 4 appears here once at level 1 and
    // once at level 2.
    range.setTicks(false, { 0.0f, 10.0f }, { 4.0f }, { 4.0f });
    ASSERT_EQ(range.getTicks().size(), 4u) << "duplicates are kept";
    EXPECT_EQ(range.findNearestTick(5.0f).value, 4.0f);
    EXPECT_EQ(range.findNearestTick(5.0f).level, 1) << "the earlier of two equal ticks";
    range.setTicks(false, { 0.0f, 10.0f }, {}, {});
    // 5 is equally far from 0 and 10; the tick that comes first in the list wins.
    EXPECT_EQ(range.findNearestTick(5.0f).value, 0.0f);
    EXPECT_EQ(range.findNearestTick(9.0f).value, 10.0f);

    range.setTicks(false, {}, {}, {});
    // With no ticks the answer is the value asked for, at level 2, so callers get a usable tick
    // even from an empty list.
    const auto none = range.findNearestTick(3.0f);
    EXPECT_EQ(none.value, 3.0f);
    EXPECT_EQ(none.level, 2);
    range.setTicks(false, { 0.0f }, {}, {});
    EXPECT_EQ(range.findNearestTick(2.0e10f).value, 2.0e10f) << "ticks 1e10 away or more never qualify";
}

TEST(RangeCopies, KeepEveryRuleAndOwnCopiesWorkInsideFunctions)
{
    dvfx::ParameterRangePower knee({ 0.001f, 100.0f }, "dB", 2.0f);
    knee.addValueLabel(0.001f, "0");

    // A range whose text is that of a capped copy of another.
    dvfx::ParameterRangePower capped = knee;
    // The function holds its own copy of the range, which still has the normal text rule. Calling
    // the capped range's own getTextForValue here would call this function again without end.
    capped.valueToText = [copy = knee](float v) { return copy.getTextForValue(std::min(v, 48.0f)); };
    expectTexts(capped, { { 0.001f, "0" }, { 48.0f, "48" }, { 60.0f, "48" }, { 100.0f, "48" }, { 12.0f, "12" } });
    // The original keeps its own rule: the copies share no state.
    expectTexts(knee, { { 100.0f, "100" } });
    // The tolerance of 0 demands identical results, because a new text rule must not touch the
    // mapping.
    EXPECT_NEAR(capped.convertTo0to1(25.0f), knee.convertTo0to1(25.0f), 0.0f);
}

} // namespace
