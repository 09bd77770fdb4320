/*
 * Replaces malloc's family and the new and delete operators, and hands the requests on to glibc's
 * allocator. The allocating replacements first call note(), which does nothing unless the calling
 * thread is between startCounting and stopCounting; then it counts the call and records its caller
 * and, for the first ones, its stack. All of this state is thread-local, so starting, stopping and
 * reading must happen on the same thread. The records stay readable after stopping, until the next
 * start resets them. Where the switch below is 0, the replacements are left out and available()
 * returns false.
 */
#include "plugin/AllocationCounter.h"

#include <cerrno>
#include <cstdlib>
#include <new>

#include <unwind.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define FENWARP_COUNT_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define FENWARP_COUNT_ALLOCATIONS 0
#endif
#endif
#if ! defined(FENWARP_COUNT_ALLOCATIONS) && defined(__GLIBC__)
// The replacements forward to __libc_ functions, which only glibc provides, so other C libraries
// fall through to 0.
#define FENWARP_COUNT_ALLOCATIONS 1
#endif
#ifndef FENWARP_COUNT_ALLOCATIONS
#define FENWARP_COUNT_ALLOCATIONS 0
#endif

namespace fwtest::allocations
{
namespace
{
// Thread-local state of the executable itself (static TLS: reading it never allocates).
thread_local bool counting = false;
thread_local long count = 0;
thread_local int numCallers = 0;
thread_local const void* callers[maxCallers];
thread_local int numStacks = 0;
thread_local int stackDepths[maxStacks];
thread_local const void* stacks[maxStacks][maxStackDepth];
// Set while a backtrace runs, so that an allocation made by the unwinder is neither counted nor
// starts another walk from inside note().
thread_local bool unwinding = false;

// The output array and fill level handed through the unwinder's void pointer; frames must have
// room for maxStackDepth entries.
struct Walk
{
    const void** frames;
    int depth;
};

_Unwind_Reason_Code collectFrame(_Unwind_Context* context, void* arg)
{
    auto& walk = *static_cast<Walk*>(arg);
    // Tested before the write, so a deeper stack is cut at maxStackDepth. Any code other than
    // _URC_NO_REASON ends the walk.
    if (walk.depth >= maxStackDepth)
        return _URC_END_OF_STACK;
    walk.frames[walk.depth++] = reinterpret_cast<const void*>(_Unwind_GetIP(context));
    return _URC_NO_REASON;
}

// Runs inside the allocation functions, so it writes only to fixed thread-local arrays. The count
// goes on when these are full: 5000 allocations give a count of 5000, 4096 callers and 64 stacks.
inline void note(const void* caller) noexcept
{
    if (! counting || unwinding)
        return;
    ++count;
    if (numCallers < maxCallers)
        callers[numCallers++] = caller;
    if (numStacks < maxStacks)
    {
        // The unwinder itself must not be counted (it allocates nothing once warmed up).
        unwinding = true;
        // The walk writes straight into the next free stack slot; the slot becomes visible to
        // readers only when numStacks goes up afterwards. Its innermost frames belong to this
        // counter, not to the code that allocated.
        Walk walk { stacks[numStacks], 0 };
        _Unwind_Backtrace(collectFrame, &walk);
        stackDepths[numStacks++] = walk.depth;
        unwinding = false;
    }
}

// The first walk of the stack may set up the unwinder's caches; done before counting starts.
void warmUpUnwinder() noexcept
{
    // One flag per thread, so each thread that starts counting does its own first walk.
    static thread_local bool warm = false;
    if (warm)
        return;
    warm = true;
    const void* frames[maxStackDepth];
    Walk walk { frames, 0 };
    unwinding = true;
    _Unwind_Backtrace(collectFrame, &walk);
    unwinding = false;
}
} // namespace

bool available() noexcept { return FENWARP_COUNT_ALLOCATIONS != 0; }

void startCounting() noexcept
{
    // Must come before counting is switched on, or the unwinder's set-up could show up in the
    // result. Setting the flag last also means the resets are complete before anything is
    // recorded.
    warmUpUnwinder();
    count = 0;
    numCallers = 0;
    numStacks = 0;
    counting = true;
}

long stopCounting() noexcept
{
    counting = false;
    return count;
}

int numRecordedCallers() noexcept { return numCallers; }
const void* recordedCaller(int index) noexcept { return index >= 0 && index < numCallers ? callers[index] : nullptr; }

int numRecordedStacks() noexcept { return numStacks; }
int recordedStackDepth(int stack) noexcept { return stack >= 0 && stack < numStacks ? stackDepths[stack] : 0; }
// An invalid stack index gives a depth of 0, so the frame test rejects it as well and the arrays
// are not read out of range.
const void* recordedStackFrame(int stack, int frame) noexcept
{
    return frame >= 0 && frame < recordedStackDepth(stack) ? stacks[stack][frame] : nullptr;
}

} // namespace fwtest::allocations

#if FENWARP_COUNT_ALLOCATIONS

// glibc's own allocator, under the names it exports for replacements like this one.
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void* __libc_memalign(size_t, size_t);
extern "C" void __libc_free(void*);

// A macro, because __builtin_return_address(0) has to be evaluated in the replacement function
// itself; inside a helper it could name the replacement instead of its caller.
#define FW_NOTE() fwtest::allocations::note(__builtin_return_address(0))

extern "C"
{
void* malloc(size_t size)
{
    FW_NOTE();
    return __libc_malloc(size);
}

void* calloc(size_t n, size_t size)
{
    FW_NOTE();
    return __libc_calloc(n, size);
}

// Counted on each call, even when the block merely shrinks or stays in place.
void* realloc(void* p, size_t size)
{
    FW_NOTE();
    return __libc_realloc(p, size);
}

// Releases are not counted; only requests for memory are.
void free(void* p) { __libc_free(p); }

void* memalign(size_t alignment, size_t size)
{
    FW_NOTE();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size)
{
    FW_NOTE();
    return __libc_memalign(alignment, size);
}

// Reports failure through its return value and leaves *out untouched then. The call is noted
// before the checks, so a rejected one counts too.
int posix_memalign(void** out, size_t alignment, size_t size)
{
    FW_NOTE();
    // A power of two shares no bit with the number below it: 64 & 63 is 0, while 24 & 23 is 16 and
    // gives EINVAL.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *out = p;
    return 0;
}
}

namespace
{
// The caller's address comes in as an argument, since a return address taken here would point into
// operator new. Calling __libc_malloc rather than malloc keeps one new from being counted twice.
void* allocateOrThrow(size_t size, const void* caller)
{
    fwtest::allocations::note(caller);
    // operator new must return a non-null pointer even for size 0, so one byte is requested then.
    if (void* p = __libc_malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAlignedOrThrow(size_t size, std::align_val_t alignment, const void* caller)
{
    fwtest::allocations::note(caller);
    if (void* p = __libc_memalign((size_t) alignment, size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new(size_t size) { return allocateOrThrow(size, __builtin_return_address(0)); }
void* operator new[](size_t size) { return allocateOrThrow(size, __builtin_return_address(0)); }
// The nothrow forms pass glibc's null on to the caller instead of throwing.
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    FW_NOTE();
    return __libc_malloc(size == 0 ? 1 : size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    FW_NOTE();
    return __libc_malloc(size == 0 ? 1 : size);
}
void* operator new(size_t size, std::align_val_t a) { return allocateAlignedOrThrow(size, a, __builtin_return_address(0)); }
void* operator new[](size_t size, std::align_val_t a) { return allocateAlignedOrThrow(size, a, __builtin_return_address(0)); }
void* operator new(size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    FW_NOTE();
    return __libc_memalign((size_t) a, size == 0 ? 1 : size);
}
void* operator new[](size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    FW_NOTE();
    return __libc_memalign((size_t) a, size == 0 ? 1 : size);
}

// glibc's free also takes blocks from memalign, so the plain, sized and aligned forms can share it
// and ignore their extra arguments.
void operator delete(void* p) noexcept { __libc_free(p); }
void operator delete[](void* p) noexcept { __libc_free(p); }
void operator delete(void* p, size_t) noexcept { __libc_free(p); }
void operator delete[](void* p, size_t) noexcept { __libc_free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { __libc_free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { __libc_free(p); }
void operator delete(void* p, std::align_val_t) noexcept { __libc_free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { __libc_free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { __libc_free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { __libc_free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { __libc_free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { __libc_free(p); }

#endif
