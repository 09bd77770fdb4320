/*
 * Keeps the last value of each watched controller and of pitch bend, and writes them as held
 * control signals. processBlock walks the messages in order, filling the outputs up to each one
 * before handleMessage changes the held values; receiveMidi does the same without writing. Program
 * changes go through an atomic that the message thread empties with postPendingProgramChange. The
 * channel setting follows the global tree through a listener.
 */
#include "dvfx/dsp/MidiProc.h"

#include "dvfx/core/PluginProcessor.h"
#include "product/definitions/Identifiers.h"

namespace dvfx
{

namespace
{
constexpr double controllerScale = 0.007874015748031496;  // 1/127
// Bend runs from -8192 to 8191, so each side has its own scale to reach full -1 and +1.
constexpr double bendUpScale = 0.00012208521548040532;    // 1/8191
constexpr double bendDownScale = 0.0001220703125;         // 1/8192
constexpr int controllers[12] = { 1, 2, 4, 7, 8, 10, 11, 70, 71, 72, 73, 75 };
} // namespace

int MidiProc::outputForController(int controller) noexcept
{
    // The place in the table is the output number, so controller 7 gives output 3; reordering the
    // table would move the outputs.
    for (int i = 0; i < 12; ++i)
        if (controllers[i] == controller)
            return i;
    return -1;
}

MidiProc::MidiProc(AudioProcessorGraphTS* g) : NodeProc(g, 1, numOutputs)
{
    audioInputsUnread = true; // it reads MIDI and writes held values
    if (g != nullptr)
        if (auto* owner = dynamic_cast<PluginProcessor*>(g->getOwner()))
        {
            globalParams = owner->getGlobalParams();
            setMidiChannel(static_cast<int>(globalParams.getProperty(ids::midich, 0)));
            globalParams.addListener(this);
        }
}

MidiProc::~MidiProc()
{
    globalParams.removeListener(this);
}

void MidiProc::valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property)
{
    // A listener also hears of changes in child trees, so the tree itself is compared as well as
    // the property.
    if (property == ids::midich && tree == globalParams)
        setMidiChannel(static_cast<int>(tree.getProperty(ids::midich, 0)));
}

bool MidiProc::postPendingProgramChange(juce::ValueTree& guiEvents)
{
    const int program = takePendingProgramChange();
    if (program < 0 || ! guiEvents.isValid())
        return false;

    juce::ValueTree event(ids::midipresetchange);
    event.setProperty(ids::val, program, nullptr);
    guiEvents.appendChild(event, nullptr);
    return true;
}

void MidiProc::writeHeld(juce::AudioBuffer<double>& buffer, int from, int to) noexcept
{
    if (to <= from)
        return;
    const int channels = juce::jmin(numOutputs, buffer.getNumChannels());
    for (int k = 0; k < channels; ++k)
        if (isOutputPinActive(k))
            juce::FloatVectorOperations::fill(buffer.getWritePointer(k) + from, held[static_cast<size_t>(k)], to - from);
}

void MidiProc::handleMessage(const juce::uint8* data, int size, int channelSetting, int& program) noexcept
{
    if (size < 1)
        return;

    const int status = data[0];
    const int type = status & 0xF0;
    const int d1 = size > 1 ? data[1] : 0;
    const int d2 = size > 2 ? data[2] : 0;

    // This stands before the channel test so that the reset works from any channel.
    if (type == 0xB0 && (d1 == 120 || d1 == 123))
    {
        held.fill(0.0);
        return;
    }

    // System messages carry no channel and never match a channel setting.
    const bool systemMessage = type == 0xF0;
    const int channel = (status & 0x0F) + 1;
    if (channelSetting != 0 && (systemMessage || channel != channelSetting))
        return;

    switch (type)
    {
        case 0xB0:
        {
            const int output = outputForController(d1);
            if (output >= 0 && size > 2)
                held[static_cast<size_t>(output)] = d2 * controllerScale;
            break;
        }
        case 0xE0:
        {
            if (size > 2)
            {
                // The two 7-bit halves form 0..16383 with the centre at 8192: d2 = 64 and d1 = 0
                // give 0, while 127 and 127 give 8191.
                const int bend = (d2 * 128 + d1) - 8192;
                held[pitchBendOutput] = bend >= 0 ? bend * bendUpScale : bend * bendDownScale;
            }
            break;
        }
        case 0xC0:
            if (size > 1)
                program = d1;
            break;
        default:
            break;
    }
}

void MidiProc::processBlock(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    // Program changes are seen also while no modulation rule uses a MIDI source; the outputs are
    // written only while connections leave the node.
    const bool writeOutputs = getNumConnectedOutputs() > 0;
    const int channelSetting = getMidiChannel();
    const int n = buffer.getNumSamples();
    int program = -1;
    int written = 0;

    for (const auto event : midi)
    {
        const int position = juce::jlimit(0, n, event.samplePosition);
        // Messages at one position share a single fill: with 64 samples and events at 10, 10 and
        // 40, the fills are 0..10, 10..40 and 40..64. A position past the end is clamped to n and
        // takes effect in the next block.
        if (writeOutputs && position > written)
        {
            writeHeld(buffer, written, position);
            written = position;
        }
        handleMessage(event.data, event.numBytes, channelSetting, program);
    }

    if (writeOutputs)
        writeHeld(buffer, written, n);

    // The last program change of the block wins and replaces one not yet collected.
    if (program >= 0)
        pendingProgram.store(program, std::memory_order_release);
}

void MidiProc::receiveMidi(const juce::MidiBuffer& midi) noexcept
{
    const int channelSetting = getMidiChannel();
    int program = -1;
    for (const auto event : midi)
        handleMessage(event.data, event.numBytes, channelSetting, program);
    if (program >= 0)
        pendingProgram.store(program, std::memory_order_release);
}

} // namespace dvfx
