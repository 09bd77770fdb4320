#pragma once

// Modulation of a live engine in the curve view tests: a rule from MIDI controller 1 to an engine's
// modulation input, and audio with the controller at its top until the engine runs with the offset.

#include "gui/views/ViewTestSupport.h"

#include <algorithm>

namespace fwtest::gui
{

// The rule from controller 1 (MIDI node 275, output 0) to `target` (node id x 256 + input) at
// `amountPercent`, realised, then 40 blocks with the controller at 127: the engine input carries
// amountPercent / 100 (times the parameter's modulation depth).
inline void modulateByController(FenwarpAudioProcessor& processor, int target, double amountPercent)
{
    processor.getPluginData().getChildWithName(dvfx::ids::cablelist).appendChild(makeRule(275 * 256 + 0, target, amountPercent), nullptr);
    ASSERT_TRUE(serveRouting(processor));
    const int channels = std::max(processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    juce::AudioBuffer<float> audio(channels, 512);
    for (int block = 0; block < 40; ++block)
    {
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::controllerEvent(1, 1, 127), 0);
        audio.clear();
        processor.processBlock(audio, midi);
    }
}

} // namespace fwtest::gui
