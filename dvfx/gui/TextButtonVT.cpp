/*
 * Couples the toggle state to the tree by listening at both ends: clicks go out through
 * buttonClicked, and tree changes come back through valueTreePropertyChanged.
 */
#include "dvfx/gui/TextButtonVT.h"

namespace dvfx
{

TextButtonVT::TextButtonVT(const juce::String& name) : juce::TextButton(name)
{
    addListener(this);
    tree.addListener(this);
}

TextButtonVT::~TextButtonVT()
{
    tree.removeListener(this);
    removeListener(this);
}

void TextButtonVT::buttonClicked(juce::Button*)
{
    if (tree.isValid() && ! property.isNull())
        tree.setProperty(property, getToggleState(), undoManager);
}

void TextButtonVT::valueTreePropertyChanged(juce::ValueTree& changed, const juce::Identifier& changedProperty)
{
    // A tree listener also hears changes in child trees, so both the tree and the property must
    // match.
    if (changed == tree && changedProperty == property)
        setToggleState((bool) tree.getProperty(property), juce::dontSendNotification);
}

} // namespace dvfx
