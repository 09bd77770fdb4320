#include "gui/views/support/ViewFixture.h"

#include "dvfx/core/PresetFiles.h"
#include "dvfx/gui/ColorPalette.h"

namespace fwtest::gui
{

ViewTestEditor::ViewTestEditor(FenwarpAudioProcessor& owner) : fenwarpGUI(owner)
{
    // The placeholder content goes; tests add their sections.
    for (auto* child : getChildren())
        if (dynamic_cast<juce::GenericAudioProcessorEditor*>(child) != nullptr)
        {
            removeChildComponent(child);
            break;
        }
    setSize(700, 420);
}

void ViewTestEditor::paint(juce::Graphics& g)
{
    g.fillAll(getColor("backgroundbottom"));
    g.setColour(getColor("backgroundtop"));
    for (const auto& panel : panels)
        g.fillRect(panel);
}

void ViewFixture::SetUp()
{
    ASSERT_TRUE(hasDisplay()) << "editor tests need an X display: run them through tests/support/run-with-display.sh";
    useTrackedMouseButtons(true);
    processorInstance = makePreparedProcessor();
    editorInstance = std::make_unique<ViewTestEditor>(*processorInstance);
    window = std::make_unique<TopLevelWindow>(*editorInstance);
}

void ViewFixture::TearDown()
{
    window.reset();
    editorInstance.reset();
    if (processorInstance != nullptr)
        processorInstance->releaseResources();
    processorInstance.reset();
    input::releaseEverything();
    pump(5);
    useTrackedMouseButtons(false);
}

juce::ValueTree ViewFixture::tree(const juce::Identifier& child) const
{
    return processorInstance->getPluginData().getChildWithName(child);
}

void ViewFixture::addToEditor(juce::Component& component, juce::Rectangle<int> bounds, juce::Rectangle<float> panel)
{
    editorInstance->addAndMakeVisible(component);
    component.setBounds(bounds);
    if (! panel.isEmpty())
        editorInstance->panels.push_back(panel.translated((float) bounds.getX(), (float) bounds.getY()));
    editorInstance->repaint();
}

void ViewFixture::startGesture()
{
    undoManager().clearUndoHistory();
}

void ViewFixture::finishGesture()
{
    pump(30);
    EXPECT_TRUE(pumpUntil([this] { return undoManager().getNumActionsInCurrentTransaction() == 0; }, 3000))
        << "the editor did not close the undo transaction";
}

void ViewFixture::expectOneUndoStep(const juce::ValueTree& t, const juce::Identifier& property, const juce::var& before)
{
    ASSERT_TRUE(undoManager().canUndo()) << "nothing to undo";
    undoManager().undo();
    EXPECT_EQ(t.getProperty(property), before) << "one undo step takes it back";
    EXPECT_FALSE(undoManager().canUndo()) << "the gesture left more than one undo step";
}

void ViewFixture::useScheme(const juce::String& name)
{
    const auto file = juce::File(FENWARP_TEST_DATA_DIR).getChildFile("ColorSchemes").getChildFile(name + ".xml");
    ASSERT_TRUE(file.existsAsFile()) << name;
    ASSERT_TRUE(file.copyFileTo(dvfx::getDataSubfolder("ColorSchemes").getChildFile(file.getFileName())));
    ASSERT_TRUE(editor().getPalette()->loadScheme(name));
    editor().addDefaultColors();
    editor().repaint();
}

juce::Image ViewFixture::pictureInEditor(juce::Component& component, float scale)
{
    return editor().createComponentSnapshot(editor().getLocalArea(&component, component.getLocalBounds()), true, scale);
}

void ViewFixture::processSine(int blocks, double frequency, float amplitude)
{
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    const double step = juce::MathConstants<double>::twoPi * frequency / 48000.0;
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto v = (float) (amplitude * std::sin(sinePhase));
            sinePhase = std::fmod(sinePhase + step, juce::MathConstants<double>::twoPi);
            buffer.setSample(0, i, v);
            buffer.setSample(1, i, v);
        }
        processorInstance->processBlock(buffer, midi);
        midi.clear();
    }
}

} // namespace fwtest::gui
