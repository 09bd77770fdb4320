// The processor base driven as a host and an editor drive it: construction, preparation, the
// settings it applies, the event list and the timer pass.

#include "core/UserFolderSandbox.h"
#include "dvfx/core/NumberFormat.h"
#include "dvfx/core/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

// A derived processor that records what the base asks of it.
class RecordingProcessor : public dvfx::PluginProcessor
{
public:
    // The argument is the number of parameter slots, which the table test below counts.
    RecordingProcessor() : dvfx::PluginProcessor(112) {}

    // One entry is kept for each call, so the size of the list also shows how often the base asked
    // for preparation.
    struct Prepared
    {
        double rate;
        int block;
    };
    std::vector<Prepared> prepared;
    juce::StringArray events;

    // The block size arriving here has already been limited by the base and can be smaller than
    // the one the host gave.
    void prepareProcessing(double rate, int block) override { prepared.push_back({ rate, block }); }
    void handleGuiEvent(juce::ValueTree& event) override
    {
        // The base goes first so that its own handling stays in force; the type is noted
        // afterwards and gives the order of events.
        dvfx::PluginProcessor::handleGuiEvent(event);
        events.add(event.getType().toString());
    }

    // AudioProcessor leaves these functions pure virtual, so the class needs them to be created at
    // all; the tests do not depend on the answers.
    void releaseResources() override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
};

struct ProgramChangeCounter : juce::AudioProcessorListener
{
    int programChanges = 0;
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
    {
        // The same callback also reports other kinds of change, such as latency, so only this flag
        // may be counted.
        if (details.programChanged)
            ++programChanges;
    }
};

class ProcessorBaseTest : public ::testing::Test
{
protected:
    // Both values are shared by the whole process and the tuning test leaves its last setting in
    // them. They are reset together because the second has to remain the logarithm of the first.
    void TearDown() override
    {
        dvfx::referencePitch = 440.0;
        dvfx::referencePitchLog2 = std::log2(440.0);
    }

    // GoogleTest creates a new fixture object for each test, so each one starts with its own
    // sandbox, built before any processor exists.
    fwtest::UserFolderSandbox sandbox;
};

TEST_F(ProcessorBaseTest, BuildsTheTreeAndTheParameterTable)
{
    RecordingProcessor processor;
    const auto& root = processor.getPluginData();
    EXPECT_EQ(root.getType().toString(), "plugindata");
    // The order of the children is part of the check, and the ASSERT protects the indexed reads
    // that follow.
    ASSERT_EQ(root.getNumChildren(), 3);
    EXPECT_EQ(root.getChild(0).getType().toString(), "guievents");
    EXPECT_EQ(root.getChild(1).getType().toString(), "params");
    EXPECT_EQ(root.getChild(2).getType().toString(), "globalparams");
    EXPECT_TRUE(processor.getParams().hasProperty("wrappertype"));
    EXPECT_EQ(processor.getParams().getProperty("presetdesc").toString(), "");

    const auto& table = processor.getParameters();
    ASSERT_EQ(table.size(), 112);
    // The index a parameter reports has to equal its place in the table, and slots not yet bound
    // are named after that same number.
    for (int i = 0; i < table.size(); ++i)
    {
        EXPECT_EQ(table[i]->getParameterIndex(), i);
        EXPECT_EQ(table[i]->getName(64), "reserve" + juce::String(i));
    }

    // An unbound parameter ignores the host.
    table[7]->setValueNotifyingHost(0.75f);
    EXPECT_EQ(table[7]->getValue(), 0.0f);

    EXPECT_TRUE(processor.acceptsMidi());
    EXPECT_FALSE(processor.producesMidi());
    EXPECT_EQ(processor.getName(), "Fenwarp");
}

TEST_F(ProcessorBaseTest, PreparationNeverExceedsTheLargestBlock)
{
    struct Case
    {
        double rate;
        int hostBlock;
        int expectedBlock;
    };
    // The limit is 1024: 1025 is already cut, 1024 passes unchanged, and smaller blocks are never
    // raised.
    const Case cases[] = { { 48000.0, 4096, 1024 }, { 44100.0, 512, 512 }, { 96000.0, 1024, 1024 }, { 22050.0, 1025, 1024 } };

    for (const auto& c : cases)
    {
        // A new processor for each case keeps the count of preparations at one.
        RecordingProcessor processor;
        processor.setPlayConfigDetails(1, 2, c.rate, c.hostBlock);
        processor.prepareToPlay(c.rate, c.hostBlock);

        ASSERT_EQ(processor.prepared.size(), 1u) << c.hostBlock;
        EXPECT_EQ(processor.prepared[0].rate, c.rate);
        EXPECT_EQ(processor.prepared[0].block, c.expectedBlock) << c.hostBlock;
        const auto& params = processor.getParams();
        // Preparation also writes the sample rate and channel counts into the parameter tree,
        // where other code can read them.
        EXPECT_EQ((double) params.getProperty("samplerate"), c.rate);
        EXPECT_EQ((int) params.getProperty("numoutch"), 2);
    }
}

TEST_F(ProcessorBaseTest, ChannelCountsComeFromTheMainBuses)
{
    RecordingProcessor processor;
    // The current layout is taken and only its main buses are changed, so any further buses keep
    // their settings.
    auto layout = processor.getBusesLayout();
    layout.inputBuses.getReference(0) = juce::AudioChannelSet::mono();
    layout.outputBuses.getReference(0) = juce::AudioChannelSet::stereo();
    // If the layout were refused, the channel counts below would describe the old one, so the test
    // stops here.
    ASSERT_TRUE(processor.setBusesLayout(layout));
    processor.prepareToPlay(48000.0, 256);
    EXPECT_EQ((int) processor.getParams().getProperty("numinch"), 1);
    EXPECT_EQ((int) processor.getParams().getProperty("numoutch"), 2);
}

TEST_F(ProcessorBaseTest, TuningIsClampedToItsRange)
{
    struct Case
    {
        juce::var setting;
        double pitch;
    };
    // The pitch is held to 400..500. Text is converted to a number first: "466.5" is accepted,
    // while words and an empty value count as 0 and end at the lower limit.
    const Case cases[] = {
        { 380.0, 400.0 }, { 520.0, 500.0 }, { 432.0, 432.0 }, { 440.0, 440.0 },   { "not a number", 400.0 },
        { "466.5", 466.5 }, { 500.0, 500.0 }, { 0, 400.0 },    { juce::var(), 400.0 }, { 1e30, 500.0 },
    };

    RecordingProcessor processor;
    for (const auto& c : cases)
    {
        // The setting takes effect inside this call, so both values can be checked at once without
        // a timer tick.
        processor.getGlobalParams().setProperty("tuning", c.setting, nullptr);
        EXPECT_DOUBLE_EQ(dvfx::referencePitch.load(), c.pitch) << c.setting.toString();
        // The stored logarithm has to change together with the pitch, or code using one would
        // disagree with code using the other.
        EXPECT_DOUBLE_EQ(dvfx::referencePitchLog2.load(), std::log2(c.pitch)) << c.setting.toString();
    }
}

TEST_F(ProcessorBaseTest, GuiRateSetsTheTimerInterval)
{
    struct Case
    {
        juce::var setting;
        int intervalMs;
    };
    // The interval is 1000 divided by the rate, cut to whole milliseconds, with the rate held to
    // 1..250: 7 gives 142.86 and so 142, and 1000 becomes 250 and gives 4. Zero, negative numbers,
    // 0.5 and words all end at one tick per second.
    const Case cases[] = {
        { 0, 1000 },  { 30.0, 33 },      { 7, 142 }, { 1000, 4 }, { 250, 4 },
        { 1, 1000 },  { "fast", 1000 }, { "60", 16 }, { -5, 1000 }, { 0.5, 1000 },
    };

    RecordingProcessor processor;
    EXPECT_EQ(processor.getTimerInterval(), 33);
    for (const auto& c : cases)
    {
        processor.getGlobalParams().setProperty("guirate", c.setting, nullptr);
        EXPECT_TRUE(processor.isTimerRunning());
        EXPECT_EQ(processor.getTimerInterval(), c.intervalMs) << c.setting.toString();
    }

    // Each tick adds the timer period to the elapsed time.
    processor.getGlobalParams().setProperty("guirate", 30.0, nullptr);
    processor.timerCallback();
    processor.timerCallback();
    // The period is the whole-millisecond interval, not 1/30 s: two ticks of 33 ms make 0.066,
    // where exact thirtieths would make 0.0667.
    EXPECT_NEAR(processor.getElapsedSeconds(), 0.066, 1e-12);
}

TEST_F(ProcessorBaseTest, AnEventIsHandledOnceAndRemoved)
{
    RecordingProcessor processor;
    // Adding the child is what triggers the handling. The event has been dealt with and taken off
    // the list by the time appendChild returns.
    processor.getGuiEvents().appendChild(juce::ValueTree("someevent"), nullptr);
    EXPECT_EQ(processor.events, juce::StringArray("someevent"));
    EXPECT_EQ(processor.getGuiEvents().getNumChildren(), 0);

    processor.getGuiEvents().appendChild(juce::ValueTree("second"), nullptr);
    EXPECT_EQ(processor.events, juce::StringArray({ "someevent", "second" }));
    EXPECT_EQ(processor.getGuiEvents().getNumChildren(), 0);

    // An event list anywhere else in the tree is not the processor's.
    juce::ValueTree nested("guievents");
    processor.getParams().appendChild(nested, nullptr);
    // A ValueTree is a handle to shared data, so this adds to the list already inside the
    // parameters. The event stays there because nobody handles it.
    nested.appendChild(juce::ValueTree("exportprogram"), nullptr);
    EXPECT_EQ(processor.events.size(), 2);
    EXPECT_EQ(nested.getNumChildren(), 1);
}

TEST_F(ProcessorBaseTest, AProgramNameChangeIsReportedOnceAtTheNextTick)
{
    RecordingProcessor processor;
    ProgramChangeCounter counter;
    processor.addListener(&counter);

    // "|" separates folder and name on the host's side and "\" in the stored name; getProgramName
    // translates back.
    processor.changeProgramName(0, "Bass|Fat");
    EXPECT_EQ(processor.getParams().getProperty("progname").toString(), "Bass\\Fat");
    EXPECT_EQ(processor.getProgramName(0), "Bass|Fat");
    processor.changeProgramName(0, "Lead|Solo");
    // Nothing is reported from within the change itself, and the two changes made so far merge
    // into the single report of the next tick.
    EXPECT_EQ(counter.programChanges, 0);

    processor.timerCallback();
    EXPECT_EQ(counter.programChanges, 1);
    processor.timerCallback();
    EXPECT_EQ(counter.programChanges, 1);

    // The counter is destroyed before the processor, so it must not remain registered.
    processor.removeListener(&counter);
}

// A derived processor whose timer pass would reach its own members ends the pass first thing in
// its destructor; while the rest of it is torn down (messages keep being dispatched there, as on
// a host's message thread), neither a running timer nor a late "guirate" change from the settings
// mirror brings a tick.
TEST_F(ProcessorBaseTest, TheTimerPassEndsBeforeADerivedProcessorIsTornDown)
{
    struct TearingDown : RecordingProcessor
    {
        // The count lives outside the object because it is read after the object is gone.
        explicit TearingDown(int& ticksDuringTeardown) : ticks(ticksDuringTeardown) {}
        ~TearingDown() override
        {
            // This has to come before everything else: a tick after this point could reach members
            // that are being destroyed.
            stopTimerPass();
            tearingDown = true;
            EXPECT_FALSE(isTimerRunning());
            // In a live processor this setting restarts the timer, as the test of the interval
            // shows; here it must have no effect.
            getGlobalParams().setProperty("guirate", 250.0, nullptr);
            EXPECT_FALSE(isTimerRunning());
            // At 4 ms per tick, 60 ms would leave room for about fifteen. While this destructor
            // body runs, virtual calls still reach the override below, so a tick would be counted.
            juce::MessageManager::getInstance()->runDispatchLoopUntil(60);
        }
        void periodicUpdate() override
        {
            RecordingProcessor::periodicUpdate();
            if (tearingDown)
                ++ticks;
        }
        int& ticks;
        bool tearingDown = false;
    };

    int ticksDuringTeardown = 0;
    {
        TearingDown processor(ticksDuringTeardown);
        processor.getGlobalParams().setProperty("guirate", 250.0, nullptr);
        // Without a running timer at this point the final count of zero would prove nothing.
        ASSERT_TRUE(processor.isTimerRunning());
    }
    EXPECT_EQ(ticksDuringTeardown, 0);
}

} // namespace
