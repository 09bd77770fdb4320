#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local long allocations = 0;
thread_local int activeScopes = 0;

void* allocate (std::size_t size)
{
    if (activeScopes > 0)
        ++allocations;
    if (void* p = std::malloc (size != 0 ? size : 1))
        return p;
    throw std::bad_alloc();
}
} // namespace

namespace testsupport
{
long allocationsOnThisThread() noexcept { return allocations; }
CountAllocations::CountAllocations() noexcept : start (allocations) { ++activeScopes; }
CountAllocations::~CountAllocations() { --activeScopes; }
long CountAllocations::count() const noexcept { return allocations - start; }
} // namespace testsupport

// Replacements of the plain forms; the nothrow and aligned forms keep the standard library's own
// definitions (which pair with each other).
void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
