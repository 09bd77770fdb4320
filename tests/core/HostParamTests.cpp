// Host parameters as the host sees them (names, steps, values always inside 0..1, texts) and the
// link that controllers keep per parameter.

#include "core/HostParamTestSupport.h"
#include "dvfx/core/HostParamValueTreeLL.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using fwtest::HostParamTestProcessor;

// Every binding in this file uses this property name, so parameters bound to the same node all
// read one shared value.
const juce::Identifier gain { "gain" };

// Slot 7 is never passed to addHostParam, so it stands for a table entry that exists for the host
// but has no tree property behind it.
TEST(HostParam, UnboundParametersAreInertPlaceholders)
{
    HostParamTestProcessor processor;
    auto* param = processor.table(7);
    EXPECT_FALSE(param->isBound());
    EXPECT_EQ(param->getName(0), "reserve7");
    EXPECT_EQ(param->getValue(), 0.0f);
    EXPECT_EQ(param->getDefaultValue(), 0.0f);
    EXPECT_EQ(param->getLabel(), "");

    // A host may still write to a placeholder. The write must vanish on both sides: getValue stays
    // 0, and the timer pass, which carries queued host values into the tree, must not create the
    // property.
    param->setValue(0.6f);
    EXPECT_EQ(param->getValue(), 0.0f);
    processor.timerCallback();
    EXPECT_FALSE(processor.node.hasProperty(gain));
}

TEST(HostParam, NamesFallBackToTheShortNameAndPlaceholder)
{
    HostParamTestProcessor processor;
    const dvfx::ParameterRange range({ 0.0f, 1.0f }, {});

    auto* drive = processor.addHostParam(processor.node, gain, &range, "Saturation Drive", "SatDrive", 3);
    // The returned pointer must be the table entry at the requested index, because other tests
    // reach the parameter through table() instead.
    ASSERT_EQ(drive, processor.table(3));
    // A length of 0 means no limit. "Saturation Drive" has 16 characters, so it fits at 16 but
    // gives way to the short name at 15, and the short name itself is cut at 5.
    const std::pair<int, const char*> names[] = { { 8, "SatDrive" }, { 0, "Saturation Drive" }, { 16, "Saturation Drive" },
                                                  { 5, "SatDr" }, { 15, "SatDrive" } };
    for (const auto& [length, expected] : names)
        EXPECT_EQ(drive->getName(length), expected) << length;

    // An empty short name takes over the long one, so cutting to 4 characters works on "Input
    // Gain".
    auto* noShort = processor.addHostParam(processor.node, gain, &range, "Input Gain", "", 4);
    EXPECT_EQ(noShort->getShortName(), "Input Gain");
    EXPECT_EQ(noShort->getName(4), "Inpu");

    // A bound parameter without any name reports "reserve" with no number, unlike the "reserve7"
    // of an unbound slot.
    auto* noName = processor.addHostParam(processor.node, gain, &range, "", "", 5);
    EXPECT_EQ(noName->getName(0), "reserve");

    // Names count characters, not bytes.
    auto* wide = processor.addHostParam(processor.node, gain, &range, juce::String::fromUTF8("Gain \xc2\xb5"), "G", 6);
    // The text has six characters but seven UTF-8 bytes. Counting bytes would make it miss the
    // limit of 6 and return "G".
    EXPECT_EQ(wide->getName(6), juce::String::fromUTF8("Gain \xc2\xb5"));

    // The test processor is built with 112 slots, so 0 to 111 are valid. An index just past either
    // end is refused with nullptr.
    EXPECT_EQ(processor.addHostParam(processor.node, gain, &range, "x", "x", 112), nullptr);
    EXPECT_EQ(processor.addHostParam(processor.node, gain, &range, "x", "x", -1), nullptr);
}

TEST(HostParam, StepsUnitsAndKindsComeFromTheRange)
{
    HostParamTestProcessor processor;
    const dvfx::ParameterRange linear({ 0.0f, 10.0f }, "dB");
    const dvfx::ParameterRangeStrings five({ "a", "b", "c", "d", "e" });
    const dvfx::ParameterRangeOnOff onOff;
    const dvfx::ParameterRangeFrequency frequency;

    struct Case
    {
        const dvfx::ParameterRange* range;
        int steps;
        bool discrete;
        bool boolean;
        const char* label;
    };
    // 0x7fffffff is JUCE's default step count for a continuous parameter. Five strings give five
    // steps; the on/off range is the one case that is both discrete and boolean.
    const Case cases[] = {
        { &linear, 0x7fffffff, false, false, "dB" },
        { &five, 5, true, false, "" },
        { &onOff, 2, true, true, "" },
        { &frequency, 0x7fffffff, false, false, "Hz" },
    };
    int index = 0;
    for (const auto& c : cases)
    {
        // The cases take slots 0 to 3. The index has already moved on when the checks run, so a
        // failure message showing 1 means the first case.
        auto* param = processor.addHostParam(processor.node, gain, c.range, "p", "p", index++);
        EXPECT_EQ(param->getNumSteps(), c.steps) << index;
        EXPECT_EQ(param->isDiscrete(), c.discrete) << index;
        EXPECT_EQ(param->isBoolean(), c.boolean) << index;
        EXPECT_EQ(param->getLabel(), c.label) << index;
        EXPECT_TRUE(param->isAutomatable());
        EXPECT_FALSE(param->isOrientationInverted());
    }
}

TEST(HostParam, TheHostOnlyEverSeesNormalisedValuesInsideTheUnitRange)
{
    HostParamTestProcessor processor;
    const dvfx::ParameterRangeFrequency frequency;
    const dvfx::ParameterRange linear({ 0.0f, 10.0f }, {});

    struct Case
    {
        const dvfx::ParameterRange* range;
        juce::var stored;   // the property's value, also the default
        float value;        // getValue
        float defaultValue; // getDefaultValue
    };
    // The linear range divides by 10, so 5.0 becomes 0.5, while 50.0 would become 5 and must be
    // limited to 1. NaN has no place on the scale and must come out as 0.
    const Case cases[] = {
        { &linear, 5.0, 0.5f, 0.5f },
        { &linear, 50.0, 1.0f, 1.0f },     // above the maximum
        { &linear, -3.0, 0.0f, 0.0f },     // below the minimum
        { &frequency, 0.0, 0.0f, 0.0f },   // log mapping of 0 would be about -2.01
        { &linear, std::nan(""), 0.0f, 0.0f },
        { &linear, {}, 0.0f, 0.0f },       // missing property reads as 0
    };
    for (const auto& c : cases)
    {
        // A fresh node per case keeps an earlier value from leaking into the case with the missing
        // property.
        juce::ValueTree node("n");
        if (! c.stored.isVoid())
            node.setProperty(gain, c.stored, nullptr);
        // Slot 9 is bound again in each round, so this also checks that a new binding replaces the
        // node, range and default of the previous one.
        auto* param = processor.addHostParam(node, gain, c.range, "p", "p", 9);
        EXPECT_FLOAT_EQ(param->getValue(), c.value) << c.stored.toString();
        EXPECT_FLOAT_EQ(param->getDefaultValue(), c.defaultValue) << c.stored.toString();
    }

    // Texts a user types may map outside the range: "c-1" reads as 0 Hz on a frequency range.
    auto* param = processor.addHostParam(processor.node, gain, &frequency, "Freq", "Freq", 10);
    // "100000" lies above the range and ends at 1, "10" is its lower end and gives 0, and
    // unreadable text also falls to 0.
    const std::pair<const char*, float> texts[] = { { "c-1", 0.0f }, { "100000", 1.0f }, { "10", 0.0f }, { "nonsense", 0.0f } };
    for (const auto& [text, normalised] : texts)
        EXPECT_FLOAT_EQ(param->getValueForText(text), normalised) << text;
    EXPECT_NEAR(param->getValueForText("1k"), frequency.convertTo0to1(1000.0f), 1.0e-6f);

    // Tree values outside the range are reported clamped as well.
    fwtest::HostRecorder host;
    processor.addListener(&host);
    // Slot 9 was bound to separate nodes, so slot 10 alone follows processor.node and two writes
    // give exactly two value events.
    processor.node.setProperty(gain, 0.0, nullptr);
    processor.node.setProperty(gain, 1.0e6, nullptr);
    ASSERT_EQ(host.count("value"), 2);
    EXPECT_EQ(host.events[0].value, 0.0f);
    EXPECT_EQ(host.events[1].value, 1.0f);
    // The recorder is declared after the processor and is destroyed first, so it must be removed
    // or the processor would keep a pointer to a dead listener.
    processor.removeListener(&host);
}

// Hosts show a parameter's text next to its one label; a frequency labels "Hz", so a text in kHz
// carries the "k" that tells it apart ("1.5" would read back as 1.5 Hz).
TEST(HostParam, TextsUseTheRangeAndCarryOnlyTheUnitPartThatDiffersFromTheLabel)
{
    HostParamTestProcessor processor;
    const dvfx::ParameterRangeFrequency frequency;
    const dvfx::ParameterRangeStrings types({ "harmonic", "tube", "saturation" });
    auto* freq = processor.addHostParam(processor.node, gain, &frequency, "Freq", "Freq", 0);
    auto* type = processor.addHostParam(processor.node, gain, &types, "Type", "Type", 1);

    struct FrequencyCase
    {
        float hz;
        const char* text;
    };
    const FrequencyCase frequencies[] = {
        { 1500.0f, "1.5k" }, { 25000.0f, "25k" }, { 1000.0f, "1k" }, { 12345.0f, "12.3k" }, { 900.0f, "900" }, { 440.0f, "440" },
    };
    // The text is checked in both directions. 12345 Hz prints as "12.3k" and reads back as 12300
    // Hz, which is why the return trip is compared with a tolerance.
    for (const auto& c : frequencies)
    {
        const float normalised = frequency.convertTo0to1(c.hz);
        EXPECT_EQ(freq->getText(normalised, 0), c.text) << c.hz;
        EXPECT_NEAR(freq->getValueForText(freq->getText(normalised, 0)), normalised, 1.0e-3f) << c.hz; // three digits
    }
    EXPECT_EQ(freq->getLabel(), "Hz");
    EXPECT_EQ(freq->getText(0.0f, 0), "10");
    // Three strings sit at 0, 0.5 and 1, so 1.0 selects the last and "tube" reads back as 0.5. A
    // non-zero length cuts the text.
    EXPECT_EQ(type->getText(1.0f, 0), "saturation");
    EXPECT_EQ(type->getText(1.0f, 3), "sat");
    EXPECT_FLOAT_EQ(type->getValueForText("tube"), 0.5f);
}

// A ValueTree listener is also told about changes in child trees, so matching the property name is
// not enough: the parameter must compare the tree as well.
TEST(HostParam, FollowsItsOwnPropertyOnly)
{
    HostParamTestProcessor processor;
    const dvfx::ParameterRange linear({ 0.0f, 10.0f }, {});
    juce::ValueTree child("child");
    processor.node.appendChild(child, nullptr);
    auto* param = processor.addHostParam(processor.node, gain, &linear, "Gain", "Gain", 2);

    fwtest::HostRecorder host;
    processor.addListener(&host);
    child.setProperty(gain, 8.0, nullptr);               // same name, in a child
    processor.node.setProperty("other", 8.0, nullptr);   // other property
    EXPECT_EQ(host.count("value"), 0);
    EXPECT_EQ(param->getPlainValue(), 0.0f);

    processor.node.setProperty(gain, 2.5, nullptr);
    ASSERT_EQ(host.count("value"), 1);
    // The event carries the normalised value, 2.5 / 10 = 0.25, while getPlainValue stays in the
    // units of the range.
    EXPECT_FLOAT_EQ(host.events[0].value, 0.25f);
    EXPECT_EQ(host.events[0].index, 2);
    EXPECT_FLOAT_EQ(param->getPlainValue(), 2.5f);
    processor.removeListener(&host);
}

//==================================================================================================
struct LinkFixture
{
    HostParamTestProcessor processor;
    dvfx::ParameterRange range { { 0.0f, 10.0f }, {} };
    std::vector<double> calls;
    dvfx::HostParamValueTreeLL link;

    void attach(dvfx::PluginProcessor* owner, int index)
    {
        // The callback captures this, so a fixture must stay where it was built once attach has
        // run.
        link.attach(owner, processor.node, gain, &range, "Gain", "Gain", index, [this](double v) { calls.push_back(v); });
    }
};

// The link must behave the same whether or not it obtains a host parameter; with a refused index
// or a null owner it still follows the tree property.
TEST(HostParamLink, CallsOnceAtAttachThenOncePerDistinctTreeValue)
{
    struct Case
    {
        const char* what;
        bool withProcessor;
        int index;
    };
    const Case cases[] = { { "with a host parameter", true, 4 }, { "index refused", true, 112 }, { "no processor", false, 4 } };

    for (const auto& c : cases)
    {
        LinkFixture f;
        // Set before attach, so the first recorded call shows that attach delivers the value
        // already in the tree.
        f.processor.node.setProperty(gain, 3.0, nullptr);
        f.attach(c.withProcessor ? &f.processor : nullptr, c.index);
        EXPECT_EQ(f.link.getHostParam() != nullptr, c.withProcessor && c.index < 112) << c.what;

        // The repeated 4.0 and the NaN must produce no call. The numbers are exact in single
        // precision, which keeps the double and float forms equal and the calls at one per value.
        f.processor.node.setProperty(gain, 4.0, nullptr);
        f.processor.node.setProperty(gain, 4.0, nullptr);
        f.processor.node.setProperty(gain, 5.0, nullptr);
        f.processor.node.setProperty(gain, std::nan(""), nullptr);
        EXPECT_EQ(f.calls, (std::vector<double> { 3.0, 4.0, 5.0 })) << c.what;
    }
}

TEST(HostParamLink, SeesHostChangesOnceAndTheirLaterTreeWriteNotAgain)
{
    LinkFixture f;
    f.attach(&f.processor, 4);
    auto* param = f.link.getHostParam();
    ASSERT_NE(param, nullptr);

    // As the wrapper delivers host automation: value stored, listeners told.
    param->setValueNotifyingHost(0.25f);
    // The leading 0.0 is the call made at attach, when the property was missing; 0.25 of the range
    // 0 to 10 gives 2.5.
    EXPECT_EQ(f.calls, (std::vector<double> { 0.0, 2.5 }));

    // The tree receives the value here, not during setValueNotifyingHost. The link has already
    // reported 2.5 and must not report it again when the write comes back.
    f.processor.timerCallback(); // the queued value reaches the tree
    EXPECT_EQ(static_cast<double>(f.processor.node[gain]), 2.5);
    EXPECT_EQ(f.calls, (std::vector<double> { 0.0, 2.5 }));
}

TEST(HostParamLink, ATreeValueNotExactInSinglePrecisionArrivesInBothForms)
{
    LinkFixture f;
    f.attach(&f.processor, 4);
    f.calls.clear();

    f.processor.node.setProperty(gain, 0.1, nullptr);
    ASSERT_EQ(f.calls.size(), 2u);
    // 0.1 has no exact binary form, so its float version widened to double is a different number
    // and counts as a second distinct value. Either order is accepted.
    EXPECT_TRUE((f.calls[0] == 0.1 && f.calls[1] == (double) 0.1f) || (f.calls[0] == (double) 0.1f && f.calls[1] == 0.1));

    f.calls.clear();
    f.processor.node.setProperty(gain, 0.5, nullptr); // exact in single precision: once
    EXPECT_EQ(f.calls, (std::vector<double> { 0.5 }));
}

// The callback must stop with the link, yet the parameter stays in the processor's table and keeps
// following both host and tree.
TEST(HostParamLink, DestroyingTheLinkLeavesTheParameterBound)
{
    HostParamTestProcessor processor;
    const dvfx::ParameterRange range({ 0.0f, 10.0f }, {});
    int calls = 0;
    {
        dvfx::HostParamValueTreeLL link;
        link.attach(&processor, processor.node, gain, &range, "Gain", "Gain", 4, [&calls](double) { ++calls; });
    }
    // Both routes that could reach the dead link are tried, host first and tree second. The count
    // stays at the one attach call, and the later tree write of 1.0 replaces the host's 5.0 as the
    // plain value.
    processor.table(4)->setValueNotifyingHost(0.5f);
    processor.node.setProperty(gain, 1.0, nullptr);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(processor.table(4)->isBound());
    EXPECT_FLOAT_EQ(processor.table(4)->getPlainValue(), 1.0f);
}

} // namespace
