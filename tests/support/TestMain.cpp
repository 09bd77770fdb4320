#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// JUCE needs its message manager and singletons set up for processors, timers and value trees.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInit;
    return RUN_ALL_TESTS();
}
