#pragma once

#include <juce_core/juce_core.h>

namespace dvfx::platform
{

// The name of the system's file manager as the preset menu's texts use it ("explorer" on Windows,
// "finder" on macOS, "file manager" elsewhere).
juce::String getFileManagerName();

// Opens an existing file or folder with the system's default handler (a folder in the file
// manager). On Linux this starts "xdg-open" with the path as its one argument (no shell, so no
// character of the path is interpreted), found on the PATH; finished openers are reaped at the
// next call. False when the target does not exist, no opener is found or it cannot be started.
// Message thread only.
bool openWithDefaultHandler(const juce::File& target);

} // namespace dvfx::platform
