/*
 * Gives components access to the editor they sit in, and through it to the processor, undo
 * manager, data tree and colours. The editor is looked up through the parent chain on first use
 * and then remembered, so these calls give useful results only once the component has been added
 * below an editor. Tree and colour queries fall back to an invalid tree or transparent colour
 * before that, whereas getProcessor() and getUndoManager() require the editor.
 */
#include "dvfx/gui/PluginComponent.h"

#include "dvfx/core/PluginProcessor.h"
#include "dvfx/gui/PluginEditor.h"

namespace dvfx
{

// A missing child gives an invalid tree, on which the next lookup is again invalid, so the chain
// needs no checks.
juce::ValueTree getChildOfChild(const juce::ValueTree& tree, const juce::Identifier& type1, const juce::Identifier& type2)
{
    return tree.getChildWithName(type1).getChildWithName(type2);
}

juce::Colour findColorFor(const juce::Component* component, const juce::String& id, const juce::String& fallbackId)
{
    // The search starts at the component itself, and the nearest PluginComponent or editor answers
    // for good, even when it can only return a transparent colour. The const_cast is needed
    // because the mix-in's getColor() may store the editor it finds.
    for (auto* c = component; c != nullptr; c = c->getParentComponent())
    {
        if (auto* mixIn = dynamic_cast<PluginComponent*>(const_cast<juce::Component*>(c)))
            return mixIn->getColor(id, fallbackId);
        if (auto* editor = dynamic_cast<const PluginEditor*>(c))
            return editor->getColor(id, fallbackId);
    }
    return {};
}

PluginEditor* PluginComponent::getPluginEditor()
{
    // A failed search is not remembered, so a call made too early, such as from a constructor, is
    // repeated later. A found editor is kept even if the component then moves to another parent.
    // The cast crosses from the mix-in to the Component side of the same object.
    if (owningEditor == nullptr)
        if (auto* self = dynamic_cast<juce::Component*>(this))
            owningEditor = self->findParentComponentOfClass<PluginEditor>();
    return owningEditor;
}

PluginProcessor& PluginComponent::getProcessor()
{
    // Precondition: an editor is among the parents, as the pointer is not checked.
    return getPluginEditor()->getPluginProcessor();
}

juce::UndoManager* PluginComponent::getUndoManager()
{
    return &getPluginEditor()->getUndoManager();
}

juce::ValueTree PluginComponent::getTreeChild(const juce::Identifier& type)
{
    auto* editor = getPluginEditor();
    return editor != nullptr ? editor->getTreeChild(type) : juce::ValueTree();
}

juce::ValueTree PluginComponent::getTreeGrandchild(const juce::Identifier& type1, const juce::Identifier& type2)
{
    auto* editor = getPluginEditor();
    return editor != nullptr ? getChildOfChild(editor->getDataTree(), type1, type2) : juce::ValueTree();
}

juce::Colour PluginComponent::getColor(const juce::String& id, const juce::String& fallbackId)
{
    auto* editor = getPluginEditor();
    return editor != nullptr ? editor->getColor(id, fallbackId) : juce::Colour();
}

void PluginComponent::applyColorsToChildren(juce::Component& parent)
{
    struct Entry
    {
        int colourId;
        const char* paletteId;
    };
    // Some ids belong to other classes: setColour() stores any id, and a Label hands its
    // explicitly set colours to the text editor it opens.
    static const Entry labelColours[] {
        { juce::Label::textColourId, "textmain" },
        { juce::Label::textWhenEditingColourId, "textmain" },
        { juce::TextEditor::highlightColourId, "selectionmain" },
        { juce::TextEditor::highlightedTextColourId, "textmain" },
        { juce::TextEditor::focusedOutlineColourId, "selectionmain" },
        { juce::CaretComponent::caretColourId, "textmain" },
    };
    static const Entry buttonColours[] {
        { juce::TextButton::buttonColourId, "backgroundtopmost" },
        { juce::TextButton::buttonOnColourId, "selectionmain" },
        { juce::TextButton::textColourOffId, "buttoncontent" },
        { juce::TextButton::textColourOnId, "buttoncontent" },
    };
    static const Entry comboBoxColours[] {
        { juce::ComboBox::backgroundColourId, "backgroundtopmost" },
        { juce::ComboBox::textColourId, "buttoncontent" },
        { juce::PopupMenu::backgroundColourId, "popupbackground" },
        { juce::ComboBox::arrowColourId, "buttoncontent" },
        { juce::Label::textColourId, "buttoncontent" },
        { juce::Label::textWhenEditingColourId, "buttoncontent" },
        { juce::TextEditor::highlightedTextColourId, "buttoncontent" },
        { juce::CaretComponent::caretColourId, "buttoncontent" },
    };

    // Generic over the table because the arrays differ in length. Colours are copied, so a later
    // palette change needs another call.
    const auto apply = [this](juce::Component& child, const auto& entries) {
        for (const auto& entry : entries)
            child.setColour(entry.colourId, getColor(entry.paletteId));
    };

    // Only direct children are visited, not their descendants. The casts also match subclasses, so
    // every kind of Button gets the TextButton ids; children of other classes stay untouched.
    for (auto* child : parent.getChildren())
    {
        if (dynamic_cast<juce::Label*>(child) != nullptr)
            apply(*child, labelColours);
        else if (dynamic_cast<juce::Button*>(child) != nullptr)
            apply(*child, buttonColours);
        else if (dynamic_cast<juce::ComboBox*>(child) != nullptr)
            apply(*child, comboBoxColours);
    }
}

} // namespace dvfx
