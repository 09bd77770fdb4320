#pragma once

#include "dvfx/core/DataTree.h"
#include "dvfx/gui/PluginComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace dvfx
{

// A toggle button showing an icon (set with DrawableButton::setImages) on the look and feel's
// button background ("on" colour while toggled on), bound to one boolean property: a click flips
// the toggle state and writes it through the undo manager; a change of the property (undo, a
// preset, automation) sets the toggle state without writing back. Hovering or pressing writes
// nothing. The icon fills the button up to 3 px plus the icon margin from each edge, shifted by
// the icon offset.
class IconButtonVT : public juce::DrawableButton, public PluginComponent, public juce::Button::Listener
{
public:
    explicit IconButtonVT(const juce::String& name);
    ~IconButtonVT() override;

    // Binds the toggle state to `property` of `tree` (shown at once) and makes clicks toggle it.
    void attachToProperty(const juce::ValueTree& tree, const juce::Identifier& property, juce::UndoManager* undoManager);

    void setIconMargin(float margin);
    void setIconOffset(float x, float y);

    juce::Rectangle<float> getImageBounds() const override;
    void buttonClicked(juce::Button*) override;

    float getIconMargin() const noexcept { return iconMargin; }
    // Shift of the icon area; owners may also set it directly and lay the button out again.
    juce::Point<float> iconOffset;

private:
    float iconMargin = 0.0f;
    DataTree dataTree;
    juce::Identifier property;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(IconButtonVT)
};

} // namespace dvfx
