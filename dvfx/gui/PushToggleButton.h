#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace dvfx
{

// A toggle that flips when the mouse button goes down rather than on release, so that a drag
// across a row of them (in a drag-distribution container, which sends each entered control a
// mouse-down) flips every one it passes. The toggle change is sent as a notification; the base
// button's own mouse-down handling is replaced. Everything else is the base button's.
template <class ButtonType>
class PushToggleButton : public ButtonType
{
public:
    explicit PushToggleButton(const juce::String& name) : ButtonType(name) {}

    void mouseDown(const juce::MouseEvent&) override
    {
        this->setToggleState(! this->getToggleState(), juce::sendNotification);
    }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PushToggleButton)
};

} // namespace dvfx
