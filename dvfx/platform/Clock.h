#pragma once

#include <cstdint>

namespace dvfx::platform
{

// The high-resolution clock used for block timing and idle detection, in seconds since an
// arbitrary origin. Safe to call from any thread, including the audio thread.
double highResolutionSeconds() noexcept;

// The raw counter behind the default clock (for seeding and similar uses that need bits, not time).
std::int64_t highResolutionTicks() noexcept;

// Replaces the clock, for tests that need to control time. Passing nullptr restores the system
// clock. Returns the clock that was in use before.
using SecondsClock = double (*)() noexcept;
SecondsClock setSecondsClock(SecondsClock clock) noexcept;

} // namespace dvfx::platform
