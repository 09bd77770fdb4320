/*
 * Supplies the editor and the signal that view tests run against. createEditor makes the fixture's
 * editor a ViewTestEditor, which addToEditor relies on when it records panel rectangles for paint
 * to fill behind the components. processSine feeds the processor directly and keeps its phase
 * between calls.
 */
#include "gui/views/support/ViewFixture.h"

#include "dvfx/gui/ColorPalette.h"

namespace fwtest::gui
{

ViewTestEditor::ViewTestEditor(dvfx::PluginProcessor& owner) : BareEditor(owner)
{
    fenwarpGUI::addDefaultColors(*getPalette());
}

void ViewTestEditor::paint(juce::Graphics& g)
{
    g.fillAll(getColor("backgroundbottom"));
    g.setColour(getColor("backgroundtop"));
    for (const auto& panel : panels)
        g.fillRect(panel);
}

std::unique_ptr<BareEditor> ViewFixture::createEditor(FenwarpAudioProcessor& owner)
{
    return std::make_unique<ViewTestEditor>(owner);
}

juce::ValueTree ViewFixture::tree(const juce::Identifier& child) const
{
    return processor().getPluginData().getChildWithName(child);
}

void ViewFixture::addToEditor(juce::Component& component, juce::Rectangle<int> bounds, juce::Rectangle<float> panel)
{
    ToolkitFixture::addToEditor(component, bounds);
    // The panel moves from component to editor coordinates: bounds at (10, 10) and a panel at (0,
    // 22) give a fill at (10, 32). The cast holds because createEditor builds this type.
    if (! panel.isEmpty())
        static_cast<ViewTestEditor&>(editor()).panels.push_back(panel.translated((float) bounds.getX(), (float) bounds.getY()));
    editor().repaint();
}

void ViewFixture::processSine(int blocks, double frequency, float amplitude)
{
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    // Phase advance per sample at 48 kHz; 1000 Hz takes 48 samples per cycle.
    const double step = juce::MathConstants<double>::twoPi * frequency / 48000.0;
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto v = (float) (amplitude * std::sin(sinePhase));
            // Wrapping keeps the phase small, and the member carries it on, so consecutive calls
            // join without a jump.
            sinePhase = std::fmod(sinePhase + step, juce::MathConstants<double>::twoPi);
            buffer.setSample(0, i, v);
            buffer.setSample(1, i, v);
        }
        processor().processBlock(buffer, midi);
        // Drops any MIDI the processor left in the buffer, so it is not fed back as input to the
        // next block.
        midi.clear();
    }
}

} // namespace fwtest::gui
