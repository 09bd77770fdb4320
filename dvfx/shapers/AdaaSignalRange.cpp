#include "dvfx/shapers/AdaaSignalRange.h"

#include <algorithm>

namespace dvfx
{
void updateSignalRange (const juce::AudioBuffer<double>& buffer, bool& reset, double& minimum, double& maximum) noexcept
{
    const int channels = buffer.getNumChannels();
    if (channels < 1)
        return;

    auto channelRange = [&buffer] (int ch) {
        if (buffer.hasBeenCleared() || buffer.getNumSamples() <= 0)
            return juce::Range<double> (0.0, 0.0);
        return juce::FloatVectorOperations::findMinAndMax (buffer.getReadPointer (ch), buffer.getNumSamples());
    };

    auto block = channelRange (0);
    double lo = block.getStart(), hi = block.getEnd();
    for (int ch = 1; ch < channels; ++ch)
    {
        const auto r = channelRange (ch);
        lo = std::min (lo, r.getStart());
        hi = std::max ({ hi, r.getEnd(), lo });
    }

    if (reset)
    {
        minimum = lo;
        maximum = hi;
        reset = false;
    }
    else
    {
        minimum = std::min (minimum, lo);
        maximum = std::max ({ maximum, hi, minimum });
    }
}
} // namespace dvfx
