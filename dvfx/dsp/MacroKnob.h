#pragma once

#include "dvfx/core/AudioProcessorGraphTS.h"
#include "dvfx/core/NodeProc.h"

#include <array>
#include <atomic>

namespace dvfx
{

// Three macro knobs A, B and C as three smoothed control outputs (0.1 s linear ramps).
// setParameter (index 0..2) may be called on any thread: the value is posted and the audio thread
// starts the ramp at its next block.
class KnobProc : public NodeProc
{
public:
    static constexpr int numKnobs = 3;

    explicit KnobProc(AudioProcessorGraphTS* graph);
    ~KnobProc() override;

    const juce::String getName() const override { return "Knobs"; }
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    using NodeProc::processBlock;
    void processBlock(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    void setParameter(int index, double value) override;

    struct Slot
    {
        double current = 0.0;
        double target = 0.0;
        double increment = 0.0;
        double remaining = 0.0;
        double steps = 256.0;
    };

    // Audio-thread state (for tests and read-outs while not processing).
    const Slot& getSlot(int index) const noexcept { return slots[static_cast<size_t>(index)]; }

private:
    void takeOverPostedValues() noexcept;

    std::array<Slot, numKnobs> slots {};
    std::array<std::atomic<double>, numKnobs> posted {};
    std::array<std::atomic<bool>, numKnobs> hasPosted {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KnobProc)
};

} // namespace dvfx
