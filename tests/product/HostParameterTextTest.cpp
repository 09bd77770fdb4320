// Every host parameter of the product, swept over its whole travel: the text a host shows for the
// value the parameter holds reads back as that value, within the text's resolution. The plug-in
// level stress suite samples random values through the VST3 wrapper; this sweep covers every
// value spot of every range directly.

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
            else
                ok = fwtest::readsBackWithinItsResolution(*param, held, text, back, 0);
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
