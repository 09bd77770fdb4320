/*
 * Reads time through an atomic function pointer, so the clock can be swapped while other threads
 * read it. `highResolutionTicks` bypasses that pointer and keeps returning the real counter under
 * a replaced clock.
 */
#include "dvfx/platform/Clock.h"

#include <juce_core/juce_core.h>

#include <atomic>

namespace dvfx::platform
{

namespace
{
double systemSeconds() noexcept
{
    return juce::Time::highResolutionTicksToSeconds(juce::Time::getHighResolutionTicks());
}

std::atomic<SecondsClock> currentClock { &systemSeconds };
} // namespace

double highResolutionSeconds() noexcept
{
    return currentClock.load(std::memory_order_acquire)();
}

std::int64_t highResolutionTicks() noexcept
{
    return juce::Time::getHighResolutionTicks();
}

SecondsClock setSecondsClock(SecondsClock clock) noexcept
{
    return currentClock.exchange(clock != nullptr ? clock : &systemSeconds, std::memory_order_acq_rel);
}

} // namespace dvfx::platform
