#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace dvfx
{

/** Allocates `bytes` bytes starting on an `alignment` boundary (a power of two, at least 8). The
    allocation's own start address is kept in the 8 bytes before the returned block, so that
    alignedFree can release it. Throws std::bad_alloc when the memory is not available. */
inline void* alignedAllocate (std::size_t bytes, std::size_t alignment)
{
    if (alignment < 8)
        alignment = 8;

    const std::size_t slack = alignment - 1 + sizeof (void*);
    auto* raw = static_cast<std::uint8_t*> (std::malloc (bytes + slack));

    if (raw == nullptr)
        throw std::bad_alloc();

    const auto start = reinterpret_cast<std::uintptr_t> (raw) + sizeof (void*);
    const auto aligned = (start + alignment - 1) & ~(static_cast<std::uintptr_t> (alignment) - 1);
    auto* block = reinterpret_cast<std::uint8_t*> (aligned);
    std::memcpy (block - sizeof (void*), &raw, sizeof (void*));
    return block;
}

/** Frees a block from alignedAllocate through the owning pointer and sets the pointer to null.
    Does nothing for a null pointer. */
template <typename T>
void alignedFree (T*& block) noexcept
{
    if (block == nullptr)
        return;

    void* raw = nullptr;
    std::memcpy (&raw, reinterpret_cast<std::uint8_t*> (block) - sizeof (void*), sizeof (void*));
    std::free (raw);
    block = nullptr;
}

/** A resizable array of trivially copyable elements on a fixed alignment (64 bytes by default).
    Storage only grows: resizing to a smaller size keeps the allocation and its contents; growing
    beyond the capacity allocates anew and does not keep the contents (callers refill it). Resize
    only off the audio thread, or within a capacity reserved beforehand. */
template <typename T = double>
class AlignedBuffer
{
public:
    /** The alignment is a power of two of at least 8 bytes; other values fall back to 64. */
    explicit AlignedBuffer (int alignmentInBytes = 64) noexcept
        : alignment (isValidAlignment (alignmentInBytes) ? alignmentInBytes : 64) {}

    ~AlignedBuffer() { alignedFree (data); }

    AlignedBuffer (const AlignedBuffer&) = delete;
    AlignedBuffer& operator= (const AlignedBuffer&) = delete;

    AlignedBuffer (AlignedBuffer&& other) noexcept
        : data (other.data), size (other.size), capacity (other.capacity), alignment (other.alignment)
    {
        other.data = nullptr;
        other.size = other.capacity = 0;
    }

    AlignedBuffer& operator= (AlignedBuffer&& other) noexcept
    {
        if (this != &other)
        {
            alignedFree (data);
            data = other.data;
            size = other.size;
            capacity = other.capacity;
            alignment = other.alignment;
            other.data = nullptr;
            other.size = other.capacity = 0;
        }
        return *this;
    }

    /** Sets the size to n (negative counts as 0). */
    void resize (int n)
    {
        if (n < 0)
            n = 0;

        if (n == size)
            return;

        if (n > capacity)
        {
            alignedFree (data);
            capacity = 0;
            size = 0;
            const auto bytes = sizeof (T) * static_cast<std::size_t> (n > 1 ? n : 1);
            data = static_cast<T*> (alignedAllocate (bytes, static_cast<std::size_t> (alignment)));
            std::memset (static_cast<void*> (data), 0, bytes); // never hand out stale memory as samples
            capacity = n;
        }

        size = n;
    }

    /** Makes room for n elements. Nothing changes when the capacity suffices; otherwise the
        storage is replaced and the size becomes 0. */
    void reserve (int n)
    {
        if (n > capacity)
        {
            resize (n);
            size = 0;
        }
    }

    void fill (T value) noexcept
    {
        for (int i = 0; i < size; ++i)
            data[i] = value;
    }

    T& operator[] (int i) noexcept              { return data[i]; }
    const T& operator[] (int i) const noexcept  { return data[i]; }
    T* begin() noexcept                         { return data; }
    T* end() noexcept                           { return data + size; }
    const T* begin() const noexcept             { return data; }
    const T* end() const noexcept               { return data + size; }

    static constexpr bool isValidAlignment (int a) noexcept { return a >= 8 && (a & (a - 1)) == 0; }

    T* data = nullptr;
    int size = 0;
    int capacity = 0;
    int alignment = 64;
};

} // namespace dvfx
