#include "gui/views/support/FrequencyViewFixture.h"

#include "dvfx/core/PresetFiles.h"
#include "dvfx/gui/ColorPalette.h"
#include "gui/support/BoundWidgetFixture.h"
#include "product/definitions/Identifiers.h"
#include "product/views/FrequencyView.h"
#include "product/views/FrequencyViewFilter.h"

#include <algorithm>
#include <cmath>

namespace fwtest::gui
{


FrequencyTestEditor::FrequencyTestEditor(FenwarpAudioProcessor& owner) : fenwarpGUI(owner)
{
    for (auto* child : getChildren())
        if (dynamic_cast<juce::GenericAudioProcessorEditor*>(child) != nullptr)
        {
            removeChildComponent(child);
            break;
        }
    setSize(700, 420);
}

void FrequencyViewFixture::SetUp()
{
    ASSERT_TRUE(hasDisplay()) << "editor tests need an X display: run them through tests/support/run-with-display.sh";
    useTrackedMouseButtons(true);
    processorInstance = makePreparedProcessor();
    editorInstance = std::make_unique<FrequencyTestEditor>(*processorInstance);
    window = std::make_unique<TopLevelWindow>(*editorInstance);
}

void FrequencyViewFixture::TearDown()
{
    juce::PopupMenu::dismissAllActiveMenus();
    pump(20);
    window.reset();
    editorInstance.reset();
    if (processorInstance != nullptr)
        processorInstance->releaseResources();
    processorInstance.reset();
    input::releaseEverything();
    pump(5);
    useTrackedMouseButtons(false);
}

juce::ValueTree FrequencyViewFixture::tree(const juce::Identifier& child) const
{
    return processorInstance->getPluginData().getChildWithName(child);
}

juce::ValueTree FrequencyViewFixture::band(int i) const
{
    return tree(dvfx::ids::filters).getChild(i);
}

juce::ValueTree FrequencyViewFixture::analyzer() const
{
    return tree(dvfx::ids::analyzer);
}

void FrequencyViewFixture::addToEditor(juce::Component& component, juce::Rectangle<int> bounds)
{
    editorInstance->addAndMakeVisible(component);
    component.setBounds(bounds);
}

void FrequencyViewFixture::startGesture()
{
    undoManager().clearUndoHistory();
}

void FrequencyViewFixture::finishGesture()
{
    waitForClosedTransaction(undoManager());
}

void FrequencyViewFixture::expectOneUndoStep(const juce::ValueTree& t, const juce::Identifier& property,
                                             const juce::var& before)
{
    fwtest::gui::expectOneUndoStep(undoManager(), t, property, before);
}

void FrequencyViewFixture::setBand(int i, std::initializer_list<std::pair<juce::Identifier, juce::var>> values)
{
    auto b = band(i);
    for (const auto& [id, v] : values)
        b.setProperty(id, v, nullptr);
}

void WithFrequencyView::SetUp()
{
    FrequencyViewFixture::SetUp();
    view = std::make_unique<FrequencyView>(&editor());
    addToEditor(*view, { 10, 10, 500, 250 });
}

void WithFrequencyView::TearDown()
{
    view.reset();
    FrequencyViewFixture::TearDown();
}

FrequencyViewFilter& WithFrequencyView::overlay(int i) const
{
    return *view->overlays[(size_t) i];
}

void FrequencyViewFixture::useScheme(const juce::String& name)
{
    const auto file = juce::File(FENWARP_TEST_DATA_DIR).getChildFile("ColorSchemes").getChildFile(name + ".xml");
    ASSERT_TRUE(file.existsAsFile()) << name;
    ASSERT_TRUE(file.copyFileTo(dvfx::getDataSubfolder("ColorSchemes").getChildFile(file.getFileName())));
    ASSERT_TRUE(editor().getPalette()->loadScheme(name));
    editor().addDefaultColors();
    editor().repaint();
}

void FrequencyViewFixture::setColour(const juce::Identifier& id, juce::Colour colour)
{
    editor().getPalette()->setColor(id, colour);
}

namespace
{
std::vector<juce::Component*> menuItemsOf(juce::Component& menu)
{
    std::vector<juce::Component*> items;
    for (auto* c : menu.getChildren())
        if (c->isVisible() && c->getHeight() > 0 && c->getAccessibilityHandler() != nullptr)
            items.push_back(c);
    std::sort(items.begin(), items.end(), [](auto* a, auto* b) { return a->getY() < b->getY(); });
    return items;
}

juce::Component* openMenuIn(juce::Component& editor)
{
    return findChild<juce::Component>(editor, [](juce::Component& c) { return c.getName() == "menu" && c.isVisible(); });
}
} // namespace

juce::Component* FrequencyViewFixture::waitForMenu()
{
    juce::Component* menu = nullptr;
    pumpUntil([&] { return (menu = openMenuIn(editor())) != nullptr; }, 1000);
    return menu;
}

juce::StringArray FrequencyViewFixture::menuTexts()
{
    juce::StringArray texts;
    if (auto* menu = waitForMenu())
        for (auto* item : menuItemsOf(*menu))
        {
            auto* handler = item->getAccessibilityHandler();
            const bool ticked = handler->getCurrentState().isChecked();
            texts.add((ticked ? "[x]" : "") + handler->getTitle());
        }
    return texts;
}

bool FrequencyViewFixture::chooseMenuItem(const juce::String& text)
{
    auto* menu = waitForMenu();
    if (menu == nullptr)
        return false;
    for (auto* item : menuItemsOf(*menu))
        if (item->getAccessibilityHandler()->getTitle() == text)
        {
            // A release in the first 250 ms of a menu counts as the end of the click that opened it.
            pump(300);
            input::click(*item, input::centreOf(*item));
            pumpUntil([this] { return openMenuIn(editor()) == nullptr; }, 1000);
            pump(20);
            return true;
        }
    return false;
}

void FrequencyViewFixture::processSine(int blocks, double frequency, float amplitude)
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
