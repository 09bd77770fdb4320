#pragma once

#include <cstddef>

// Counts heap allocations made on the calling thread while counting is switched on. The test
// binary replaces the global allocation functions (malloc and its family, and every form of
// operator new), so allocations made inside a loaded plug-in are counted as well. Not available
// in sanitizer builds, whose run-time owns the allocation functions.
namespace fwtest::allocations
{

bool available() noexcept;

// Starts counting on the calling thread (resets the count and the recorded callers).
void startCounting() noexcept;
// Stops counting on the calling thread; returns the number of allocations since startCounting.
long stopCounting() noexcept;

// The code addresses that called an allocation function while counting was on (at most
// maxCallers, the first ones).
constexpr int maxCallers = 4096;
int numRecordedCallers() noexcept;
const void* recordedCaller(int index) noexcept;

// The call stacks (return addresses, innermost first) of the first maxStacks allocations since
// startCounting, each cut at maxStackDepth frames.
constexpr int maxStacks = 64;
constexpr int maxStackDepth = 64;
int numRecordedStacks() noexcept;
int recordedStackDepth(int stack) noexcept;
const void* recordedStackFrame(int stack, int frame) noexcept;

} // namespace fwtest::allocations
