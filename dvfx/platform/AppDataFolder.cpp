#include "dvfx/platform/AppDataFolder.h"

#include <cstdlib>

namespace dvfx::platform
{

juce::File getUserAppDataFolder()
{
#if JUCE_LINUX || JUCE_BSD
    // JUCE 7 does not consult the XDG_CONFIG_HOME environment variable itself; honour it here as
    // the XDG base-directory rules ask (only absolute paths count).
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"))
    {
        const juce::String path = juce::String::fromUTF8(xdg).trim();
        if (juce::File::isAbsolutePath(path))
            return juce::File(path);
    }
#endif
    const auto folder = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory);
    if (folder.getFullPathName().isEmpty() || folder.isRoot())
        return {};
    return folder;
}

juce::File getProductAppDataFolder()
{
    const auto base = getUserAppDataFolder();
    if (base == juce::File())
        return {};
#if JUCE_MAC
    return base.getChildFile("Application Support").getChildFile("Dovetronic").getChildFile("Fenwarp");
#else
    return base.getChildFile("Dovetronic").getChildFile("Fenwarp");
#endif
}

juce::File getSettingsFileLocation()
{
    const auto folder = getProductAppDataFolder();
    if (folder == juce::File())
        return {};
    return folder.getChildFile("Fenwarp.settings");
}

} // namespace dvfx::platform
