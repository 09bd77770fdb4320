#include "product/processor/FenwarpAudioProcessor.h"

// Entry point used by every JUCE format wrapper: one processor per plug-in instance.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new FenwarpAudioProcessor();
}
