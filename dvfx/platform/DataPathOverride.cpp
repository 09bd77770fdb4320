/*
 * Looks the override up afresh on each call, without caching, and returns an empty string when the
 * registry value or environment variable does not exist.
 */
#include "dvfx/platform/DataPathOverride.h"

#include <cstdlib>

namespace dvfx::platform
{

juce::String readDataPathOverride()
{
#if JUCE_WINDOWS
    const juce::String key = "HKEY_CURRENT_USER\\Software\\Dovetronic\\Fenwarp\\DataPath";
    if (juce::WindowsRegistry::valueExists(key))
        return juce::WindowsRegistry::getValue(key);
    return {};
#else
    if (const char* value = std::getenv("FENWARP_DATAPATH"))
        return juce::String::fromUTF8(value);
    return {};
#endif
}

} // namespace dvfx::platform
