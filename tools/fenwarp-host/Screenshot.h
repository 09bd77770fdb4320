#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <string>

namespace fwhost
{

class PluginHost;

// The per-user settings a screenshot is taken with, kept away from the user's own file: for its
// lifetime the settings folder ($XDG_CONFIG_HOME) points at a temporary copy of the user's
// settings file with "guiscale" and "guicolorscheme" replaced when given, and the data folder
// (FENWARP_DATAPATH, unless already set) at the user's, so that colour schemes and presets are
// the user's own. Create it before the plug-in is loaded; the environment is restored and the
// copy deleted by the destructor.
class ScreenshotSettings
{
public:
    ScreenshotSettings(const juce::String& scalePercent, const juce::String& colourScheme);
    ~ScreenshotSettings();

private:
    juce::File folder;
    std::optional<std::string> previousConfigHome;
    std::optional<std::string> previousDataPath;
};

// Runs `audioSeconds` of the demo signal through the plug-in, opens its editor in a window while
// audio keeps running on another thread (so meters and displays have something to show), lets the
// editor's timers run for a while and writes what the window shows to `file` as PNG. Needs an X
// display with a window manager (see tests/support/run-with-display.sh). Returns an error text,
// empty on success; `size` receives the picture's size.
juce::String takeScreenshot(PluginHost& host, const juce::File& file, double audioSeconds,
                            juce::Rectangle<int>& size);

} // namespace fwhost
