#pragma once

#include <juce_core/juce_core.h>

// The names the framework itself reads and writes in the data tree: the root's children, the
// instance and preset properties of "params", the settings the processor applies, the event list's
// requests and the stamps of a saved state. Inline variables: one object per name in the module,
// initialised before the static objects of any source file that includes this header.

namespace dvfx::coreids
{
// Nodes.
inline const juce::Identifier pluginData { "plugindata" };
inline const juce::Identifier guiEvents { "guievents" };
inline const juce::Identifier params { "params" };
inline const juce::Identifier globalParams { "globalparams" };

// Properties of "params".
inline const juce::Identifier bypass { "bypass" };
inline const juce::Identifier progName { "progname" };
inline const juce::Identifier presetDesc { "presetdesc" };
inline const juce::Identifier presetUndoTimestamp { "presetundotimestamp" };
inline const juce::Identifier wrapperType { "wrappertype" };
inline const juce::Identifier sampleRate { "samplerate" };
inline const juce::Identifier numInCh { "numinch" };
inline const juce::Identifier numOutCh { "numoutch" };
inline const juce::Identifier editorsOpen { "editorsopen" };
inline const juce::Identifier timestamp { "timestamp" };

// Keys of "globalparams".
inline const juce::Identifier tooltips { "tooltips" };
inline const juce::Identifier cycleAllPresets { "cycleallpresets" };
inline const juce::Identifier guiScale { "guiscale" };
inline const juce::Identifier tuning { "tuning" };
inline const juce::Identifier guiColorScheme { "guicolorscheme" };
inline const juce::Identifier guiRate { "guirate" };
inline const juce::Identifier initPresetCreated { "initpresetcreated" };

// Events of "guievents" and their properties.
inline const juce::Identifier loadProgram { "loadprogram" };
inline const juce::Identifier exportProgram { "exportprogram" };
inline const juce::Identifier filePath { "filepath" };
inline const juce::Identifier succeeded { "succeeded" };

// The stamps of a saved state, and the published spectra that no state keeps.
inline const juce::Identifier magic { "magic" };
inline const juce::Identifier version { "version" };
inline const juce::Identifier pluginVersion { "pluginversion" };
inline const juce::Identifier vd { "vd" };
} // namespace dvfx::coreids
