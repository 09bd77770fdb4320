/*
 * Takes a picture of the plug-in's editor under temporary settings. ScreenshotSettings redirects
 * the settings and data folders through process-wide environment variables and puts them back when
 * destroyed, so it has to outlive the plug-in's use of them. takeScreenshot then feeds the host a
 * demo signal, keeps audio running in the background, and captures the editor window once it has
 * had time to draw. Failures come back as text.
 */
#include "fenwarp-host/Screenshot.h"

#include "fenwarp-host/DemoSignal.h"
#include "fenwarp-host/EditorRun.h"
#include "fenwarp-host/EditorWindow.h"
#include "fenwarp-host/PluginHost.h"

#include <cstdlib>

#include <unistd.h>

namespace fwhost
{
namespace
{
// Nullopt means unset, as opposed to set but empty, so that restoring can remove the variable
// again. The value is copied because a later setenv may invalidate the pointer getenv returned.
std::optional<std::string> readEnvironment(const char* name)
{
    if (const char* value = std::getenv(name))
        return std::string(value);
    return std::nullopt;
}

void restoreEnvironment(const char* name, const std::optional<std::string>& value)
{
    if (value)
        ::setenv(name, value->c_str(), 1);
    else
        ::unsetenv(name);
}

// The user's settings folder as the plug-in finds it: $XDG_CONFIG_HOME when absolute, else ~/.config.
juce::File userConfigFolder()
{
    if (const auto xdg = readEnvironment("XDG_CONFIG_HOME"); xdg && juce::File::isAbsolutePath(juce::String(xdg->c_str())))
        return juce::File(juce::String(xdg->c_str()));
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory);
}

juce::File productFolderIn(const juce::File& configFolder)
{
    return configFolder.getChildFile("Dovetronic").getChildFile("Fenwarp");
}
} // namespace

// The initialisers save both variables before the body changes them. The process id and a random
// UUID give each run its own folder.
ScreenshotSettings::ScreenshotSettings(const juce::String& scalePercent, const juce::String& colourScheme)
    : folder(juce::File::getSpecialLocation(juce::File::tempDirectory)
                 .getChildFile("fenwarp-screenshot-" + juce::String((int) ::getpid()) + "-" + juce::Uuid().toString())),
      previousConfigHome(readEnvironment("XDG_CONFIG_HOME")),
      previousDataPath(readEnvironment("FENWARP_DATAPATH"))
{
    // Resolved before XDG_CONFIG_HOME is redirected below; afterwards it would lead to the
    // temporary folder.
    const auto userProduct = productFolderIn(userConfigFolder());
    const auto copyProduct = productFolderIn(folder.getChildFile("config"));
    copyProduct.createDirectory();

    const auto userSettings = userProduct.getChildFile("Fenwarp.settings");
    const auto copySettings = copyProduct.getChildFile("Fenwarp.settings");
    if (userSettings.existsAsFile())
        userSettings.copyFileTo(copySettings);

    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        // A negative delay turns off timed saving, so the explicit saveIfNeeded() writes the file.
        options.millisecondsBeforeSaving = -1;
        // Opening the copy loads the user's values, so settings other than the two replaced here
        // carry over.
        juce::PropertiesFile settings(copySettings, options);
        if (scalePercent.isNotEmpty())
            settings.setValue("guiscale", scalePercent);
        if (colourScheme.isNotEmpty())
            settings.setValue("guicolorscheme", colourScheme);
        settings.saveIfNeeded();
    }

    if (! previousDataPath && userProduct.isDirectory())
        ::setenv("FENWARP_DATAPATH", userProduct.getFullPathName().toRawUTF8(), 1);
    ::setenv("XDG_CONFIG_HOME", folder.getChildFile("config").getFullPathName().toRawUTF8(), 1);
}

ScreenshotSettings::~ScreenshotSettings()
{
    restoreEnvironment("XDG_CONFIG_HOME", previousConfigHome);
    restoreEnvironment("FENWARP_DATAPATH", previousDataPath);
    folder.deleteRecursively();
}

juce::String takeScreenshot(PluginHost& host, const juce::File& file, double audioSeconds, juce::Rectangle<int>& size)
{
    if (! hasDisplay())
        return "--screenshot needs an X display (for example: tests/support/run-with-display.sh fenwarp-host ...)";

    const auto& options = host.getOptions();
    auto audio = makeDemoSignal(options.sampleRate, audioSeconds, options.inputChannels);
    // Runs to its end on this thread before the background audio starts, so the two do not drive
    // the plug-in at once.
    host.process(audio);

    // While the editor is open, audio keeps running at about the real-time pace on a thread of its
    // own, as in a host.
    BackgroundAudio background(host);

    juce::String error;
    {
        // Declared in an inner scope so that the editor closes while the background audio still
        // exists, before the function returns.
        EditorWindow window(*host.getInstance());
        if (window.getEditor() == nullptr)
            error = "the plug-in has no editor";
        else
        {
            // The editor sizes itself again shortly after opening and redraws on its timer.
            const auto end = juce::Time::getMillisecondCounter() + 5000;
            // Waits at most five seconds in 10 ms steps. A window that never shows is not an error
            // here: the capture is still tried and decides the outcome.
            while (! window.isShowing() && juce::Time::getMillisecondCounter() < end)
                PluginHost::pumpMessages(10);
            PluginHost::pumpMessages(1000);
            const auto image = window.capture();
            if (! image.isValid())
                error = "the editor window could not be read from the screen";
            else
            {
                // Set once the capture is valid, even if writing the PNG then fails.
                size = image.getBounds();
                error = writePng(image, file);
            }
        }
    }

    return error;
}

} // namespace fwhost
