#pragma once

// The fixture of the live curve view tests: a view of type View at 202 x 202 in the editor, made
// again on demand, and modulation of a live engine: a rule from MIDI controller 1 to an engine's
// modulation input, and audio with the controller at its top until the engine runs with the offset.

#include "gui/support/BoundWidgetFixture.h"
#include "gui/views/ViewTestSupport.h"

#include <algorithm>
#include <memory>

namespace fwtest::gui
{

template <typename View>
class CurveViewFixture : public BoundWidgetFixture
{
protected:
    void TearDown() override
    {
        view.reset();
        BoundWidgetFixture::TearDown();
    }
    // Replaces the view by a new one (its constructor reads the tree as it stands now).
    void makeView()
    {
        view.reset();
        view = std::make_unique<View>(&editor());
        addToEditor(*view, { 20, 20, 202, 202 });
    }
    // The rule from controller 1 (MIDI node 275, output 0) to `target` (node id x 256 + input) at
    // `amountPercent`, realised, then 40 blocks with the controller at 127: the engine input
    // carries amountPercent / 100 (times the parameter's modulation depth).
    void modulateByController(int target, double amountPercent)
    {
        auto& p = processor();
        p.getPluginData().getChildWithName(dvfx::ids::cablelist).appendChild(makeRule(275 * 256 + 0, target, amountPercent), nullptr);
        ASSERT_TRUE(serveRouting(p));
        const int channels = std::max(p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
        juce::AudioBuffer<float> audio(channels, 512);
        for (int block = 0; block < 40; ++block)
        {
            juce::MidiBuffer midi;
            midi.addEvent(juce::MidiMessage::controllerEvent(1, 1, 127), 0);
            audio.clear();
            p.processBlock(audio, midi);
        }
    }

    std::unique_ptr<View> view;
};

} // namespace fwtest::gui
