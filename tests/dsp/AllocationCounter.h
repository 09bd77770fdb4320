#pragma once

// Counts the global operator new calls the current thread makes while a scope is active: tests
// use it to prove that audio-thread code allocates nothing.

namespace testsupport
{
long allocationsOnThisThread() noexcept;

class CountAllocations
{
public:
    CountAllocations() noexcept;
    ~CountAllocations();
    long count() const noexcept;

private:
    long start;
};
} // namespace testsupport
