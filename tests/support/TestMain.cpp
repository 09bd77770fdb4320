#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "dvfx/shapers/WideKernels.h"

// JUCE needs its message manager and singletons set up for processors, timers and value trees.
// FENWARP_TEST_PAIRED_LANES=1 runs the eight-lane kernels in their AVX2 forms (pairs of 256-bit
// vectors, the wave folder's four-lane kernels) even where the processor has 512-bit ones, so that
// a machine with AVX-512F tests both forms.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInit;
    if (const char* paired = std::getenv("FENWARP_TEST_PAIRED_LANES"); paired != nullptr && std::strcmp(paired, "1") == 0)
        if (dvfx::wideKernels::available() && dvfx::wideKernels::eightLanes)
            dvfx::wideKernels::eightLanesNative = false;
    return RUN_ALL_TESTS();
}
