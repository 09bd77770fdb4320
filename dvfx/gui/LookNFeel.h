#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace dvfx
{

// The one look and feel of every editor of the process. The first editor creates it and installs
// it as JUCE's default, the last one removes and releases it (see PluginEditor), so every
// component, popup menu, tooltip and call-out box shown meanwhile draws through it.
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

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LookNFeel)
};

} // namespace dvfx
