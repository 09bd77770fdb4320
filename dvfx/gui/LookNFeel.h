#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace dvfx
{

// The one look and feel of every editor of the process. The first editor creates it and installs
// it as JUCE's default, the last one removes and releases it (see PluginEditor), so every
// component, popup menu, tooltip and call-out box shown meanwhile draws through it.
//
// It serves the two compiled-in faces of the family "Lomira" to every font of that family and to
// every font that names no typeface (the Bold face when the font's style contains "Bold"), sets a
// few JUCE colours, switches to the system's alert windows, keeps fitted text from being squeezed
// (JUCE's process-wide minimum horizontal scale becomes 1) and uses thinner scroll bars and
// borderless popup menus. What it does not override is LookAndFeel_V3's.
class LookNFeel : public juce::LookAndFeel_V3, public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<LookNFeel>;

    // Colour ids of this look and feel, used like JUCE's own ids.
    enum ColourIds
    {
        calloutBackgroundColourId = 0x70000000,
        calloutOutlineColourId = 0x70000001,
        tooltipBackgroundColourId = 0x70000002,
        tooltipTextColourId = 0x70000003
    };

    LookNFeel();
    ~LookNFeel() override;

    juce::Typeface::Ptr getTypefaceForFont(const juce::Font& font) override;

    int getDefaultScrollbarWidth() override { return 16; }
    int getScrollbarButtonSize(juce::ScrollBar&) override { return 10; }
    int getMinimumScrollbarThumbSize(juce::ScrollBar&) override { return 20; }
    int getPopupMenuBorderSize() override { return 0; }

    // The compiled-in faces (null when one could not be read).
    const juce::Typeface::Ptr& getRegularTypeface() const noexcept { return regularTypeface; }
    const juce::Typeface::Ptr& getBoldTypeface() const noexcept { return boldTypeface; }

private:
    juce::Typeface::Ptr regularTypeface;
    juce::Typeface::Ptr boldTypeface;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LookNFeel)
};

} // namespace dvfx
