// The graph and its nodes behind the processor base, driven as a host drives a plug-in: prepare,
// blocks of odd sizes (also longer than the prepared size), MIDI, and the timer pass that hands a
// program change from the MIDI node to the event list.

#include "dvfx/core/AudioProcessorGraphTS.h"
#include "dvfx/core/GainNodes.h"
#include "dvfx/core/PluginProcessor.h"
#include "dvfx/dsp/MidiProc.h"
#include "product/definitions/Identifiers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

// Wires host inputs 0 and 1 through gain node 20 to outputs 0 and 1. Node 275 gets no connection
// at all, so the program change test relies on MIDI reaching an unconnected node.
class GraphHostProcessor : public dvfx::PluginProcessor
{
public:
    GraphHostProcessor() : dvfx::PluginProcessor(112), graph(this, 44100.0)
    {
        gain = new dvfx::AudioGainProc(&graph);
        graph.addNode(gain, 20);
        midiNode = new dvfx::MidiProc(&graph);
        graph.addNode(midiNode, 275);
        for (int ch = 0; ch < 2; ++ch)
        {
            graph.addConnection(AudioProcessorGraphTS::audioInputNodeId, ch, 20, ch);
            graph.addConnection(20, ch, AudioProcessorGraphTS::audioOutputNodeId, ch);
        }
    }

    // Connections were added in the constructor, so this pass prepares the graph with them in
    // place and then commits the connected pins. Sizing work here spares blocks up to the prepared
    // length an allocation.
    void prepareProcessing(double rate, int block) override
    {
        graph.setRateAndBufferSizeDetails(rate, block);
        graph.prepareToPlay(rate, block);
        graph.commitConnectedPins();
        work.setSize(4, block);
    }

    void processFloat(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        const int n = buffer.getNumSamples();
        // The last argument keeps the existing memory when it is large enough: prepared for 512, a
        // block of 333 reuses it, while 2049 makes it grow. Old samples may remain, hence the
        // clear that follows.
        work.setSize(4, n, false, false, true);
        work.clear();
        for (int ch = 0; ch < juce::jmin(4, buffer.getNumChannels()); ++ch)
            for (int i = 0; i < n; ++i)
                work.setSample(ch, i, buffer.getSample(ch, i));
        {
            const juce::ScopedLock sl(graph.getCallbackLock());
            graph.processBlock(work, midi);
        }
        // Only the two connected outputs are copied back; channels 2 and 3 of a four-channel host
        // block keep what the host put there.
        for (int ch = 0; ch < juce::jmin(2, buffer.getNumChannels()); ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample(ch, i, static_cast<float>(work.getSample(ch, i)));
        // Sampled after each block and summed, so an event still in the list at the end of one
        // block shows up in the total.
        eventsSeenDuringBlocks += getGuiEvents().getNumChildren();
    }

    // The program change is posted after the base class has done its own pass, yet the test
    // expects it handled by the time this call returns.
    void periodicUpdate() override
    {
        dvfx::PluginProcessor::periodicUpdate();
        midiNode->postPendingProgramChange(getGuiEvents());
        graph.rebuildIfPending();
    }

    void handleGuiEvent(juce::ValueTree& event) override
    {
        // The fallback of -1 keeps an event without a value distinct from program 0.
        handled.push_back({ event.getType().toString(), static_cast<int>(event.getProperty(dvfx::ids::val, -1)),
                            juce::MessageManager::getInstance()->isThisTheMessageThread() });
    }

    void releaseResources() override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    struct Handled
    {
        juce::String type;
        int val;
        bool onMessageThread;
    };

    AudioProcessorGraphTS graph;
    dvfx::AudioGainProc* gain = nullptr;
    dvfx::MidiProc* midiNode = nullptr;
    juce::AudioBuffer<double> work;
    std::vector<Handled> handled;
    int eventsSeenDuringBlocks = 0;
};

} // namespace

TEST(GraphInProcessorTest, OddHostBlocksRunThroughTheGraphWithoutGaps)
{
    GraphHostProcessor p;
    // -6.0206 dB is a factor of 10^(-6.0206 / 20) = 0.5, the half gain checked at the end.
    p.gain->setParameter(0, -6.0206);
    p.setPlayConfigDetails(4, 2, 44100.0, 512);
    p.prepareToPlay(44100.0, 512);

    // The phase differs per channel, so swapped channels would fail, and i counts across blocks,
    // so a lost or repeated sample would shift the sine.
    const auto input = [](int ch, int i) { return static_cast<float>(0.5 * std::sin(0.003 * i + ch)); };
    int position = 0;
    std::vector<float> out[2];
    // Lengths below, at and above the prepared 512, 5490 samples in total. The first two blocks
    // cover just 8 samples, so the fade-in has to carry on into the third.
    for (const int n : { 1, 7, 333, 512, 1024, 1500, 2049, 64 })
    {
        juce::AudioBuffer<float> buffer(4, n);
        buffer.clear();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample(ch, i, input(ch, position + i));
        juce::MidiBuffer midi;
        p.processBlock(buffer, midi);
        EXPECT_TRUE(midi.isEmpty());
        for (int ch = 0; ch < 2; ++ch)
            out[ch].insert(out[ch].end(), buffer.getReadPointer(ch), buffer.getReadPointer(ch) + n);
        position += n;
    }

    // After the 1 ms fade-in of the new gain node, every sample is the input at half gain.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 44; i < position; ++i)
            ASSERT_NEAR(out[ch][static_cast<size_t>(i)], 0.5f * input(ch, i), 2e-6f) << ch << " " << i;
}

TEST(GraphInProcessorTest, ProgramChangeReachesTheEventListThroughTheTimerPass)
{
    GraphHostProcessor p;
    p.setPlayConfigDetails(4, 2, 44100.0, 512);
    p.prepareToPlay(44100.0, 512);

    juce::AudioBuffer<float> buffer(4, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    // Two changes in one block: the later one, 12, must replace 3 instead of queueing behind it.
    midi.addEvent(juce::MidiMessage::programChange(1, 3), 10);
    midi.addEvent(juce::MidiMessage::programChange(1, 12), 200);
    p.processBlock(buffer, midi);

    // Nothing was appended while the block ran; the timer pass posts the last program change once.
    EXPECT_EQ(p.eventsSeenDuringBlocks, 0);
    EXPECT_TRUE(p.handled.empty());
    p.periodicUpdate();
    ASSERT_EQ(p.handled.size(), 1u);
    EXPECT_EQ(p.handled[0].type, "midipresetchange");
    EXPECT_EQ(p.handled[0].val, 12);
    EXPECT_TRUE(p.handled[0].onMessageThread);
    // With no block in between, a second pass must find nothing pending, so the count stays at
    // one.
    p.periodicUpdate();
    EXPECT_EQ(p.handled.size(), 1u);
}
