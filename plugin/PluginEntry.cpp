#include "product/processor/FenwarpAudioProcessor.h"

// Entry point used by every JUCE format wrapper: one processor per plug-in instance.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The host may create the instance on a thread other than the plug-in's message thread: keep
    // the message thread out of the data tree until construction is complete.
    const juce::MessageManagerLock lock;
    return new FenwarpAudioProcessor();
}
