#pragma once

#include "dvfx/core/DataTree.h"
#include "dvfx/gui/dvSlider2.h"

namespace dvfx
{

// A slider bound to one property of a value tree through a parameter range: the slider position
// is the range's normalised value, the tree holds the plain value, the value label shows the
// range's text, and every change is written through the undo manager (a drag or click writes on
// the next message-loop turn, the wheel at once). Tree changes move the slider without writing
// back. Alt-click, or a right-click with Ctrl held, writes the range's default. Typed text is read
// by the range and limited to it (text read as not-a-number is dropped). The tree and the range
// must outlive the slider. Message thread only.
class dvSlider2VT : public dvSlider2
{
public:
    explicit dvSlider2VT(const juce::String& name);

    // Binds the slider (once, after construction). A range that spans 0 fills from 0.
    void attachWithParamRange(juce::ValueTree tree, juce::Identifier property, const ParameterRange* range,
                              juce::UndoManager* undoManager);
    // Fills from `value` (plain units) when the bound range spans it; otherwise nothing changes.
    void setFillOriginValue(float value);

    void mouseDown(const juce::MouseEvent& e) override;

    bool isAttached = false;
    double defaultValue = 0.0;

private:
    void treeChanged(const juce::var& value);
    void write(double value);

    DataTree dataTree;
    juce::Identifier property;
    const ParameterRange* range = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(dvSlider2VT)
};

} // namespace dvfx
