/*
 * Builds the value ranges for the plug-in's parameters and displays, one function per kind of
 * value, each returning a finished range by value. The small helpers at the top pick the scale
 * (linear, power, logarithmic or a list of choices) and attach the tick marks; a builder then adds
 * labels, a default or text functions to its local copy before handing it out. Nothing is cached
 * or shared between calls, so builders can run in any order, and a caller that changes its range
 * affects no other. One builder, for the filter types, takes its texts from the filter factory
 * instead of spelling them out here.
 */
#include "product/definitions/Ranges.h"

#include "dvfx/core/NumberFormat.h"
#include "dvfx/dsp/FilterFactory.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

// Each builder constructs one range in a fixed order: class and limits, class parameters, ticks,
// value labels (once the limits are final, since a label stores its normalised position), default
// value and digits, text functions. No builder reads another range.

namespace dvfx::pr::build
{
namespace
{
using Values = std::vector<float>;

// Builders run from the static initialisation of any source file, possibly before this file's own
// static objects exist, so the shared tick lists are functions, not objects.
Values none() { return {}; }

// One octave in dB (20 * log10(2)), and its multiples, each rounded once to single precision.
float octaveDb(double multiple)
{
    // The product stays in double until the final cast: octaveDb(2) is 2 * 20 * 0.30103 = 12.0412,
    // and octaveDb(8) is 48.1648. Adding up a rounded 6.02 instead would drift away from these
    // values.
    return static_cast<float>(multiple * 20.0 * std::log10(2.0));
}

// Takes the list by value and moves it on, so filterType() can hand over a vector built at run
// time as easily as the other builders pass a braced list.
ParameterRangeStrings choices(std::vector<juce::String> items)
{
    return ParameterRangeStrings(std::move(items));
}

// Range is deduced, so the caller gets back the same concrete class it passed in and can go on
// calling that class's own setters. The range is taken by value and returned, which lets a builder
// do the whole job in one return expression.
template <typename Range>
Range withTicks(Range range, bool mirrored, const Values& major, const Values& minor, const Values& sub)
{
    // The lists arrive in whatever order the builder wrote them: envAmp() passes 1, 2, 4, 0, -1,
    // -4. Nothing behind this call may rely on them being sorted.
    range.setTicks(mirrored, major, minor, sub);
    return range;
}

ParameterRange linear(float minimum, float maximum, const juce::String& unit)
{
    return ParameterRange({ minimum, maximum }, unit);
}

// Unlike logarithmic(), this scale can be given a minimum of 0, as the attack, release and floor
// ranges do.
ParameterRangePower power(float minimum, float maximum, const juce::String& unit, float exponent)
{
    return ParameterRangePower({ minimum, maximum }, unit, exponent);
}

// Both limits must be above zero, because zero has no logarithm. The smallest minimum passed here
// is 0.001, by scopeDuration().
ParameterRangeLog logarithmic(float minimum, float maximum, const juce::String& unit)
{
    return ParameterRangeLog({ minimum, maximum }, unit);
}

// The knee lists serve both knee() and kneeClip(), so an edit here moves the marks of both.
Values kneeMajor() { return { 0.001f, 6.0f, 12.0f, 24.0f, 60.0f, 100.0f }; }
Values kneeMinor() { return { 3.0f, 18.0f, 36.0f, 48.0f }; }
Values kneeSub() { return { 9.0f, 30.0f }; }

// The percent lists hold no negative values because bipolarPercent() passes them with the mirrored
// flag, while percent() uses them as they stand.
Values percentMajor() { return { 0.0f, 50.0f, 100.0f }; }
Values percentMinor() { return { 25.0f, 75.0f }; }
Values percentSub() { return { 12.5f, 37.5f, 62.5f, 87.5f }; }

// The text "in + out -" of the combined filter position, with a thin space (U+2009) on each side
// of "+ out" and a minus sign (U+2212).
juce::String inPlusOutMinus()
{
    // The bytes go through fromUTF8 because a juce::String built from a plain char literal expects
    // ASCII. A hex escape takes in every hex digit that follows it, so a letter from a to f placed
    // directly after one would become part of the escape.
    return juce::String::fromUTF8("in\xe2\x80\x89+ out\xe2\x80\x89\xe2\x88\x92");
}
} // namespace

// ---- Shared set ----------------------------------------------------------------------------------

ParameterRangePowerSym gain()
{
    ParameterRangePowerSym r({ -60.0f, 20.0f }, "dB", 0.0f, 2.0f);
    r.setTicks(false, { -60.0f, -30.0f, -6.0f, 0.0f, 6.0f, 20.0f }, { -12.0f, 3.0f, 12.0f },
               { 15.0f, 9.0f, -3.0f, -9.0f, -15.0f, -18.0f, -21.0f, -24.0f, -27.0f, -36.0f, -42.0f,
                 -48.0f, -54.0f });
    r.setDefaultValue(0.0f);
    return r;
}

ParameterRangePower dcKillFreq()
{
    auto r = withTicks(power(0.4f, 25.0f, "Hz", 2.0f), false, { 0.4f, 1.0f, 5.0f, 10.0f, 25.0f },
                       { 2.0f, 20.0f }, none());
    // The label sits exactly on the minimum, so the lowest setting reads "off" although the stored
    // value is still 0.4 Hz. If the minimum changes, this number must change with it.
    r.addValueLabel(0.4f, "off");
    r.setDefaultValue(1.0f);
    return r;
}

ParameterRangeStrings phase() { return choices({ "norm", "inv" }); }
ParameterRangeStrings quality() { return choices({ "higher", "high", "naive", "max" }); }
// These texts are spelt like the engine node names in FENWARP_IDS_TREE.
ParameterRangeStrings shaperType() { return choices({ "harmonic", "tube", "saturation", "steps", "wavefold" }); }
// The indices do not line up with saturationType(): "tape" is 2 here and 0 there, "classic" is 1
// in both, and "dist" is 3 here and 2 there. Convert between the two lists by text, not by a fixed
// offset.
ParameterRangeStrings clipType() { return choices({ "off", "classic", "tape", "dist", "hyper", "clip" }); }

// ---- Shaper engines ------------------------------------------------------------------------------

ParameterRangeStrings saturationType() { return choices({ "tape", "classic", "dist", "hyper", "clip" }); }

ParameterRangePower knee()
{
    auto r = withTicks(power(0.001f, 100.0f, "dB", 2.0f), false, kneeMajor(), kneeMinor(), kneeSub());
    // Both labels repeat the limits literally. The lower one makes 0.001 read "0", so the display
    // reaches zero while the value itself stays positive.
    r.addValueLabel(100.0f, juce::String::fromUTF8("\xe2\x88\x9e")); // infinity sign
    r.addValueLabel(0.001f, "0");
    r.setDefaultValue(3.0f);
    return r;
}

ParameterRangePower kneeClip()
{
    auto r = withTicks(power(0.001f, 100.0f, "dB", 2.0f), false, kneeMajor(), kneeMinor(), kneeSub());
    // Must come before the copy captured below, so that the copy carries this label too. The copy
    // is also taken before valueToText is assigned, so asking it for a text does not lead back
    // into the same lambda. A value of 100 reads as 48 does, where knee() shows infinity.
    r.addValueLabel(0.001f, "0");

    // The texts come from a copy of the range as it stands here, with every value capped at 48 dB:
    // the copy is owned by the function, so this range depends on no other object's lifetime.
    r.valueToText = [capped = ParameterRangePower(r)](float value)
    { return capped.getTextForValue(std::min(value, 48.0f), 0); };

    r.setDefaultValue(3.0f);
    return r;
}

ParameterRangePower saturationFloor()
{
    // The tick at 100 lies above the maximum; kept as the scale marks are defined.
    auto r = withTicks(power(0.0f, 60.0f, "dB", 2.0f), false,
                       { 0.0f, 6.0f, 12.0f, 24.0f, 60.0f, 100.0f }, { 18.0f, 30.0f }, none());
    r.setDefaultValue(0.0f);
    return r;
}

ParameterRangePowerSym saturationDrive()
{
    ParameterRangePowerSym r({ -20.0f, 60.0f }, "dB", 0.0f, 2.0f);
    r.setTicks(false, { -20.0f, 60.0f, 0.0f, 24.0f },
               { -12.0f, -6.0f, -3.0f, 6.0f, 12.0f, 36.0f, 48.0f },
               { -18.0f, -9.0f, 3.0f, 9.0f, 18.0f, 30.0f, 42.0f, 54.0f });
    r.setDefaultValue(0.0f);
    return r;
}

ParameterRange levelDb()
{
    auto r = withTicks(linear(-80.0f, 20.0f, "dB"), false, { -80.0f, 0.0f, 20.0f },
                       { 6.0f, 12.0f, -12.0f, -24.0f, -36.0f, -60.0f }, { -6.0f, -18.0f });
    // Only the text changes at the bottom of the scale: the parameter still holds -80 dB there,
    // and code reading it gets that number.
    r.addValueLabel(-80.0f, "off");
    r.setDefaultValue(0.0f);
    r.setSignificantDigits(2);
    return r;
}

ParameterRangePower stepsN()
{
    return withTicks(power(0.0f, 24.0f, {}, 2.0f), false, { 0.0f, 1.0f, 2.0f, 8.0f, 16.0f, 24.0f },
                     { 3.0f, 4.0f, 6.0f, 12.0f }, { 5.0f, 6.0f, 7.0f });
}

ParameterRange stepsSlope()
{
    return withTicks(linear(-1.0f, 4.0f, {}), true, { -1.0f, 0.0f, 1.0f, 2.0f, 4.0f },
                     { -0.5f, 0.5f, 3.0f }, none());
}

ParameterRange stepsSkew()
{
    return withTicks(linear(0.001f, 0.999f, {}), false, { 0.001f, 0.999f, 0.25f, 0.5f, 0.75f },
                     { 0.1f, 0.9f }, none());
}

ParameterRangeStrings wavefoldSymmetry() { return choices({ "symm", "asym" }); }

ParameterRange wavefoldX()
{
    return withTicks(linear(-1.0f, 1.0f, {}), true, { 0.0f, 0.5f, 1.0f }, { 0.25f, 0.75f }, none());
}

ParameterRange wavefoldXSymm()
{
    // Covers 0 to 1 where wavefoldX() covers -1 to 1. There is no negative half to mark, so the
    // mirrored flag is false.
    return withTicks(linear(0.0f, 1.0f, {}), false, { 0.0f, 0.25f, 0.5f, 1.0f }, { 0.125f, 0.75f }, none());
}

ParameterRange wavefoldY()
{
    return withTicks(linear(-2.0f, 2.0f, {}), true, { 0.0f, 0.5f, 1.0f }, { 0.25f, 0.75f }, none());
}

// ---- Envelope followers --------------------------------------------------------------------------

ParameterRangeStrings dynamicsMode() { return choices({ "peak", "rms", "trans", "thru" }); }

ParameterRangePower envWindowTime()
{
    return withTicks(power(0.5f, 500.0f, "ms", 3.0f), false, { 0.5f, 1.0f, 10.0f, 50.0f, 500.0f },
                     { 5.0f, 20.0f, 100.0f, 250.0f }, none());
}

ParameterRangePower envAttack()
{
    return withTicks(power(0.0f, 500.0f, "ms", 3.0f), false, { 0.0f, 10.0f, 100.0f, 500.0f },
                     { 1.0f, 5.0f, 20.0f, 50.0f, 200.0f }, none());
}

ParameterRangePower envRelease()
{
    return withTicks(power(0.0f, 5000.0f, "ms", 3.0f), false, { 0.0f, 100.0f, 1000.0f, 5000.0f },
                     { 10.0f, 50.0f, 200.0f, 500.0f, 2000.0f }, none());
}

ParameterRange envThreshold()
{
    return withTicks(linear(-60.0f, 10.0f, "dB"), false, { -60.0f, 0.0f, 10.0f },
                     { -50.0f, -40.0f, -30.0f, -20.0f, -10.0f }, none());
}

ParameterRangePower envSoftKnee()
{
    return withTicks(power(0.0f, 60.0f, "dB", 1.5f), false, { 0.0f, 10.0f, 20.0f, 60.0f },
                     { 3.0f, 6.0f, 30.0f, 40.0f, 50.0f }, none());
}

ParameterRangePower envRange()
{
    auto r = withTicks(power(0.0f, 60.0f, "dB", 2.0f), false, { 0.0f, 10.0f, 20.0f, 60.0f },
                       { 3.0f, 6.0f, 30.0f, 40.0f, 50.0f }, none());
    // The top of the range reads as infinity but the value remains 60 dB. envSoftKnee() has the
    // same limits and no such label.
    r.addValueLabel(60.0f, juce::String::fromUTF8("\xe2\x88\x9e")); // infinity sign
    return r;
}

ParameterRange envLookahead()
{
    auto r = withTicks(linear(0.0f, 50.0f, "ms"), false, { 0.0f, 10.0f, 50.0f },
                       { 1.0f, 5.0f, 20.0f, 30.0f, 40.0f }, none());
    r.addValueLabel(0.0f, "off");
    return r;
}

ParameterRange envAmp()
{
    // The two sides carry different marks (1.5 has no partner at -1.5), so the negative ticks are
    // listed explicitly and mirroring stays off.
    return withTicks(linear(-4.0f, 4.0f, "x"), false, { 1.0f, 2.0f, 4.0f, 0.0f, -1.0f, -4.0f },
                     { 1.5f, 3.0f, 0.5f, -2.0f }, none());
}

// ---- Filter bands --------------------------------------------------------------------------------

ParameterRangeStrings filterPosition()
{
    // The order is fixed by filterPositionColour(), which switches on the index: "shaper in" is 1,
    // "output" is 4, the combined position is 6 and "dynamics b in" is 7. Inserting or moving an
    // entry without changing that switch gives bands the wrong colours.
    return choices({ "input", "shaper in", "shaper out", "direct", "output", "dynamics a in",
                     inPlusOutMinus(), "dynamics b in" });
}

// The filter factory's type names in registration order, lower case. A factory built during module
// load only constructs its prototypes (no design runs), so this needs nothing else initialised.
ParameterRangeStrings filterType()
{
    // An item's index equals its place in the factory's list, so a type registered in the middle
    // shifts the index of each type after it.
    std::vector<juce::String> items;
    for (const auto& text : filterTypeChoiceTexts())
        items.push_back(juce::String(text));
    return choices(std::move(items));
}

// A frequency range with its ticks and default, up to 25 kHz.
ParameterRangeFrequency filterFreq()
{
    ParameterRangeFrequency r;
    r.setRange({ 10.0f, 25000.0f });
    return r;
}

ParameterRange filterGain()
{
    // The lists name only 0 and above while the limits run from -40 to 40, so the marks of the
    // negative half depend on the mirrored flag.
    return withTicks(linear(-40.0f, 40.0f, "dB"), true, { 0.0f, 12.0f, 24.0f, 36.0f },
                     { 6.0f, 18.0f, 30.0f }, { 3.0f, 9.0f, 15.0f });
}

ParameterRangePower filterBandwidth()
{
    auto r = withTicks(power(0.01f, 8.0f, "oct", 2.0f), false, { 0.01f, 1.0f, 8.0f },
                       { 0.1f, 0.25f, 0.5f, 2.0f, 4.0f }, { 0.02f, 0.05f, 0.2f, 0.5f });
    r.setDefaultValue(1.0f);
    return r;
}

// Slopes in dB per octave, from -1 to 8 octave-dB steps.
ParameterRange filterSlope()
{
    // The limits and the outermost ticks come from the same octaveDb() calls, so they are equal to
    // the last bit. A typed 48.16 could fall beside the limit.
    return withTicks(linear(octaveDb(-1), octaveDb(8), "dB"), false,
                     { octaveDb(-1), 0.0f, octaveDb(2), octaveDb(4), octaveDb(8) }, { octaveDb(6) },
                     { octaveDb(-0.5), octaveDb(0.5), octaveDb(1), octaveDb(3), octaveDb(5), octaveDb(7) });
}

ParameterRangeInt filterPoles()
{
    auto r = withTicks(ParameterRangeInt(1, 16, {}), false, { 2.0f, 4.0f, 8.0f, 16.0f },
                       { 6.0f, 10.0f, 12.0f, 14.0f }, none());
    r.setDefaultValue(2.0f);
    return r;
}

ParameterRangeEvenInt filterPolesEven()
{
    auto r = withTicks(ParameterRangeEvenInt(1, 16, {}), false, { 2.0f, 16.0f }, { 4.0f, 8.0f }, none());
    r.setDefaultValue(2.0f);
    return r;
}

ParameterRange toneControl()
{
    auto r = withTicks(linear(0.0f, 10.0f, {}), false, { 0.0f, 5.0f, 10.0f },
                       { 1.0f, 2.0f, 3.0f, 4.0f, 6.0f, 7.0f, 8.0f, 9.0f }, none());
    r.setDefaultValue(5.0f);
    return r;
}

// ---- Modulation, LFOs and settings ---------------------------------------------------------------

ParameterRangeOnOff onOff() { return ParameterRangeOnOff(); }

ParameterRange percent()
{
    auto r = withTicks(linear(0.0f, 100.0f, "%"), false, percentMajor(), percentMinor(), percentSub());

    // Knobs show two digits ('50', '0.5', '0' for 0.004); hosts get the ordinary three-digit text.
    r.displayText = [](float value)
    { return juce::String(formatNumber(value, 2, true, false)); };
    return r;
}

ParameterRange percent200()
{
    auto r = withTicks(linear(0.0f, 200.0f, "%"), false, { 0.0f, 100.0f, 200.0f },
                       { 25.0f, 50.0f, 75.0f, 125.0f, 150.0f, 175.0f }, none());
    r.addValueLabel(0.0f, "off");
    return r;
}

ParameterRange bipolarPercent()
{
    return withTicks(linear(-100.0f, 100.0f, "%"), true, percentMajor(), percentMinor(), percentSub());
}

ParameterRange unitRange()
{
    return withTicks(linear(0.0f, 1.0f, {}), false, { 0.0f, 0.5f, 1.0f }, { 0.25f, 0.75f },
                     { 0.125f, 0.375f, 0.625f, 0.875f });
}

// "off" is the last entry, index 4, whereas clipType() has it at 0; a test for index 0 finds
// "sine" here.
ParameterRangeStrings lfoType() { return choices({ "sine", "tri", "square", "randhold", "off" }); }
ParameterRangeStrings lfoSync() { return choices({ "free", "beat" }); }

ParameterRangeLog lfoFreq()
{
    auto r = withTicks(logarithmic(0.01f, 100.0f, "Hz"), false, { 0.01f, 0.1f, 1.0f, 10.0f, 100.0f },
                       { 0.05f, 0.5f, 5.0f, 50.0f }, none());
    r.setDefaultValue(0.5f);
    return r;
}

ParameterRangeLog lfoRatio()
{
    // The ticks are powers of two from 1/16 to 32, so the limits 0.01 and 100 carry no mark.
    return withTicks(logarithmic(0.01f, 100.0f, ":"), false, { 0.0625f, 0.25f, 1.0f, 4.0f, 32.0f },
                     { 0.125f, 0.5f, 2.0f, 8.0f, 16.0f }, none());
}

ParameterRangeInt midiChannel()
{
    auto r = withTicks(ParameterRangeInt(0, 16, {}), false, { 0.0f, 16.0f }, none(), none());
    // JUCE numbers MIDI channels from 1 to 16, which leaves 0 free to stand for all of them.
    r.addValueLabel(0.0f, "all");
    return r;
}

// ---- Displays ------------------------------------------------------------------------------------

ParameterRangeFrequency frequency() { return {}; }

ParameterRange displayGain() { return linear(-99.0f, 30.0f, "dB"); }

ParameterRangeLog scopeDuration()
{
    return withTicks(logarithmic(0.001f, 5.0f, "sec"), false, { 0.001f, 5.0f, 1.0f },
                     { 0.01f, 0.1f, 0.25f, 0.5f, 2.0f, 3.0f, 4.0f }, none());
}

ParameterRangeLog scopeYScale()
{
    // There is one tick per doubling, from 0.25 through 1 to 16, counting both lists together.
    return withTicks(logarithmic(0.25f, 16.0f, "x"), false, { 0.25f, 16.0f, 1.0f },
                     { 0.5f, 2.0f, 4.0f, 8.0f }, none());
}

} // namespace dvfx::pr::build
