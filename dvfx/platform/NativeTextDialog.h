#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>

namespace dvfx
{

// The longest text the dialog takes or returns, in UTF-16 code units.
inline constexpr int nativeTextDialogMaxUnits = 511;

// Asks for one line of text: a window with the title as caption, the prompt, an edit field filled
// with the initial text (all of it selected, the field focused) and the buttons "OK" (also the
// Return key) and "Cancel" (also Escape and the window's close box). All texts are UTF-8.
//
// The dialog is modal but asynchronous: it returns at once, and `result` is called exactly once,
// later on the message thread, with (cancelled, text): (0, the confirmed text, empty when the field
// was empty) for "OK", (1, "") for every other end. The field takes at most 511 UTF-16 code units
// (typed or pasted text beyond that is dropped, a longer initial text is cut, never inside a
// character). With an owner the dialog is centred on it, stays above it when the owner's window
// is always on top, and is cancelled when the owner is deleted meanwhile. Message thread only.
void showNativeTextDialog(const std::string& title, const std::string& prompt, const std::string& initialText,
                          juce::Component* owner, std::function<void(int, std::string)> result);

// The number of UTF-16 code units of a text.
int utf16Length(const juce::String& text);

// The longest start of `text` of at most `maxUnits` UTF-16 code units that ends between characters.
juce::String limitToUtf16Units(const juce::String& text, int maxUnits);

} // namespace dvfx
