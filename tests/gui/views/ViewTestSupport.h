#pragma once

// Shared by the tests of the modulation panels: the live node behind a node id, the host parameter
// a control is tagged with, and a block of a node run directly on a private buffer.

#include "gui/support/BoundWidgetFixture.h"
#include "product/definitions/Identifiers.h"
#include "product/processor/FenwarpAudioProcessor.h"

namespace fwtest::gui
{

// The processor of the graph node `id`, as a T (null when absent or of another type).
template <typename T>
T* liveNode(FenwarpAudioProcessor& processor, uint32_t id)
{
    auto* node = processor.getGraph().getNodeForId(id);
    return node != nullptr ? dynamic_cast<T*>(node->getProcessor()) : nullptr;
}

// The host parameter index a control carries ("parameterid"), -1 for none.
inline int parameterTag(const juce::Component& component)
{
    const auto& tag = component.getProperties()[dvfx::ids::parameterid];
    return tag.isVoid() ? -1 : (int) tag;
}

// Runs the node over `samples` samples in blocks of 512 on a zeroed buffer (no modulation on its
// inputs) and returns channel `channel` of every block, joined.
inline std::vector<double> runNode(juce::AudioProcessor& node, int channels, int samples, int channel = 0)
{
    std::vector<double> out;
    juce::AudioBuffer<double> buffer(channels, 512);
    juce::MidiBuffer midi;
    for (int done = 0; done < samples; done += buffer.getNumSamples())
    {
        buffer.clear();
        node.processBlock(buffer, midi);
        const auto* data = buffer.getReadPointer(channel);
        out.insert(out.end(), data, data + buffer.getNumSamples());
    }
    return out;
}

// A "cable" node: one modulation rule from `source` to `target` (endpoint codes).
inline juce::ValueTree makeRule(int source, int target, double amp = 50.0, bool enabled = true)
{
    juce::ValueTree rule(dvfx::ids::cable);
    rule.setProperty(dvfx::ids::enabled, enabled, nullptr);
    rule.setProperty(dvfx::ids::source, source, nullptr);
    rule.setProperty(dvfx::ids::target, target, nullptr);
    rule.setProperty(dvfx::ids::amp, amp, nullptr);
    return rule;
}

// Processes silent blocks until the processor has served its routing requests (a switch that
// changes the signal path fades over a few blocks); false when it has not after 32 blocks.
inline bool serveRouting(FenwarpAudioProcessor& processor)
{
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    const auto pending = [&processor] { return processor.isRoutingDirty() || processor.isCleanSwitchPending(); };
    for (int block = 0; block < 32 && pending(); ++block)
    {
        buffer.clear();
        processor.processBlock(buffer, midi);
        pump(5);
    }
    return ! pending();
}

} // namespace fwtest::gui
