#pragma once

#include "dvfx/core/NodeProc.h"
#include "dvfx/dsp/SignalCapture.h"

#include <array>
#include <memory>
#include <vector>

namespace dvfx
{

// Oscilloscope capture node: eight inputs, a sink. Inputs 2k and 2k + 1 are the signal pair of
// capture k; each block of a connected pair (channel 2k, or the sum of both when 2k + 1 is
// connected) is pushed into its capture, whose latest time and synchronisation anchor follow the
// graph's clock.
//
// Memory: by default every capture holds its levels from the node's preparation on. With memory
// on demand a capture holds none until it is shown (setCapturesShown) and gives it back when it is
// no longer shown; meanwhile its blocks are not recorded, only its times kept.
class SignalDisplayProc : public NodeProc
{
public:
    static constexpr int numCaptures = 4;
    static constexpr float historySeconds = 6.0f;
    static constexpr int pointsPerWindow = 350;
    static constexpr float initialFinestWindow = 0.014512472f; // 640 samples at 44.1 kHz

    explicit SignalDisplayProc (AudioProcessorGraphTS* graph);
    ~SignalDisplayProc() override;

    const juce::String getName() const override { return "SignalDisplay"; }
    void prepareToPlay (double sampleRate, int maxBlockSize) override;
    void processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    using NodeProc::processBlock;

    SignalCapture& getCapture (int index) noexcept { return *captures[(size_t) index]; }
    int getNumCaptures() const noexcept { return (int) captures.size(); }

    // Deletes every capture (levels, rings, lock).
    void deleteCaptures();

    // Not the audio thread. Switching memory on demand on frees the levels of every capture (they
    // return with setCapturesShown); switching it off gives every capture its levels again.
    void setMemoryOnDemand (bool onDemand);
    bool isMemoryOnDemand() const noexcept { return memoryOnDemand; }

    // Not the audio thread. With memory on demand, capture k records exactly while shown[k] is
    // true (its levels are built when it starts and freed when it stops); otherwise nothing
    // changes.
    void setCapturesShown (const std::array<bool, numCaptures>& shown);

private:
    void pushInto (SignalCapture& capture, const float* samples, int n, double startTime);

    std::vector<std::unique_ptr<SignalCapture>> captures;
    juce::AudioBuffer<float> intake;
    bool memoryOnDemand = false;
};

} // namespace dvfx
