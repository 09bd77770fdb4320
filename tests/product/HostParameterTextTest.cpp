// Every host parameter of the product, swept over its whole travel: the text a host shows for the
// value the parameter holds stands for that value (its number lies within half a unit of its last
// digit of the plain value) and reads back as it, within the text's resolution. The plug-in level
// stress suite samples random values through the VST3 wrapper; this sweep covers every value spot
// of every range directly.

#include "dvfx/core/HostParam.h"
#include "product/processor/FenwarpAudioProcessor.h"
#include "support/ValueTextResolution.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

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
            else if (const auto half = fwtest::halfLastDigit(text))
                // The number typed back is the value the text stands for: within half a unit of
                // the last digit of the held value (plus single-precision rounding).
                ok = std::abs(range.convertFrom0to1(back) - range.convertFrom0to1(held))
                     <= *half * 1.001 + 1.0e-5 * std::abs(range.convertFrom0to1(held));
            else
                ok = fwtest::readsBackWithinItsResolution(*param, held, text, back, 0);
            // The value read back settles: the text of its text's value reads back to that value
            // ("99.8" at 99.75 reads back as 99.8, which shows "100" and stays there).
            const float again = param->getValueForText(param->getText(back, 0));
            ok = ok && std::abs(param->getValueForText(param->getText(again, 0)) - again) <= 1.0e-6f;

            if (! ok)
            {
                ++failures;
                ADD_FAILURE() << name << " at " << held << " (" << range.convertFrom0to1(held) << "): \"" << text << "\" reads back as "
                              << back << " (" << range.convertFrom0to1(back) << "), whose text \"" << param->getText(back, 0)
                              << "\" reads back as " << again;
            }
        }
        ++checked;
    }
    EXPECT_EQ(checked, 112);
}

} // namespace
