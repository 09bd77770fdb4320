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
// Where the server has the pointer now (asked on this connection, not on JUCE's).
void pointerPosition(int& screenX, int& screenY);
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

// A plain window of this connection, which the X server counts as another client than JUCE's:
// shown on top and given the keyboard focus, as when the user switches to another application.
// Returns its id (0 when there is no display); closeWindow takes it away again.
unsigned long openFocusedWindow(int screenX, int screenY, int width, int height);
void closeWindow(unsigned long window);
// Whether the server has the keyboard focus on that window now; focusWindow gives it to it again
// (the window manager may still be handing the focus to an earlier window when it is opened).
bool holdsFocus(unsigned long window);
void focusWindow(unsigned long window);

// The keyboard focus to no window of any client (the root window's pointer rule).
void dropFocus();

// Where the server has the window's top-left corner on the screen now, asked on this connection;
// false when the window is unknown to it.
bool windowOrigin(unsigned long window, int& screenX, int& screenY);

} // namespace fwtest::gui::xtest
