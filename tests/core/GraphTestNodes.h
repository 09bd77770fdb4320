/*
 * Supplies the processors graph tests are built from: an inert owner with the same layout on input
 * and output, and two kinds of node that work in place on double-precision audio. Both nodes set
 * their latency during construction, before a block can run. One hands each block to a function
 * from the test and counts it; the other delays samples through ring buffers. The count and the
 * delay state carry over between blocks and nothing here resets them, so a fresh start needs a new
 * node.
 */
#pragma once

#include "dvfx/core/AudioProcessorGraphTS.h"
#include "dvfx/core/NodeProc.h"

#include <functional>

namespace graphtest
{

// Owner processor of a graph: its first input bus decides whether the graph is stereo.
struct Owner : juce::AudioProcessor
{
    explicit Owner(bool stereo)
        : juce::AudioProcessor(BusesProperties()
                                   .withInput("Input", stereo ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono(), true)
                                   .withOutput("Output", stereo ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono(), true))
    {
    }

    const juce::String getName() const override { return "Owner"; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}
};

// A node whose block runs a test-supplied function; reports a fixed latency.
struct FnNode : dvfx::NodeProc
{
    using Fn = std::function<void(juce::AudioBuffer<double>&, juce::MidiBuffer&)>;

    FnNode(AudioProcessorGraphTS* g, int ins, int outs, Fn f = {}, int latency = 0) : dvfx::NodeProc(g, ins, outs), fn(std::move(f))
    {
        setLatencySamples(latency);
    }

    void processBlock(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override
    {
        // Counted before the check, so blocks without a function count too.
        ++blocks;
        // Calling an empty std::function throws; without one the buffer passes unchanged.
        if (fn)
            fn(buffer, midi);
    }
    using dvfx::NodeProc::processBlock;

    Fn fn;
    int blocks = 0;
};

// Pure delay by a whole number of samples on every channel, reporting it as latency.
struct DelayNode : dvfx::NodeProc
{
    DelayNode(AudioProcessorGraphTS* g, int channels, int delaySamples)
        : dvfx::NodeProc(g, channels, channels), delay(delaySamples)
    {
        setLatencySamples(delaySamples);
        // Each line gets delaySamples + 1 zeroed slots, so a delay of 0 still has one and the
        // modulo below never divides by zero. delaySamples must not be negative.
        lines.resize(static_cast<size_t>(channels));
        for (auto& l : lines)
            l.assign(static_cast<size_t>(delaySamples + 1), 0.0);
    }

    void processBlock(juce::AudioBuffer<double>& buffer, juce::MidiBuffer&) override
    {
        // Buffer channels beyond the allocated lines pass through undelayed.
        for (int ch = 0; ch < buffer.getNumChannels() && ch < static_cast<int>(lines.size()); ++ch)
        {
            auto& l = lines[static_cast<size_t>(ch)];
            auto* d = buffer.getWritePointer(ch);
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                // Store the input first, because the output overwrites d[i].
                l[static_cast<size_t>(pos[ch % 2] % l.size())] = d[i];
                ++pos[ch % 2];
                // After the increment, pos points at the oldest slot. With a delay of 2 there are
                // 3 slots: the sample stored at pos 0 is read when pos reaches 3, two samples
                // later.
                d[i] = l[static_cast<size_t>(pos[ch % 2] % l.size())];
            }
        }
    }
    using dvfx::NodeProc::processBlock;

    int delay;
    std::vector<std::vector<double>> lines;
    size_t pos[2] = { 0, 0 };
};

} // namespace graphtest
