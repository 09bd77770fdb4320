#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace dvfx
{

// A label that keeps the end of a text that is too wide (a file path, a preset name): characters
// are dropped from the start and ".." shown in their place, and the shortened text is aligned to
// the right. A text that fits keeps the label's justification. Drawn without ligatures; colours
// and font are the label's own (its look and feel's label font).
class LabelLeftEllipses : public juce::Label
{
public:
    using juce::Label::Label;

    void paint(juce::Graphics& g) override;

    // Draws `text` in the context's current font and colour inside `area`, on one line, shortened
    // at the start when it is wider than the area.
    static void drawTextElidedLeft(juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                                   juce::Justification justification, float minimumHorizontalScale);

    // The text drawn for `text` in `font` in a box `width` wide: the text itself when it fits or
    // when not even its last character fits next to the dots, else ".." followed by the longest
    // end of it that fits with the dots and half a pixel to spare.
    static juce::String textElidedLeft(const juce::Font& font, const juce::String& text, int width, bool& elided);
};

} // namespace dvfx
