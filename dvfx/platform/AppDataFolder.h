#pragma once

#include <juce_core/juce_core.h>

namespace dvfx::platform
{

// The current user's application-data folder: on Windows the roaming application data, on Linux
// the XDG configuration folder ($XDG_CONFIG_HOME when it holds an absolute path, otherwise what
// JUCE reports, normally ~/.config), on macOS the user's Library folder. An empty File when the
// system gives none.
juce::File getUserAppDataFolder();

// The maker's folder for this product below the application-data folder (Dovetronic/Fenwarp),
// built from path components so that no separator ends up inside a file name. Empty when there is
// no application-data folder. Not created here.
juce::File getProductAppDataFolder();

// The per-user settings file, Fenwarp.settings in the product's application-data folder. Empty
// when there is no application-data folder.
juce::File getSettingsFileLocation();

} // namespace dvfx::platform
