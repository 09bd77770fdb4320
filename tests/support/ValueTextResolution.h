#pragma once

// What "a parameter's text reads back" means, shared by the unit sweep of every host parameter and
// the plug-in level round trips through the VST3 wrapper.

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <optional>

namespace fwtest
{

// Two texts show the same value: the same number ("0.5" and "0.50") with the same rest ("k").
inline bool showSameValue(const juce::String& a, const juce::String& b)
{
    const juce::String digits("0123456789.+- ");
    return a.getDoubleValue() == b.getDoubleValue()
           && a.substring(a.initialSectionContainingOnly(digits).length())
                  == b.substring(b.initialSectionContainingOnly(digits).length());
}

// Half a unit of the last digit of the number a text starts with, in the parameter's plain unit
// (times 1000 when the text carries a "k"): "0.01" gives 0.005, "12.3k" 50, "440" 0.5. This is
// how far the value a text stands for may lie from the text's number. Empty for a text that does
// not start with a number (a value label such as "off").
inline std::optional<double> halfLastDigit(const juce::String& text)
{
    const auto number = text.trimStart().initialSectionContainingOnly("+-0123456789.");
    if (! number.containsAnyOf("0123456789"))
        return std::nullopt;
    const int point = number.indexOfChar('.');
    const int decimals = point < 0 ? 0 : number.length() - point - 1;
    return 0.5 * std::pow(10.0, -decimals) * (text.containsIgnoreCase("k") ? 1000.0 : 1.0);
}

// A text read back lies within the text's resolution of the value it was made for: within 2 % of
// the travel; or, where the text is coarser than that (two decimals at the bottom of a range that
// spans decades, a power law near its lower limit), the value read back still shows the same text
// and lies within 5 %.
inline bool readsBackWithinItsResolution(const juce::AudioProcessorParameter& p, float value,
                                         const juce::String& text, float back, int maxTextLength)
{
    const float distance = std::abs(back - value);
    if (distance <= 0.02f)
        return true;
    return distance <= 0.05f && showSameValue(p.getText(back, maxTextLength), text);
}

} // namespace fwtest
