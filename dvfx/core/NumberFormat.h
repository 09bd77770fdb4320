#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <string>

namespace dvfx
{

// Frequency of MIDI note 69 in Hz and its base-2 logarithm (kept by the processor from the
// "tuning" setting); note names in frequency texts are read against it.
extern std::atomic<double> referencePitch;
extern std::atomic<double> referencePitchLog2;

// Number text with the given count of significant digits (never fewer decimals than 0); every
// value below 1 counts one integer digit, and a value less than 0.23 % below a power of ten counts
// the digits of that power (9.98 gives "10.0" and 99.8 "100" with three digits). With
// roundTripCheck, trailing zeros are trimmed only when they carry no information (1.2 gives
// "1.2", 1.201 gives "1.20"); without it, tiny values that print as zeros give "0". The text
// never depends on the process locale; NaN gives "nan" and infinities "inf" / "-inf".
std::string formatNumber(double value, int significantDigits, bool trimZeros, bool roundTripCheck);

// Typed values may use a decimal comma: returns a copy with the first "," replaced by ".".
juce::String normaliseDecimalSeparator(juce::String text);

// Reads a note name such as "a4", "C#4", "db4", "bb3" or "c-1" (case ignored) as a MIDI note
// number 0..127; -1 when the text is not a note name.
int parseNoteName(const juce::String& text);

// Lower-case note name of a MIDI note (clamped to 0..127): 0 is "c-1", 69 "a4", 70 "bb4".
std::string midiNoteToName(int note);

// Reads a leading decimal integer (optional spaces and sign, then digits; stops at the first
// non-digit; 0 when there is none), saturating instead of overflowing.
long long readLeadingInteger(const juce::String& text);

} // namespace dvfx
