#pragma once

// A running sine through a processor block by block, as the processing thread of the threaded
// processor tests runs it.

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace fwtest
{

class SineBlocks
{
public:
    SineBlocks(int blockSize, double frequency, double sampleRate)
        : block(2, blockSize), step(2.0 * juce::MathConstants<double>::pi * frequency / sampleRate)
    {
    }

    // Processes the next block of the sine (0.5 full scale on both channels); false when the
    // output holds a sample that is not finite.
    bool processNext(juce::AudioProcessor& processor)
    {
        for (int k = 0; k < block.getNumSamples(); ++k, phase += step)
            for (int c = 0; c < 2; ++c)
                block.setSample(c, k, (float) (0.5 * std::sin(phase)));
        processor.processBlock(block, midi);
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < block.getNumSamples(); ++k)
                if (! std::isfinite(block.getSample(c, k)))
                    return false;
        return true;
    }

private:
    juce::AudioBuffer<float> block;
    juce::MidiBuffer midi;
    double step;
    double phase = 0.0;
};

} // namespace fwtest
