// Every host parameter of the product, swept over its whole travel: the text a host shows for the
// value the parameter holds reads back as that value, within the text's resolution. The plug-in
// level stress suite samples random values through the VST3 wrapper; this sweep covers every
// value spot of every range directly.

#include "dvfx/core/HostParam.h"
#include "product/processor/FenwarpAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// The significant digits of the number a text starts with ("0.50" has two, "0.01" one).
int significantDigitsOf(const juce::String& text)
{
    const auto number = text.trimStart().trimCharactersAtStart("+-").initialSectionContainingOnly("0123456789.");
    return number.removeCharacters(".").trimCharactersAtStart("0").length();
}

// Two texts show the same value: the same number ("0.5" and "0.50") with the same rest ("k").
bool showSameValue(const juce::String& a, const juce::String& b)
{
    const juce::String digits("0123456789.+- ");
    return a.getDoubleValue() == b.getDoubleValue()
           && a.substring(a.initialSectionContainingOnly(digits).length())
                  == b.substring(b.initialSectionContainingOnly(digits).length());
}

TEST(ProductHostParameterTexts, EveryValueOfEveryParameterReadsBackFromItsText)
{
    FenwarpAudioProcessor processor;
    int checked = 0;
    for (auto* p : processor.getParameters())
    {
        auto* param = dynamic_cast<dvfx::HostParam*>(p);
        ASSERT_NE(param, nullptr);
        const auto& range = param->getRange();
        const bool stepped = range.getNumSteps() > 0;
        const auto name = param->getName(0);

        int failures = 0;
        for (int i = 0; i <= 2000 && failures < 3; ++i)
        {
            // A stepped parameter holds the step a host value maps to.
            const float sent = static_cast<float>(i) / 2000.0f;
            const float held = stepped ? dvfx::HostParam::toHostRange(range.convertTo0to1(range.convertFrom0to1(sent)))
                                       : sent;
            const auto text = param->getText(held, 0);
            const float back = param->getValueForText(text);
            const float distance = std::abs(back - held);

            bool ok;
            if (stepped)
                ok = distance <= 1.0e-6f;
            else
                // Within 2 % of the travel; where a mapping crowds the values (a power law near its
                // lower limit), the same shown value with two significant digits (or zero), within 5 %.
                ok = distance <= 0.02f
                     || (distance <= 0.05f && showSameValue(param->getText(back, 0), text)
                         && (significantDigitsOf(text) >= 2 || text.getDoubleValue() == 0.0));
            // Reading the text of the value read back gives that value again.
            ok = ok && std::abs(param->getValueForText(param->getText(back, 0)) - back) <= 1.0e-6f;

            if (! ok)
            {
                ++failures;
                ADD_FAILURE() << name << " at " << held << ": \"" << text << "\" reads back as " << back << ", whose text \"" << param->getText(back, 0) << "\" reads back as " << param->getValueForText(param->getText(back, 0));
            }
        }
        ++checked;
    }
    EXPECT_EQ(checked, 112);
}

} // namespace
