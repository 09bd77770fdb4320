#include "dvfx/core/NodeProc.h"

namespace dvfx
{

void referToChannels(juce::AudioBuffer<double>& view, double* const* channels, int numChannels, int numSamples)
{
    // The framework asserts on a null table even for zero channels; give it a valid one.
    static double* const noChannels[1] = { nullptr };
    view.setDataToReferTo(numChannels > 0 ? channels : noChannels, juce::jmax(0, numChannels), juce::jmax(0, numSamples));
}

} // namespace dvfx
