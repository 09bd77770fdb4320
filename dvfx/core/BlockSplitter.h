#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace dvfx
{

// Cuts host blocks that are longer than the prepared block size into consecutive sub-blocks and
// hands each, with the MIDI events of its span re-timed to it, back to the processor's block
// operation. Audio thread; allocation-free for up to 31 channels once prepared.
class BlockSplitter
{
public:
    // The longest block passed on; the processor sets it to its prepared block size.
    void setSubBlockSize(int size) noexcept { subBlockSize = juce::jmax(1, size); }
    int getSubBlockSize() const noexcept { return subBlockSize; }

    // Makes room for the MIDI of one sub-block. Not on the audio thread.
    void prepareMidi(size_t bytes) { subMidi.ensureSize(bytes); }

    // False when the block fits into one sub-block (nothing done). Otherwise calls
    // processor.processBlock (sub-buffer, sub-MIDI) for every sub-block and returns true.
    template <typename Processor, typename Sample>
    bool process(Processor& processor, juce::AudioBuffer<Sample>& buffer, juce::MidiBuffer& midi)
    {
        const int total = buffer.getNumSamples();
        if (total <= subBlockSize)
            return false;

        const int numChannels = buffer.getNumChannels();
        Sample* const* hostChannels = buffer.getArrayOfWritePointers();

        constexpr int stackChannels = 31;
        Sample* stackTable[stackChannels] = {};
        std::vector<Sample*> heapTable;
        Sample** table = stackTable;
        if (numChannels > stackChannels)
        {
            heapTable.resize((size_t) numChannels);
            table = heapTable.data();
        }

        for (position = 0; position < total;)
        {
            const int length = juce::jmin(subBlockSize, total - position);
            for (int c = 0; c < numChannels; ++c)
                table[c] = hostChannels[c] + position;

            juce::AudioBuffer<Sample> sub(table, numChannels, length);

            subMidi.clear();
            for (const auto metadata : midi)
            {
                if (metadata.samplePosition < position)
                    continue;
                if (metadata.samplePosition >= position + length)
                    break;
                subMidi.addEvent(metadata.data, metadata.numBytes, metadata.samplePosition - position);
            }

            // The sub-block re-enters this splitter, which leaves the offset alone for it.
            processor.processBlock(sub, subMidi);
            position += length;
        }
        position = 0;
        return true;
    }

    // Offset in samples of the sub-block being processed within its host block (0 for a block
    // that is not split). Audio thread.
    int getSubBlockOffset() const noexcept { return position; }

    // The largest block size the processor ever prepares for.
    static constexpr int maxBlockSize = 1024;

private:
    juce::MidiBuffer subMidi;
    int subBlockSize = maxBlockSize;
    int position = 0;
};

} // namespace dvfx
