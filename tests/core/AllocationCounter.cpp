// Counts the heap allocations of a thread while it asks for counting (see AllocationCounter.h),
// by interposing the C allocation functions of the test executable (glibc keeps its own under
// the __libc_ names). Operator new and JUCE's heap blocks both end up here. Builds with a
// sanitizer keep the sanitizer's allocator; counting is then unavailable.

#include "core/AllocationCounter.h"

#include <cstdlib>

namespace
{
thread_local bool counting = false;
thread_local std::size_t allocations = 0;

inline void noteAllocation() noexcept
{
    if (counting)
        ++allocations;
}
} // namespace

#if defined(__GLIBC__) && ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
 #define FWTEST_COUNTS_ALLOCATIONS 1

extern "C"
{
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t size)
{
    noteAllocation();
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size)
{
    noteAllocation();
    return __libc_calloc(count, size);
}

void* realloc(void* p, std::size_t size)
{
    noteAllocation();
    return __libc_realloc(p, size);
}

void* memalign(std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** result, std::size_t alignment, std::size_t size)
{
    noteAllocation();
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr)
        return 12; // ENOMEM
    *result = p;
    return 0;
}

void free(void* p)
{
    __libc_free(p);
}
}
#endif

namespace fwtest
{

AllocationCounter::AllocationCounter()
{
    allocations = 0;
    counting = true;
}

AllocationCounter::~AllocationCounter()
{
    counting = false;
}

std::size_t AllocationCounter::count() const
{
    return allocations;
}

bool AllocationCounter::isAvailable()
{
#if FWTEST_COUNTS_ALLOCATIONS
    return true;
#else
    return false;
#endif
}

} // namespace fwtest
