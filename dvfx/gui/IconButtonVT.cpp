/*
 * Keeps a toggle button and one tree property in step: a property callback sets the toggle state,
 * and the button, listening to itself, writes the state back on a click. Until attachToProperty
 * has run, a click writes nothing.
 */
#include "dvfx/gui/IconButtonVT.h"

namespace dvfx
{

IconButtonVT::IconButtonVT(const juce::String& name) : juce::DrawableButton(name, ImageOnButtonBackground)
{
    // getImageBounds has its own 3 px and does not read this indent, so change both together.
    setEdgeIndent(3);
    addListener(this);
}

IconButtonVT::~IconButtonVT()
{
    removeListener(this);
}

void IconButtonVT::attachToProperty(const juce::ValueTree& tree, const juce::Identifier& newProperty,
                                    juce::UndoManager* undoManager)
{
    setClickingTogglesState(true);
    dataTree.setTree(tree, undoManager);
    property = newProperty;
    dataTree.addPropertyCallback(property, [this](const juce::var& value) {
        // Without dontSendNotification this update could come back through buttonClicked and write
        // the property again.
        setToggleState((bool) value, juce::dontSendNotification);
    });
}

void IconButtonVT::setIconMargin(float margin)
{
    iconMargin = margin;
    resized();
    repaint();
}

void IconButtonVT::setIconOffset(float x, float y)
{
    iconOffset = { x, y };
    resized();
    repaint();
}

juce::Rectangle<float> IconButtonVT::getImageBounds() const
{
    // With a margin of 2 the inset is 5, so a 24 px wide button leaves 14 px for the icon; below
    // 10 px the width stops at 0 instead of turning negative.
    const float inset = iconMargin + 3.0f;
    return juce::Rectangle<float>(inset, inset, std::max(0.0f, (float) getWidth() - 2.0f * inset),
                                  std::max(0.0f, (float) getHeight() - 2.0f * inset))
        .translated(iconOffset.x, iconOffset.y);
}

void IconButtonVT::buttonClicked(juce::Button*)
{
    // Only a click writes (after JUCE has flipped the toggle state): hovering, pressing and the
    // tree's own updates of the toggle state leave the property alone.
    if (dataTree.isValid() && ! property.isNull())
        dataTree[property] = getToggleState();
}

} // namespace dvfx
