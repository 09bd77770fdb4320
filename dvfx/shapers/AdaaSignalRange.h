#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace dvfx
{
/** Merges the sample range of a block (every channel; a buffer flagged as clear counts as 0) into
    a running range. When `reset` is set the range restarts at the block's range and the flag is
    cleared; otherwise it widens, its maximum never below its minimum. The shaper chains track the
    range of their oversampled input this way for the editor's curve views, which read it and set
    `reset` again. A buffer without channels changes nothing. */
void updateSignalRange (const juce::AudioBuffer<double>& buffer, bool& reset, double& minimum, double& maximum) noexcept;
} // namespace dvfx
