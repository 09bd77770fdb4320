#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace dvfx
{

// The editor's icons: vector paths filled with one colour (strokes are turned into filled outlines
// while the path is built), so they stay sharp at every scale. Coordinates are icon units (pixels
// at scale 1); a button scales the drawable into its own area, so only proportions matter.
//
// Icon boxes: gear -10..10 around (0, 0); menu, cross, power, speaker, up/down arrows 0..20;
// triangles -5..5 x -4.3..4.3; link 0..34 x 0..20 (with the stroke); undo / redo about 40 x 40;
// delta 0..32 x 0..24.
std::unique_ptr<juce::DrawablePath> makeGearIcon(juce::Colour colour);      // seven teeth, round hole
std::unique_ptr<juce::DrawablePath> makeMenuIcon(juce::Colour colour);      // three horizontal bars
std::unique_ptr<juce::DrawablePath> makeCrossIcon(juce::Colour colour);     // diagonal cross
std::unique_ptr<juce::DrawablePath> makeUpTriangleIcon(juce::Colour colour);
std::unique_ptr<juce::DrawablePath> makeDownTriangleIcon(juce::Colour colour);
std::unique_ptr<juce::DrawablePath> makePowerIcon(juce::Colour colour);     // open circle with a stroke
std::unique_ptr<juce::DrawablePath> makeSpeakerIcon(juce::Colour colour);   // speaker with two waves
std::unique_ptr<juce::DrawablePath> makeLinkIcon(juce::Colour colour);      // chain link

// A bent arrow with its head at the left end, turned by 45 degrees; mirrored about x = 20 for redo.
std::unique_ptr<juce::Drawable> makeUndoRedoIcon(bool mirrored, juce::Colour colour);
std::unique_ptr<juce::Drawable> makeUndoIcon(juce::Colour colour);
std::unique_ptr<juce::Drawable> makeRedoIcon(juce::Colour colour);
// Two small triangles, one above the other (the arrow of every combo box).
std::unique_ptr<juce::Drawable> makeUpDownArrowsIcon(juce::Colour colour);
// An outlined triangle.
std::unique_ptr<juce::Drawable> makeDeltaIcon(juce::Colour colour);

} // namespace dvfx
