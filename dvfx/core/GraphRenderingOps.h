#pragma once

#include "dvfx/core/AudioProcessorGraphTS.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

// The operations of a render sequence and the planner that computes one. Operations run on the audio
// thread over the graph's rendering buffer (one channel per rendering channel, channel 0 always zero)
// and its MIDI buffers; they allocate nothing while they run.
namespace GraphRenderingOps
{

using MidiBuffers = juce::OwnedArray<juce::MidiBuffer>;

class AudioGraphRenderingOpBase
{
public:
    AudioGraphRenderingOpBase() = default;
    virtual ~AudioGraphRenderingOpBase() = default;

    virtual void perform(juce::AudioBuffer<double>& buffer, const MidiBuffers& midi, int numSamples) = 0;
    virtual void perform(juce::AudioBuffer<float>& buffer, const MidiBuffers& midi, int numSamples) = 0;

    JUCE_DECLARE_NON_COPYABLE(AudioGraphRenderingOpBase)
};

// Implements both precisions through one generic perform of the derived operation.
template <class Child>
class AudioGraphRenderingOp : public AudioGraphRenderingOpBase
{
public:
    void perform(juce::AudioBuffer<double>& buffer, const MidiBuffers& midi, int numSamples) override
    {
        static_cast<Child*>(this)->performGeneric(buffer, midi, numSamples);
    }

    void perform(juce::AudioBuffer<float>& buffer, const MidiBuffers& midi, int numSamples) override
    {
        static_cast<Child*>(this)->performGeneric(buffer, midi, numSamples);
    }
};

class ClearChannelOp : public AudioGraphRenderingOp<ClearChannelOp>
{
public:
    explicit ClearChannelOp(int channelToClear) noexcept : channel(channelToClear) {}

    template <typename Sample>
    void performGeneric(juce::AudioBuffer<Sample>& buffer, const MidiBuffers&, int numSamples)
    {
        if (! buffer.hasBeenCleared())
            juce::FloatVectorOperations::clear(buffer.getWritePointer(channel), numSamples);
    }

    const int channel;
};

class CopyChannelOp : public AudioGraphRenderingOp<CopyChannelOp>
{
public:
    CopyChannelOp(int source, int dest) noexcept : sourceChannel(source), destChannel(dest) {}

    template <typename Sample>
    void performGeneric(juce::AudioBuffer<Sample>& buffer, const MidiBuffers&, int numSamples)
    {
        if (! buffer.hasBeenCleared())
            juce::FloatVectorOperations::copy(buffer.getWritePointer(destChannel), buffer.getReadPointer(sourceChannel), numSamples);
    }

    const int sourceChannel, destChannel;
};

class AddChannelOp : public AudioGraphRenderingOp<AddChannelOp>
{
public:
    AddChannelOp(int source, int dest) noexcept : sourceChannel(source), destChannel(dest) {}

    template <typename Sample>
    void performGeneric(juce::AudioBuffer<Sample>& buffer, const MidiBuffers&, int numSamples)
    {
        if (! buffer.hasBeenCleared())
            juce::FloatVectorOperations::add(buffer.getWritePointer(destChannel), buffer.getReadPointer(sourceChannel), numSamples);
    }

    const int sourceChannel, destChannel;
};

class GainChannelOp : public AudioGraphRenderingOp<GainChannelOp>
{
public:
    GainChannelOp(int channelToScale, double gainToApply) noexcept : channel(channelToScale), gain(gainToApply) {}

    template <typename Sample>
    void performGeneric(juce::AudioBuffer<Sample>& buffer, const MidiBuffers&, int numSamples)
    {
        if (! buffer.hasBeenCleared())
            juce::FloatVectorOperations::multiply(buffer.getWritePointer(channel), static_cast<Sample>(gain), numSamples);
    }

    const int channel;
    const double gain;
};

class CopyWithGainChannelOp : public AudioGraphRenderingOp<CopyWithGainChannelOp>
{
public:
    CopyWithGainChannelOp(int source, int dest, double gainToApply) noexcept
        : sourceChannel(source), destChannel(dest), gain(gainToApply)
    {
    }

    template <typename Sample>
    void performGeneric(juce::AudioBuffer<Sample>& buffer, const MidiBuffers&, int numSamples)
    {
        juce::FloatVectorOperations::copyWithMultiply(buffer.getWritePointer(destChannel), buffer.getReadPointer(sourceChannel),
                                                      static_cast<Sample>(gain), numSamples);
    }

    const int sourceChannel, destChannel;
    const double gain;
};

class AddWithGainChannelOp : public AudioGraphRenderingOp<AddWithGainChannelOp>
{
public:
    AddWithGainChannelOp(int source, int dest, double gainToApply) noexcept
        : sourceChannel(source), destChannel(dest), gain(gainToApply)
    {
    }

    template <typename Sample>
    void performGeneric(juce::AudioBuffer<Sample>& buffer, const MidiBuffers&, int numSamples)
    {
        juce::FloatVectorOperations::addWithMultiply(buffer.getWritePointer(destChannel), buffer.getReadPointer(sourceChannel),
                                                     static_cast<Sample>(gain), numSamples);
    }

    const int sourceChannel, destChannel;
    const double gain;
};

class ClearMidiBufferOp : public AudioGraphRenderingOp<ClearMidiBufferOp>
{
public:
    explicit ClearMidiBufferOp(int buffer) noexcept : bufferNum(buffer) {}

    template <typename Sample>
    void performGeneric(juce::AudioBuffer<Sample>&, const MidiBuffers& midi, int)
    {
        midi.getUnchecked(bufferNum)->clear();
    }

    const int bufferNum;
};

class CopyMidiBufferOp : public AudioGraphRenderingOp<CopyMidiBufferOp>
{
public:
    CopyMidiBufferOp(int source, int dest) noexcept : sourceBuffer(source), destBuffer(dest) {}

    template <typename Sample>
    void performGeneric(juce::AudioBuffer<Sample>&, const MidiBuffers& midi, int)
    {
        // Event by event into the room the buffer has (an assignment would copy the storage).
        if (sourceBuffer == destBuffer)
            return;
        auto* dest = midi.getUnchecked(destBuffer);
        dest->clear();
        dest->addEvents(*midi.getUnchecked(sourceBuffer), 0, -1, 0);
    }

    const int sourceBuffer, destBuffer;
};

class AddMidiBufferOp : public AudioGraphRenderingOp<AddMidiBufferOp>
{
public:
    AddMidiBufferOp(int source, int dest) noexcept : sourceBuffer(source), destBuffer(dest) {}

    template <typename Sample>
    void performGeneric(juce::AudioBuffer<Sample>&, const MidiBuffers& midi, int numSamples)
    {
        midi.getUnchecked(destBuffer)->addEvents(*midi.getUnchecked(sourceBuffer), 0, numSamples, 0);
    }

    const int sourceBuffer, destBuffer;
};

// Delays one rendering channel in place by a whole number of samples; the line keeps its content from
// block to block.
class DelayChannelOp : public AudioGraphRenderingOp<DelayChannelOp>
{
public:
    DelayChannelOp(int channelToDelay, int delaySamples)
        : lineF(static_cast<size_t>(delaySamples + 1), 0.0f),
          lineD(static_cast<size_t>(delaySamples + 1), 0.0),
          channel(channelToDelay),
          bufferSize(delaySamples + 1),
          writeIndex(delaySamples)
    {
    }

    template <typename Sample>
    void performGeneric(juce::AudioBuffer<Sample>& buffer, const MidiBuffers&, int numSamples)
    {
        auto& line = lineFor(static_cast<Sample*>(nullptr));
        auto* data = buffer.getWritePointer(channel);

        for (int i = 0; i < numSamples; ++i)
        {
            line[static_cast<size_t>(writeIndex)] = data[i];
            data[i] = line[static_cast<size_t>(readIndex)];

            if (++readIndex >= bufferSize)
                readIndex = 0;
            if (++writeIndex >= bufferSize)
                writeIndex = 0;
        }
    }

    int getDelay() const noexcept { return bufferSize - 1; }

private:
    std::vector<float>& lineFor(float*) noexcept { return lineF; }
    std::vector<double>& lineFor(double*) noexcept { return lineD; }

    std::vector<float> lineF;
    std::vector<double> lineD;

public:
    const int channel;

private:
    const int bufferSize;
    int readIndex = 0;
    int writeIndex;
};

// Runs one node's processor over its list of rendering channels.
class ProcessBufferOp : public AudioGraphRenderingOp<ProcessBufferOp>
{
public:
    ProcessBufferOp(const AudioProcessorGraphTS::Node::Ptr& node, const std::vector<int>& channelList, int totalChannels,
                    int midiBuffer);

    template <typename Sample>
    void performGeneric(juce::AudioBuffer<Sample>& buffer, const MidiBuffers& midi, int numSamples);

    // Sizes the conversion buffer of a single-precision processor for blocks of up to blockSize
    // samples, so that no block has to. Called when the sequence is installed (not on the audio
    // thread).
    void prepareScratch(int blockSize);

    const AudioProcessorGraphTS::Node::Ptr node;
    juce::AudioProcessor* const processor;
    const std::vector<int> channels;
    const int numChannels;
    const int midiBufferToUse;

private:
    void callProcessor(juce::AudioBuffer<float>& view, juce::MidiBuffer& midi);
    void callProcessor(juce::AudioBuffer<double>& view, juce::MidiBuffer& midi);

    std::vector<float*> channelPointersF;
    std::vector<double*> channelPointersD;
    juce::AudioBuffer<float> scratchF;

    std::vector<float*>& pointersFor(float*) noexcept { return channelPointersF; }
    std::vector<double*>& pointersFor(double*) noexcept { return channelPointersD; }
};

template <typename Sample>
void ProcessBufferOp::performGeneric(juce::AudioBuffer<Sample>& buffer, const MidiBuffers& midi, int numSamples)
{
    auto& pointers = pointersFor(static_cast<Sample*>(nullptr));
    for (int i = 0; i < numChannels; ++i)
        pointers[static_cast<size_t>(i)] = buffer.getWritePointer(channels[static_cast<size_t>(i)]);

    juce::AudioBuffer<Sample> view(pointers.data(), numChannels, numSamples);

    if (processor->isSuspended())
    {
        view.clear();
        return;
    }

    const juce::ScopedLock sl(processor->getCallbackLock());
    callProcessor(view, *midi.getUnchecked(midiBufferToUse));
}

// The planned sequence: operations and the numbers of rendering channels and MIDI buffers they use.
struct RenderingSequence
{
    std::vector<std::unique_ptr<AudioGraphRenderingOpBase>> ops;
    int numRenderingChannels = 1;
    int numMidiBuffers = 1;
    int totalLatency = 0;
};

// Plans a sequence for nodes in render order and the sorted connection list.
RenderingSequence planRenderingSequence(const std::vector<AudioProcessorGraphTS::Node*>& order,
                                        const std::vector<const AudioProcessorGraphTS::Connection*>& connections,
                                        const juce::AudioProcessor* audioOutputProcessor);

// Orders nodes so that every node comes before the nodes it feeds (insertion rule: each node goes
// just before the first already ordered node it feeds, else at the end). Cycles are allowed. Linear
// reachability per insertion.
std::vector<AudioProcessorGraphTS::Node*> orderNodes(const std::vector<AudioProcessorGraphTS::Node*>& nodesInListOrder,
                                                     const std::vector<const AudioProcessorGraphTS::Connection*>& connections);

} // namespace GraphRenderingOps
