#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace dvfx
{

// A text button drawn as one tab of a row or column of tabs: a rounded box (square corners where
// the owner has connected the tab to a neighbour) in "backgroundtop" while selected (its toggle
// state, set by the owner) and "backgroundmiddle" otherwise, with its text in upper case, either
// horizontal or turned to read from top to bottom. An unselected tab draws pulled in from the
// edges whose inset flag is set: 1.5 px, 1 px while the pointer is over it, 2 px while pressed.
// It draws itself, whatever the look and feel.
class dvStompleTabButton : public juce::TextButton
{
public:
    explicit dvStompleTabButton(const juce::String& name);
    ~dvStompleTabButton() override;

    void paint(juce::Graphics& g) override;

    // Shift of horizontal text.
    void setTextOffset(float x, float y);
    // 0 horizontal text, 1 text turned on its side; any other value draws no text.
    void setTextOrientation(int orientation);

    juce::Point<float> getTextOffset() const noexcept { return textOffset; }
    int getTextOrientation() const noexcept { return textOrientation; }

    // Which edges draw pulled in while the tab is not selected.
    bool insetLeft = true;
    bool insetTop = true;
    bool insetRight = true;
    bool insetBottom = true;

private:
    juce::Point<float> textOffset;
    int textOrientation = 1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(dvStompleTabButton)
};

} // namespace dvfx
