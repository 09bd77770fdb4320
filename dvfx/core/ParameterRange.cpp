/*
 * Converts parameter values between plain numbers, normalised positions and text, with a linear
 * base rule that the subclasses replace by power, logarithmic, stepped, list and switch rules.
 * Text output generally tries a value label before formatting a number, and text input tries a
 * label, item or note name before or after a number, depending on the class. Results read from
 * text are mostly not clamped to the limits. The conversions share the stored limits, and the
 * logarithmic class also caches values derived from them, which setRange refreshes through
 * limitsChanged before it tells the listeners.
 */
#include "dvfx/core/ParameterRange.h"

#include "dvfx/core/NumberFormat.h"

#include <cmath>

namespace dvfx
{

namespace
{

// Integer text of a value rounded to the nearest integer, halves to the even neighbour.
juce::String roundedIntegerText(double value)
{
    const double rounded = std::nearbyint(value);
    // Casting NaN, infinity or a value outside the 64-bit range to an integer is undefined. The
    // bound 9.0e18 stays just below 2^63, about 9.22e18; whatever fails the test is left to
    // formatNumber.
    if (std::isfinite(rounded) && std::abs(rounded) < 9.0e18)
        return juce::String(static_cast<juce::int64>(rounded));
    return formatNumber(rounded, 1, true, false);
}

// The leading number of a text; texts that read as NaN or infinity ("nan", "inf", "1e999")
// count as unreadable and give 0, so that typed text never puts a non-finite value anywhere.
double readLeadingNumber(const juce::String& text)
{
    const double value = text.getDoubleValue();
    return std::isfinite(value) ? value : 0.0;
}

} // namespace

//==============================================================================
ParameterRange::ParameterRange() = default;

// Stores the limits directly, because a virtual limitsChanged call made here would not reach a
// subclass. A subclass that derives values from the limits has to compute them in its own
// constructor. The default value stays 0 even if the limits exclude it.
ParameterRange::ParameterRange(juce::Range<float> limits, juce::String unitText)
{
    minimum = limits.getStart();
    maximum = limits.getEnd();
    unit = std::move(unitText);
}

ParameterRange::~ParameterRange() = default;

float ParameterRange::convertTo0to1(float value) const
{
    // Needs limits that differ, since their distance is the divisor. Nothing is clamped: with
    // limits 0..10, 2.5 gives 0.25 and 12 gives 1.2.
    return (value - minimum) / (maximum - minimum);
}

float ParameterRange::convertFrom0to1(float normalised) const
{
    return minimum + normalised * (maximum - minimum);
}

const ParameterRange::ValueLabel* ParameterRange::findLabelForValue(float value) const
{
    if (valueLabels.empty())
        return nullptr;
    // The virtual conversion makes the tolerance follow the subclass's curve. On a linear range of
    // -60..0, 0.001 of the position is 0.06 units. If several labels are close enough, the one
    // added first wins.
    const float position = convertTo0to1(value);
    for (const auto& label : valueLabels)
        if (std::abs(label.normalised - position) < 0.001f)
            return &label;
    return nullptr;
}

const ParameterRange::ValueLabel* ParameterRange::findLabelForText(const juce::String& text) const
{
    for (const auto& label : valueLabels)
        if (label.text == text)
            return &label;
    return nullptr;
}

juce::String ParameterRange::formatValue(float value) const
{
    return formatNumber(value, significantDigits, false, true);
}

juce::String ParameterRange::getTextForValue(float value, int) const
{
    // A custom function takes precedence over labels, and labels over plain number formatting.
    // Subclasses that override this method bypass valueToText unless they call the base.
    if (valueToText)
        return valueToText(value);
    if (const auto* label = findLabelForValue(value))
        return label->text;
    return formatValue(value);
}

float ParameterRange::getValueForText(const juce::String& text) const
{
    const juce::String t = normaliseDecimalSeparator(text);
    // The custom reader receives the text with its decimal comma already replaced, and its result
    // is returned unchecked.
    if (textToValue)
        return textToValue(t);
    if (const auto* label = findLabelForText(t))
        return label->value;
    return static_cast<float>(readLeadingNumber(t));
}

int ParameterRange::getNumSteps() const
{
    return 0;
}

juce::String ParameterRange::getUnit(float) const
{
    return unit;
}

bool ParameterRange::isUnitValueDependent() const
{
    return false;
}

void ParameterRange::setRange(juce::Range<float> limits)
{
    // Setting the same limits again does nothing, so listeners are not told.
    if (limits.getStart() == minimum && limits.getEnd() == maximum)
        return;
    minimum = limits.getStart();
    maximum = limits.getEnd();
    // Derived values must be current before the listeners run, as a listener may convert values
    // straight away. A listener must not remove itself inside rangeChanged, because that would
    // invalidate the iterator of this loop.
    limitsChanged();
    for (auto* listener : rangeListeners)
        listener->rangeChanged();
}

bool ParameterRange::isDiscrete() const
{
    return false;
}

juce::String ParameterRange::getDisplayText(float value) const
{
    if (displayText)
        return displayText(value);
    return getTextForValue(value);
}

void ParameterRange::setTicks(bool mirrorNegatives, const std::vector<float>& major, const std::vector<float>& minor,
                              const std::vector<float>& sub)
{
    ticks.clear();
    ticks.reserve((major.size() + minor.size() + sub.size()) * (mirrorNegatives ? 2 : 1));
    for (float v : major)
        ticks.push_back({ v, 0 });
    for (float v : minor)
        ticks.push_back({ v, 1 });
    for (float v : sub)
        ticks.push_back({ v, 2 });

    if (mirrorNegatives)
    {
        // The count is fixed before appending; otherwise the loop would also mirror the copies it
        // adds. Majors {0, 6} and minors {3} become 0, 6, 3, -6, -3, with zero kept single.
        const size_t count = ticks.size();
        for (size_t i = 0; i < count; ++i)
            if (ticks[i].value != 0.0f)
                ticks.push_back({ -ticks[i].value, ticks[i].level });
    }
}

void ParameterRange::addValueLabel(float value, const juce::String& text)
{
    for (auto& label : valueLabels)
    {
        // Labels are matched by exact float equality, so a value has one label at most. The
        // position is computed with the current limits and setRange does not update it, so labels
        // belong after the final limits.
        if (label.value == value)
        {
            label.text = text;
            label.normalised = convertTo0to1(value);
            return;
        }
    }
    valueLabels.push_back({ value, convertTo0to1(value), text });
}

ParameterRange::Tick ParameterRange::findNearestTick(float value) const
{
    const Tick* best = nullptr;
    // Ticks at a distance of 1.0e10 or more are not considered. A NaN value fails the comparisons
    // below and ends in the fallback.
    float bestDistance = 1.0e10f;
    for (const auto& tick : ticks)
    {
        const float distance = std::abs(tick.value - value);
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = &tick;
        }
    }
    return best != nullptr ? *best : Tick { value, 2 };
}

//==============================================================================
ParameterRangePower::ParameterRangePower(juce::Range<float> limits, juce::String unitText, float exp)
    : ParameterRange(limits, std::move(unitText)), exponent(exp)
{
}

float ParameterRangePower::convertTo0to1(float value) const
{
    float t = (value - minimum) / std::abs(maximum - minimum);
    // NaN arises from a NaN value or from 0/0 when the limits are equal. It is caught before
    // jlimit, which would let it through.
    if (std::isnan(t))
        t = 0.0f;
    t = juce::jlimit(0.0f, 1.0f, t);
    // The clamped base is never negative, which a fractional power could not take. With limits
    // 0..100 and exponent 2, 25 gives 0.25 and then 0.5; the way back squares 0.5 and returns 25.
    return std::pow(t, 1.0f / exponent);
}

float ParameterRangePower::convertFrom0to1(float normalised) const
{
    return minimum + std::pow(normalised, exponent) * (maximum - minimum);
}

//==============================================================================
ParameterRangePowerSym::ParameterRangePowerSym(juce::Range<float> limits, juce::String unitText, float centreValue,
                                               float exp)
    : ParameterRange(limits, std::move(unitText)), centre(centreValue), exponent(exp)
{
}

float ParameterRangePowerSym::convertTo0to1(float value) const
{
    // The centre must lie strictly between the limits. Both quotients are then non-negative on
    // their own side, as below the centre numerator and denominator are both negative or zero.
    // With -24..24, centre 0 and exponent 2, 6 gives 0.75 and -6 gives 0.25.
    if (value >= centre)
        return 0.5f + 0.5f * std::pow((value - centre) / (maximum - centre), 1.0f / exponent);
    return 0.5f - 0.5f * std::pow((value - centre) / (minimum - centre), 1.0f / exponent);
}

float ParameterRangePowerSym::convertFrom0to1(float normalised) const
{
    // Stretches the position to -1..1 so that its sign picks the side; the lower branch negates it
    // to keep the power's base positive. In the -24..24 example, 0.25 becomes -0.5, then 0.25 of
    // the way to -24, which is -6.
    const float u = 2.0f * normalised - 1.0f;
    if (u >= 0.0f)
        return centre + std::pow(u, exponent) * (maximum - centre);
    return centre + std::pow(-u, exponent) * (minimum - centre);
}

//==============================================================================
ParameterRangeLog::ParameterRangeLog(juce::Range<float> limits, juce::String unitText)
    : ParameterRange(limits, std::move(unitText))
{
    // The base constructor does not call limitsChanged, so the cached logarithms are filled here.
    limitsChanged();
}

void ParameterRangeLog::limitsChanged()
{
    log2Minimum = std::log2(minimum);
    log2Ratio = std::log2(maximum / minimum);
    inverseLog2Ratio = 1.0f / log2Ratio;
}

float ParameterRangeLog::convertTo0to1(float value) const
{
    // Keeps the logarithm finite for zero and negative values. NaN fails the comparison and takes
    // the same floor.
    const float y = value > 0.000001f ? value : 0.000001f;
    return (std::log2(y) - log2Minimum) * inverseLog2Ratio;
}

float ParameterRangeLog::convertFrom0to1(float normalised) const
{
    // Equal steps in position multiply the value by equal factors: on 10..30000, position 0.5
    // gives the geometric mean, about 547.7.
    return std::exp2(normalised * log2Ratio + log2Minimum);
}

//==============================================================================
ParameterRangeFrequency::ParameterRangeFrequency()
    : ParameterRangeLog({ 10.0f, 30000.0f }, "Hz")
{
    defaultValue = 1000.0f;
    // 50 and 500 are both minor and sub ticks. Minors come earlier in the list, so findNearestTick
    // reports level 1 for them.
    setTicks(false, { 100.0f, 1000.0f, 10000.0f }, { 50.0f, 500.0f, 5000.0f },
             { 20.0f, 25.0f, 31.5f, 40.0f, 50.0f, 63.0f, 80.0f, 125.0f, 160.0f, 200.0f, 250.0f, 315.0f, 400.0f, 500.0f,
               630.0f, 800.0f, 1250.0f, 1600.0f, 2000.0f, 2500.0f, 3150.0f, 4000.0f, 6300.0f, 8000.0f, 12500.0f,
               16000.0f, 20000.0f });
}

juce::String ParameterRangeFrequency::getTextForValue(float value, int) const
{
    if (const auto* label = findLabelForValue(value))
        return label->text;
    // The threshold must equal the one in getUnit, or the number and its unit would disagree: 1500
    // gives "1.5" here and "kHz" there.
    return formatNumber(value >= 999.9f ? value * 0.001 : value, significantDigits, false, true);
}

juce::String ParameterRangeFrequency::getUnit(float value) const
{
    return value >= 999.9f ? "kHz" : "Hz";
}

float ParameterRangeFrequency::getValueForText(const juce::String& text) const
{
    const juce::String t = normaliseDecimalSeparator(text);
    if (const auto* label = findLabelForText(t))
        return label->value;

    const double number = readLeadingNumber(t);
    // Zero stands for "no number found", so a typed "0" also goes on to the note name and ends as
    // 0. A "k" anywhere in the text scales the number: "1.5k" gives 1500.
    if (number != 0.0)
        return static_cast<float>(t.containsIgnoreCase("k") ? number * 1000.0 : number);

    // Not a number: a note name with an optional offset in cents.
    double cents = 0.0;
    juce::String noteText = t;
    if (t.containsChar('+'))
    {
        // The cents start at the last sign, which is kept, and the note ends at the first. Testing
        // "+" before "-" lets a negative octave carry an offset: "c-1+20" splits into "c-1" and
        // 20.
        cents = readLeadingNumber(t.substring(t.lastIndexOfChar('+')));
        noteText = t.substring(0, t.indexOfChar('+'));
    }
    else if (t.containsChar('-'))
    {
        cents = readLeadingNumber(t.substring(t.lastIndexOfChar('-')));
        noteText = t.substring(0, t.indexOfChar('-'));
    }

    const int note = parseNoteName(noteText);
    if (note < 0)
        return 0.0f;
    // For "a4+50" this is 0.5 + 0 semitones, so a reference of 440 Hz gives about 452.9 Hz. The
    // result depends on the tuning at the time of reading.
    const float semitones = static_cast<float>(cents) * 0.01f + static_cast<float>(note - 69);
    return static_cast<float>(referencePitch.load(std::memory_order_relaxed)) * std::exp2(semitones * (1.0f / 12.0f));
}

//==============================================================================
ParameterRangeInt::ParameterRangeInt(int minimumValue, int maximumValue, juce::String unitText)
    : ParameterRange({ static_cast<float>(minimumValue), static_cast<float>(maximumValue) }, std::move(unitText))
{
}

float ParameterRangeInt::convertTo0to1(float value) const
{
    return (std::floor(value + 0.5f) - minimum) / std::abs(maximum - minimum);
}

float ParameterRangeInt::convertFrom0to1(float normalised) const
{
    // Rounds to the nearest whole number by adding a half before the floor: on 0..4, 0.6 gives 2.4
    // and then 2.
    return std::floor(minimum + normalised * std::abs(maximum - minimum) + 0.5f);
}

juce::String ParameterRangeInt::getTextForValue(float value, int) const
{
    if (const auto* label = findLabelForValue(value))
        return label->text;
    return roundedIntegerText(value);
}

float ParameterRangeInt::getValueForText(const juce::String& text) const
{
    if (const auto* label = findLabelForText(text))
        return label->value;
    // The decimal comma needs no replacement here, because reading stops at the first non-digit:
    // "3,7" gives 3.
    return static_cast<float>(readLeadingInteger(text));
}

int ParameterRangeInt::getNumSteps() const
{
    // One is added because both limits count, and the extra half protects the truncation from
    // rounding errors: 0..127 gives 128.5 and then 128. Spans too large for an int give the
    // largest int.
    const float steps = std::abs(maximum - minimum) + 1.5f;
    return std::isfinite(steps) && steps < 2.0e9f ? static_cast<int>(steps) : 0x7fffffff;
}

//==============================================================================
float ParameterRangeEvenInt::convertFrom0to1(float normalised) const
{
    const float value = ParameterRangeInt::convertFrom0to1(normalised);
    // Odd numbers move up to the next even one, 3 to 4 and -3 to -2, as fmod keeps the sign but
    // stays non-zero. The upper limit therefore has to be even for results to stay within it.
    return std::fmod(value, 2.0f) != 0.0f ? value + 1.0f : value;
}

juce::String ParameterRangeEvenInt::getTextForValue(float value, int) const
{
    if (const auto* label = findLabelForValue(value))
        return label->text;
    const double half = std::trunc(static_cast<double>(value) * 0.5 + 0.5001);
    return roundedIntegerText(half * 2.0);
}

float ParameterRangeEvenInt::getValueForText(const juce::String& text) const
{
    if (const auto* label = findLabelForText(text))
        return label->value;
    // Halves round away from zero before the doubling, so "5" gives 2.5, then 3, then 6.
    return static_cast<float>(std::round(static_cast<double>(readLeadingInteger(text)) * 0.5) * 2.0);
}

//==============================================================================
juce::String ParameterRangeMidiNote::getTextForValue(float value, int) const
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    const float rounded = std::trunc(value + 0.5f);
    // Written as a negated range test so that NaN also returns an empty text and never reaches the
    // cast or the name table.
    if (! (rounded >= 0.0f && rounded <= 127.0f))
        return {};
    const int note = static_cast<int>(rounded);
    // Octaves start at -1, so 60 gives "C4" and 0 gives "C-1".
    return juce::String(names[note % 12]) + juce::String(note / 12 - 1);
}

float ParameterRangeMidiNote::getValueForText(const juce::String& text) const
{
    const int note = parseNoteName(text);
    if (note != -1)
        return static_cast<float>(note);
    // A plain number is clamped to the MIDI range, not to this object's limits: "200" gives 127.
    return static_cast<float>(juce::jlimit(0LL, 127LL, readLeadingInteger(text)));
}

//==============================================================================
ParameterRangeStrings::ParameterRangeStrings(std::vector<juce::String> choices)
    : ParameterRangeInt(0, 1), items(std::move(choices))
{
    // The base is initialised before the items, so it starts with temporary limits. The size is
    // converted to int before 1 is subtracted, which makes an empty list give -1 and then 0
    // instead of wrapping around.
    setRange({ 0.0f, static_cast<float>(juce::jmax<int>(0, static_cast<int>(items.size()) - 1)) });
}

juce::String ParameterRangeStrings::getTextForValue(float value, int) const
{
    const double index = std::nearbyint(static_cast<double>(value) - minimum);
    // The index is checked before the cast; one outside the list, or NaN, is shown as a number
    // instead.
    if (index >= 0.0 && index < static_cast<double>(items.size()))
        return items[static_cast<size_t>(index)];
    return roundedIntegerText(index);
}

float ParameterRangeStrings::getValueForText(const juce::String& text) const
{
    // Exact matches are sought through the whole list first. With the items "Low Cut" and "Low",
    // the text "Low" then gives 1, where the partial search alone would stop at 0.
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i] == text)
            return static_cast<float>(i);
    // Empty text selects the first item; with an empty list it falls through to the integer
    // reading, which gives 0.
    for (size_t i = 0; i < items.size(); ++i)
        if (text.isEmpty() || items[i].containsIgnoreCase(text))
            return static_cast<float>(i);
    return static_cast<float>(readLeadingInteger(text));
}

//==============================================================================
ParameterRangeOnOff::ParameterRangeOnOff() = default;

float ParameterRangeOnOff::convertTo0to1(float value) const
{
    // Negative values count as on, and NaN as off. convertFrom0to1 uses the same rule, so a
    // position of 0.3 already switches on.
    return std::isnan(value) || value == 0.0f ? 0.0f : 1.0f;
}

float ParameterRangeOnOff::convertFrom0to1(float normalised) const
{
    return convertTo0to1(normalised);
}

juce::String ParameterRangeOnOff::getTextForValue(float value, int) const
{
    return value > 0.0f ? "on" : "off";
}

float ParameterRangeOnOff::getValueForText(const juce::String& text) const
{
    const juce::String t = normaliseDecimalSeparator(text);
    float result = 0.0f;
    if (t.containsIgnoreCase("on") || t.containsIgnoreCase("tr") || t.startsWithChar('y'))
        result = 1.0f;
    else
        result = static_cast<float>(readLeadingNumber(t));

    // Tested last so that the words for off win: "none" contains "on" but starts with "n", and
    // ends as 0. A typed number is otherwise returned as read, so "0.5" stays 0.5.
    if (t.containsIgnoreCase("of") || t.containsIgnoreCase("fa") || t.startsWithChar('n'))
        result = 0.0f;
    return result;
}

//==============================================================================
namespace pr
{
// The function builds the object while it can still be changed, since setTicks cannot be called on
// a const one. It is initialised at run time, so static initialisers in other source files must
// not rely on it.
const ParameterRangeMidiNote midiNote = [] {
    ParameterRangeMidiNote range(0, 127);
    // 0 is listed as major and minor; the major comes first and is the one findNearestTick
    // returns.
    range.setTicks(false, { 0.0f, 127.0f }, { 0.0f, 12.0f, 24.0f, 36.0f, 48.0f, 60.0f, 72.0f, 84.0f, 96.0f, 108.0f, 120.0f }, {});
    return range;
}();
} // namespace pr

} // namespace dvfx
