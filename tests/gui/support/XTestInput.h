#pragma once

// Real input for the X display the tests run on, through the XTEST extension: the X server moves
// its pointer, presses buttons and keys, and delivers the resulting events to whatever window is
// there, as with a physical mouse and keyboard. Kept apart from JUCE code (the X headers define
// macros such as KeyPress). All functions return after the server has processed the request.

namespace fwtest::gui::xtest
{

// Whether the display could be opened and has the XTEST extension.
bool available();

void movePointer(int screenX, int screenY);
// Buttons: 1 left, 2 middle, 3 right, 4 / 5 wheel up / down, 6 / 7 wheel left / right.
void button(int number, bool down);
// A key by X keysym; false (and nothing sent) when the keyboard map has no key for it. Keysyms
// that need Shift on the map get Shift pressed around them.
bool key(unsigned long keysym, bool down);

enum class Modifier
{
    shift,
    control,
    alt
};
void modifier(Modifier which, bool down);

// The keysym of a character (Latin-1 as is, others as Unicode keysyms).
unsigned long keysymForCharacter(unsigned int codepoint);

} // namespace fwtest::gui::xtest
