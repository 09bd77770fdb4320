#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace dvfx
{

// A dimming overlay (black at alpha 63) that an editor lays over itself behind a modal pane. It
// swallows clicks; a click calls onMouseUp once, on release. Starts at (0, 0, 600, 400); the owner
// sizes it.
class GUIBlocker : public juce::Component
{
public:
    GUIBlocker();
    void paint(juce::Graphics& g) override;
    void mouseUp(const juce::MouseEvent&) override;

    std::function<void()> onMouseUp;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(GUIBlocker)
};

} // namespace dvfx
