#pragma once

#include <juce_graphics/juce_graphics.h>

namespace dvfx
{

// The family name of the editor's two compiled-in faces (Regular and Bold). The look and feel
// serves them to every font of this family and to every font that names no typeface.
inline const juce::String lomiraFamily { "Lomira" };

// New fonts of the family "Lomira", style "Regular", at these heights (no extra kerning, no
// horizontal scaling, not underlined): 13 is the widget font, 15 that of tab-bar buttons.
juce::Font makeRegularFont13();
juce::Font makeRegularFont15();
// Height 10: the font of graph labels and handle texts.
juce::Font makeRegularFont10();

// A compiled-in face as a typeface; null when its data cannot be read as a font. Characters the
// face lacks but the editor's texts use are drawn as the nearest character it has (see
// lomiraStandIn).
juce::Typeface::Ptr createLomiraTypeface(bool bold);

// The character drawn in place of `c`: the character itself, or for one that the faces lack, the
// nearest one they have (the triangle-headed arrow U+2B62 is drawn as U+203A, a single right angle
// quotation mark).
juce::juce_wchar lomiraStandIn(juce::juce_wchar c) noexcept;

// `text` with every "fi" replaced by U+FB01, then every "fl" by U+FB02 (widget texts are drawn
// with these ligatures; the component's own text stays as it is).
juce::String applyLigatures(const juce::String& text);

} // namespace dvfx
