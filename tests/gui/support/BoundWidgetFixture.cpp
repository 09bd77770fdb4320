/*
 * Checks what a gesture on a bound widget leaves in the undo history, with helpers for host
 * parameters, colour schemes and pictures. The order matters: startGesture empties the history,
 * the test sends its input, finishGesture waits for the transaction to close, and
 * expectOneUndoStep then spends the one undo itself.
 */
#include "gui/support/BoundWidgetFixture.h"

#include "dvfx/core/PluginProcessor.h"
#include "dvfx/core/PresetFiles.h"
#include "dvfx/gui/ColorPalette.h"

namespace fwtest::gui
{

dvfx::HostParam* findHostParam(dvfx::PluginProcessor& processor, const juce::ValueTree& tree, const juce::Identifier& property)
{
    for (int i = 0; i < processor.getNumHostParams(); ++i)
        if (auto* parameter = processor.getHostParam(i);
            parameter != nullptr && parameter->getTree() == tree && parameter->getProperty() == property)
            return parameter;
    return nullptr;
}

PropertyWatch::PropertyWatch(juce::ValueTree t, juce::Identifier p) : tree(std::move(t)), property(std::move(p))
{
    tree.addListener(this);
}

PropertyWatch::~PropertyWatch()
{
    tree.removeListener(this);
}

void PropertyWatch::valueTreePropertyChanged(juce::ValueTree& changed, const juce::Identifier& changedProperty)
{
    // A tree's listener also hears changes in its children, so the node is compared too; == asks
    // for the same node, not equal content.
    if (changed == tree && changedProperty == property)
        ++changes;
}

void BoundWidgetFixture::startGesture()
{
    undoManager().clearUndoHistory();
}

void BoundWidgetFixture::finishGesture()
{
    pump(30);
    // An empty current transaction is the sign that the editor has begun a new one.
    EXPECT_TRUE(pumpUntil([this] { return undoManager().getNumActionsInCurrentTransaction() == 0; }, 3000))
        << "the editor did not close the undo transaction";
}

void BoundWidgetFixture::expectOneUndoStep(const juce::ValueTree& tree, const juce::Identifier& property,
                                           const juce::var& before)
{
    ASSERT_TRUE(undoManager().canUndo()) << "nothing to undo";
    undoManager().undo();
    EXPECT_EQ(tree.getProperty(property), before) << "one undo step takes it back";
    EXPECT_FALSE(undoManager().canUndo()) << "the gesture left more than one undo step";
}

void BoundWidgetFixture::useScheme(const juce::String& name)
{
    const auto file = juce::File(FENWARP_TEST_DATA_DIR).getChildFile("ColorSchemes").getChildFile(name + ".xml");
    ASSERT_TRUE(file.existsAsFile()) << name;
    // The copy comes first, so that the scheme is in the data folder when it is loaded by name.
    ASSERT_TRUE(file.copyFileTo(dvfx::getDataSubfolder("ColorSchemes").getChildFile(file.getFileName())));
    ASSERT_TRUE(editor().getPalette()->loadScheme(name));
    editor().repaint();
}

juce::Image BoundWidgetFixture::pictureInEditor(juce::Component& component, float scale)
{
    // Snapshots the editor rather than the component, so whatever the editor paints behind it is
    // included.
    return editor().createComponentSnapshot(editor().getLocalArea(&component, component.getLocalBounds()), true, scale);
}

} // namespace fwtest::gui
