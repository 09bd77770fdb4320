#pragma once

#include "dvfx/gui/dvKnobVT.h"

namespace dvfx
{

// The knob the editor creates: a bound knob drawn to fit its size. The dial of diameter
// d = min(w, h) - 6 sits centred at the top; the unit shows inside it when d > 24, the value
// label below it while min(w, h) > 30.
class dvKnob2 : public dvKnobVT
{
public:
    explicit dvKnob2(const juce::String& name);

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(dvKnob2)
};

} // namespace dvfx
