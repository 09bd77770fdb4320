#include "dvfx/core/NumberFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace dvfx
{

namespace
{

// Fixed-point text of `value` with `decimals` decimals, rounded as printf's "%.Nf" rounds (exact
// binary value, ties to even), independent of the locale.
std::string toFixed(double value, int decimals)
{
    // Largest finite double has 309 integer digits; sign, point and slack on top.
    std::string text(static_cast<size_t>(decimals) + 320, '\0');
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc())
        return {};
    text.resize(static_cast<size_t>(result.ptr - text.data()));
    return text;
}

double readBack(const std::string& text)
{
    double parsed = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), parsed);
    return parsed;
}

} // namespace

std::string formatNumber(double value, int significantDigits, bool trimZeros, bool roundTripCheck)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";

    const double magnitude = std::abs(value);
    // The small offset counts a value just below a power of ten (9.98, 99.8) with the digits of
    // that power, so that its rounding to "10.0" or "100" keeps the number of digits.
    const int integerDigits = static_cast<int>(std::floor(std::max(std::log10(magnitude) + 0.001, 0.0))) + 1;
    // More than 40 decimals cannot carry information for a double.
    const int decimals = std::clamp(significantDigits - integerDigits, 0, 40);

    std::string text = toFixed(value, decimals);

    if (roundTripCheck)
    {
        if (std::abs(readBack(text) - value) < magnitude * 0.00001 || magnitude < 0.00001)
            trimZeros = true;
    }
    else if (magnitude < 0.01 && ! text.empty() && text.back() == '0')
    {
        return "0";
    }

    if (trimZeros && text.find_first_of(".,") != std::string::npos)
    {
        while (! text.empty() && text.back() == '0')
            text.pop_back();
        if (! text.empty() && (text.back() == '.' || text.back() == ','))
            text.pop_back();
    }
    return text;
}

juce::String normaliseDecimalSeparator(juce::String text)
{
    const int comma = text.indexOfChar(',');
    if (comma < 0)
        return text;
    return text.substring(0, comma) + "." + text.substring(comma + 1);
}

int parseNoteName(const juce::String& text)
{
    const juce::String s = text.toLowerCase();
    if (s.length() < 2)
        return -1;

    int pitchClass = 0;
    switch (s[0])
    {
        case 'c': pitchClass = 0; break;
        case 'd': pitchClass = 2; break;
        case 'e': pitchClass = 4; break;
        case 'f': pitchClass = 5; break;
        case 'g': pitchClass = 7; break;
        case 'a': pitchClass = 9; break;
        case 'b': pitchClass = 11; break;
        default: return -1;
    }

    const int accidental = s[1] == '#' ? 1 : (s[1] == 'b' ? -1 : 0);

    // The octave: the trailing decimal digits, negative when a '-' stands right before them.
    int start = s.length();
    while (start > 0 && juce::CharacterFunctions::isDigit(s[start - 1]))
        --start;
    long long octave = 0;
    for (int i = start; i < s.length(); ++i)
        octave = std::min(octave * 10 + (s[i] - '0'), 100000LL); // far beyond any note, no overflow
    if (start > 0 && start < s.length() && s[start - 1] == '-')
        octave = -octave;

    const long long note = pitchClass + accidental + 12 * octave + 12;
    return static_cast<int>(std::clamp(note, 0LL, 127LL));
}

std::string midiNoteToName(int note)
{
    static const char* const names[] = { "c", "c#", "d", "eb", "e", "f", "f#", "g", "g#", "a", "bb", "b" };
    note = std::clamp(note, 0, 127);
    return std::string(names[note % 12]) + std::to_string(note / 12 - 1);
}

long long readLeadingInteger(const juce::String& text)
{
    auto p = text.getCharPointer();
    while (! p.isEmpty() && p.isWhitespace())
        ++p;

    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }

    constexpr long long limit = std::numeric_limits<long long>::max() / 10 - 10;
    long long result = 0;
    while (! p.isEmpty() && juce::CharacterFunctions::isDigit(*p))
    {
        if (result < limit)
            result = result * 10 + (*p - '0');
        ++p;
    }
    return negative ? -result : result;
}

} // namespace dvfx
