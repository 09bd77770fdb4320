#pragma once

#include "dvfx/core/AudioProcessorGraphTS.h"
#include "dvfx/core/NodeProc.h"

#include <array>
#include <atomic>

namespace dvfx
{

// Turns incoming MIDI into thirteen control outputs: controllers 1, 2, 4, 7, 8, 10, 11, 70, 71, 72,
// 73 and 75 (value / 127) and pitch bend (-1..+1) on the channel of the global setting "midich"
// (0 = all); controllers 120 and 123 on any channel reset all of them to 0. A program change is
// only recorded (an atomic): the processor's timer posts it as a "midipresetchange" event on the
// message thread through postPendingProgramChange, so the audio thread never touches the data tree
// or the preset folder.
class MidiProc : public NodeProc, private juce::ValueTree::Listener
{
public:
    static constexpr int numOutputs = 13;
    static constexpr int pitchBendOutput = 12;

    // Binds the channel setting to "midich" of the owner's "globalparams" when the graph's owner is
    // the plug-in processor.
    explicit MidiProc(AudioProcessorGraphTS* graph);
    ~MidiProc() override;

    using NodeProc::processBlock;
    void processBlock(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;

    // Takes in the messages of a block whose audio the node does not process (the output held on
    // the dry path): held values and a program change are updated as in a processed block, no
    // output is written. Audio thread.
    void receiveMidi(const juce::MidiBuffer& midi) noexcept;

    // MIDI channel 1..16 to listen to, 0 for all (any thread).
    void setMidiChannel(int channel) noexcept { midiChannel.store(channel, std::memory_order_relaxed); }
    int getMidiChannel() const noexcept { return midiChannel.load(std::memory_order_relaxed); }

    // The last program change received since the previous call, or -1 (message thread).
    int takePendingProgramChange() noexcept { return pendingProgram.exchange(-1, std::memory_order_acq_rel); }

    // Appends a "midipresetchange" event with "val" for a pending program change to the given
    // "guievents" tree. Message thread (the processor's timer). Gives whether one was posted.
    bool postPendingProgramChange(juce::ValueTree& guiEvents);

    // Held output values (audio thread; for tests and read-outs while not processing).
    double getHeldValue(int output) const noexcept { return held[static_cast<size_t>(output)]; }

    // Output index of a controller number, or -1.
    static int outputForController(int controller) noexcept;

private:
    void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property) override;
    void writeHeld(juce::AudioBuffer<double>& buffer, int from, int to) noexcept;
    void handleMessage(const juce::uint8* data, int size, int channelSetting, int& program) noexcept;

    std::array<double, numOutputs> held {};
    std::atomic<int> pendingProgram { -1 };
    std::atomic<int> midiChannel { 0 };
    juce::ValueTree globalParams;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MidiProc)
};

} // namespace dvfx
