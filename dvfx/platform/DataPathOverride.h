#pragma once

#include <juce_core/juce_core.h>

namespace dvfx::platform
{

// The user's override of the data folder as text (empty when none): on Windows the registry value
// "DataPath" under HKEY_CURRENT_USER\Software\Dovetronic\Fenwarp, elsewhere the environment
// variable FENWARP_DATAPATH.
juce::String readDataPathOverride();

} // namespace dvfx::platform
