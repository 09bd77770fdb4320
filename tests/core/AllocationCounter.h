#pragma once

#include <cstddef>

namespace fwtest
{

// Counts heap allocations made by the calling thread while an AllocationCounter is alive.
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();
    std::size_t count() const;

    // False in builds whose allocator cannot be observed (sanitizers).
    static bool isAvailable();
};

} // namespace fwtest
