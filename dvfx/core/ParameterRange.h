#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <set>
#include <vector>

namespace dvfx
{

// The value space of one parameter: limits, default, unit, the mapping between plain values and
// the normalised range 0..1, value text in both directions, scale ticks and value labels.
// Built once and then only read, from any thread.
class ParameterRange
{
public:
    struct Tick
    {
        float value = 0.0f;
        int level = 0; // 0 major, 1 minor, 2 sub
    };

    struct ValueLabel
    {
        float value = 0.0f;
        float normalised = 0.0f; // position of value, computed when the label was added
        juce::String text;
    };

    // Told when the limits change.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void rangeChanged() = 0;
    };

    ParameterRange();
    ParameterRange(juce::Range<float> limits, juce::String unit);
    ParameterRange(const ParameterRange&) = default;
    ParameterRange(ParameterRange&&) = default;
    ParameterRange& operator=(const ParameterRange&) = default;
    ParameterRange& operator=(ParameterRange&&) = default;

    virtual ~ParameterRange();
    virtual float convertTo0to1(float value) const;
    virtual float convertFrom0to1(float normalised) const;
    virtual juce::String getTextForValue(float value, int maximumLength = 0) const;
    virtual float getValueForText(const juce::String& text) const;
    virtual int getNumSteps() const; // 0 means continuous
    virtual juce::String getUnit(float value) const;
    virtual bool isUnitValueDependent() const;
    virtual void setRange(juce::Range<float> limits);
    virtual bool isDiscrete() const;
    virtual juce::String getDisplayText(float value) const;

    float getMinimum() const noexcept { return minimum; }
    float getMaximum() const noexcept { return maximum; }
    juce::Range<float> getRange() const noexcept { return { minimum, maximum }; }
    float getDefaultValue() const noexcept { return defaultValue; }
    void setDefaultValue(float v) noexcept { defaultValue = v; }
    const juce::String& getUnit() const noexcept { return unit; }
    void setUnit(juce::String newUnit) { unit = std::move(newUnit); }
    int getSignificantDigits() const noexcept { return significantDigits; }
    void setSignificantDigits(int digits) noexcept { significantDigits = digits; }
    const std::vector<Tick>& getTicks() const noexcept { return ticks; }
    const std::vector<ValueLabel>& getValueLabels() const noexcept { return valueLabels; }

    // Rebuilds the tick list: majors (level 0), minors (1), subs (2) in the given order; with
    // mirrorNegatives every non-zero tick is appended once more, negated.
    void setTicks(bool mirrorNegatives, const std::vector<float>& major, const std::vector<float>& minor,
                  const std::vector<float>& sub);

    // Adds a text that stands for `value` (or replaces the text of an existing label for it).
    void addValueLabel(float value, const juce::String& text);

    // The tick closest to `value` (the earliest among equals); a sub tick at `value` when none.
    Tick findNearestTick(float value) const;

    void addRangeListener(Listener* listener) { rangeListeners.insert(listener); }
    void removeRangeListener(Listener* listener) { rangeListeners.erase(listener); }

    // When set, these replace the class's own rules (valueToText and textToValue are consulted
    // by the base rule only; displayText only by getDisplayText).
    std::function<juce::String(float)> valueToText;
    std::function<float(const juce::String&)> textToValue;
    std::function<juce::String(float)> displayText;

protected:
    // Called by setRange after new limits are stored, before the listeners are told.
    virtual void limitsChanged() {}

    // Text of the first value label within 0.001 of value's normalised position; empty if none.
    const ValueLabel* findLabelForValue(float value) const;
    const ValueLabel* findLabelForText(const juce::String& text) const;
    juce::String formatValue(float value) const;

    std::vector<Tick> ticks;
    int significantDigits = 3;
    std::set<Listener*> rangeListeners;
    juce::String unit;
    float minimum = 0.0f;
    float maximum = 1.0f;
    float defaultValue = 0.0f;
    std::vector<ValueLabel> valueLabels;
};

// Power-law mapping: normalised = t^(1/exponent) with t the linear position, clamped to 0..1.
class ParameterRangePower : public ParameterRange
{
public:
    ParameterRangePower(juce::Range<float> limits, juce::String unit, float exponent);

    float convertTo0to1(float value) const override;
    float convertFrom0to1(float normalised) const override;

    float getExponent() const noexcept { return exponent; }

private:
    float exponent = 1.0f;
};

// Power-law mapping on both sides of a centre value, which sits at the normalised position 0.5.
class ParameterRangePowerSym : public ParameterRange
{
public:
    ParameterRangePowerSym(juce::Range<float> limits, juce::String unit, float centre, float exponent);

    float convertTo0to1(float value) const override;
    float convertFrom0to1(float normalised) const override;

    float getCentre() const noexcept { return centre; }
    float getExponent() const noexcept { return exponent; }

private:
    float centre = 0.0f;
    float exponent = 1.0f;
};

// Logarithmic mapping; the lower limit must be positive.
class ParameterRangeLog : public ParameterRange
{
public:
    ParameterRangeLog(juce::Range<float> limits, juce::String unit);

    float convertTo0to1(float value) const override;
    float convertFrom0to1(float normalised) const override;

protected:
    void limitsChanged() override;

private:
    float log2Minimum = 0.0f;
    float log2Ratio = 1.0f;
    float inverseLog2Ratio = 1.0f;
};

// Frequency from 10 Hz to 30 kHz: shows kHz from 999.9 Hz on, reads "1.5k", "1.5 kHz" and note
// names with an optional cent offset ("a4", "a4+50", "c#3-20").
class ParameterRangeFrequency : public ParameterRangeLog
{
public:
    ParameterRangeFrequency();

    juce::String getTextForValue(float value, int maximumLength = 0) const override;
    float getValueForText(const juce::String& text) const override;
    juce::String getUnit(float value) const override;
    bool isUnitValueDependent() const override { return true; }
};

// Whole numbers.
class ParameterRangeInt : public ParameterRange
{
public:
    ParameterRangeInt(int minimumValue, int maximumValue, juce::String unit = {});

    float convertTo0to1(float value) const override;
    float convertFrom0to1(float normalised) const override;
    juce::String getTextForValue(float value, int maximumLength = 0) const override;
    float getValueForText(const juce::String& text) const override;
    int getNumSteps() const override;
};

// Whole numbers that snap to even values when mapped from the normalised range.
class ParameterRangeEvenInt : public ParameterRangeInt
{
public:
    using ParameterRangeInt::ParameterRangeInt;

    float convertFrom0to1(float normalised) const override;
    juce::String getTextForValue(float value, int maximumLength = 0) const override;
    float getValueForText(const juce::String& text) const override;
};

// MIDI note numbers shown as upper-case sharp note names ("C4", "A#-1").
class ParameterRangeMidiNote : public ParameterRangeInt
{
public:
    using ParameterRangeInt::ParameterRangeInt;

    juce::String getTextForValue(float value, int maximumLength = 0) const override;
    float getValueForText(const juce::String& text) const override;
};

// A list of choices; the value is the index of the item.
class ParameterRangeStrings : public ParameterRangeInt
{
public:
    explicit ParameterRangeStrings(std::vector<juce::String> items);

    juce::String getTextForValue(float value, int maximumLength = 0) const override;
    float getValueForText(const juce::String& text) const override;
    bool isDiscrete() const override { return true; }

    const std::vector<juce::String>& getItems() const noexcept { return items; }

private:
    std::vector<juce::String> items;
};

// A switch: every non-zero value counts as on.
class ParameterRangeOnOff : public ParameterRange
{
public:
    ParameterRangeOnOff();

    float convertTo0to1(float value) const override;
    float convertFrom0to1(float normalised) const override;
    juce::String getTextForValue(float value, int maximumLength = 0) const override;
    float getValueForText(const juce::String& text) const override;
    int getNumSteps() const override { return 2; }
    bool isDiscrete() const override { return true; }
};

namespace pr
{
// MIDI note numbers 0..127 with octave ticks, shared by every note parameter.
extern const ParameterRangeMidiNote midiNote;
} // namespace pr

} // namespace dvfx
