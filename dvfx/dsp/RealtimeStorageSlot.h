#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

namespace dvfx
{

// Memory that the audio thread works in block by block while another thread installs, replaces or
// removes it. The audio thread never waits, locks, allocates or frees: for the length of one use it
// counts itself inside and works in whatever object it finds (possibly none). A replacing thread
// swaps the pointer and, before it hands the old object back for freeing, waits until the use that
// may still hold it has ended; a use is short (one block's work), so the wait is too.
//
// Replacing threads must not race each other: their owner serialises them (e.g. under its lock).
// A use must never contain a replacement on the same thread (it would wait for itself).
template <typename T>
class RealtimeStorageSlot
{
public:
    RealtimeStorageSlot() = default;
    ~RealtimeStorageSlot() { delete current.load(std::memory_order_acquire); }

    RealtimeStorageSlot(const RealtimeStorageSlot&) = delete;
    RealtimeStorageSlot& operator=(const RealtimeStorageSlot&) = delete;

    // Audio thread: the installed object for the duration of this scope, or null.
    class Use
    {
    public:
        explicit Use(RealtimeStorageSlot& s) noexcept : slot(s)
        {
            // Odd while inside. The count is raised before the pointer is read, so a replacement
            // that swaps the pointer afterwards sees this use in progress.
            slot.uses.fetch_add(1, std::memory_order_seq_cst);
            object = slot.current.load(std::memory_order_seq_cst);
        }

        ~Use() { slot.uses.fetch_add(1, std::memory_order_seq_cst); }

        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

        T* get() const noexcept { return object; }
        T* operator->() const noexcept { return object; }
        T& operator*() const noexcept { return *object; }
        explicit operator bool() const noexcept { return object != nullptr; }

    private:
        RealtimeStorageSlot& slot;
        T* object = nullptr;
    };

    // Not the audio thread: installs `fresh` (may be null) and returns the previous object once
    // no use of the audio thread can still be working in it.
    std::unique_ptr<T> exchange(std::unique_ptr<T> fresh) noexcept
    {
        T* old = current.exchange(fresh.release(), std::memory_order_seq_cst);
        if (old != nullptr)
        {
            // A use that read the old pointer had raised the count before this exchange: if the
            // count is odd now, the use it belongs to may hold the old object, and its end changes
            // the count. Any later use reads the new pointer.
            const auto seen = uses.load(std::memory_order_seq_cst);
            if ((seen & 1u) != 0)
                while (uses.load(std::memory_order_acquire) == seen)
                    std::this_thread::yield();
        }
        return std::unique_ptr<T>(old);
    }

    // The installed object, for the replacing side and for readers its owner serialises with it.
    T* get() const noexcept { return current.load(std::memory_order_acquire); }
    bool isEmpty() const noexcept { return get() == nullptr; }

private:
    std::atomic<T*> current { nullptr };
    std::atomic<std::uint32_t> uses { 0 };
};

} // namespace dvfx
