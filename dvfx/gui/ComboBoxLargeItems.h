#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace dvfx
{

// A combo box whose menu opens inside the plug-in editor (or the box's top-level component when
// there is none), at least as wide as the box, with the selected item ticked and scrolled into
// view, and items as tall as the box plus 2 px unless the owner set its own menu options. An empty
// menu opens empty. The menu is asynchronous; a result that arrives after the box is gone is
// dropped.
class ComboBoxLargeItems : public juce::ComboBox
{
public:
    explicit ComboBoxLargeItems(const juce::String& name);
    ~ComboBoxLargeItems() override;

    // Options the menu starts from (for menus that need their own item height); replaces earlier ones.
    void setPopupOptions(const juce::PopupMenu::Options& options);

    void showPopup() override;

private:
    std::optional<juce::PopupMenu::Options> popupOptions;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ComboBoxLargeItems)
};

} // namespace dvfx
