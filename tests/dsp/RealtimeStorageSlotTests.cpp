// The hand-over of display memory to the audio thread: one thread works in whatever object it
// finds, block by block, while another installs, replaces and removes objects. An object handed
// back while a use still works in it is a fault: the replacing side marks every object it gets
// back (and keeps it, so that the mark stays readable), the using side checks the mark throughout
// its use. Under ThreadSanitizer the same fault also shows as a race on the object's values.

#include "dvfx/dsp/RealtimeStorageSlot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace
{

std::atomic<int> liveBlocks { 0 };

struct Block
{
    explicit Block(int v) : value(v), values(64, v) { liveBlocks.fetch_add(1); }
    ~Block() { liveBlocks.fetch_sub(1); }

    const int value;
    std::vector<int> values; // filled with `value`; the user checks and rewrites it
    std::atomic<bool> handedBack { false };
};

TEST(RealtimeStorageSlot, AUseSeesOneWholeLiveObjectWhileAnotherThreadReplacesIt)
{
    dvfx::RealtimeStorageSlot<Block> slot;
    std::atomic<bool> stop { false };
    std::atomic<int> usesWithObject { 0 }, faults { 0 };

    std::thread audio([&] {
        while (! stop.load())
        {
            const dvfx::RealtimeStorageSlot<Block>::Use use(slot);
            if (! use)
                continue;
            usesWithObject.fetch_add(1);
            // Work in the object for a while, as a block would: it must stay alive and whole.
            for (int pass = 0; pass < 4; ++pass)
                for (auto& v : use->values)
                {
                    if (use->handedBack.load() || v != use->value)
                        faults.fetch_add(1);
                    v = use->value;
                }
        }
    });

    // Installs, replaces and removes; marks every object it gets back.
    std::vector<std::unique_ptr<Block>> handedBack;
    handedBack.reserve(30000);
    int next = 1;
    while (handedBack.size() < 20000 || usesWithObject.load() < 20000)
    {
        auto fresh = (next % 5 == 4) ? nullptr : std::make_unique<Block>(next);
        ++next;
        if (auto old = slot.exchange(std::move(fresh)))
        {
            old->handedBack.store(true);
            handedBack.push_back(std::move(old));
        }
        if (next > 1000000)
            break;
    }
    stop = true;
    audio.join();
    handedBack.clear();

    slot.exchange(nullptr);
    EXPECT_EQ(faults.load(), 0);
    EXPECT_GT(usesWithObject.load(), 0);
    EXPECT_EQ(liveBlocks.load(), 0);
}

TEST(RealtimeStorageSlot, ExchangeHandsBackThePreviousObjectAndTheSlotFreesTheLast)
{
    {
        dvfx::RealtimeStorageSlot<Block> slot;
        EXPECT_TRUE(slot.isEmpty());
        {
            const dvfx::RealtimeStorageSlot<Block>::Use use(slot);
            EXPECT_FALSE(use);
        }

        EXPECT_EQ(slot.exchange(std::make_unique<Block>(1)), nullptr);
        auto first = slot.exchange(std::make_unique<Block>(2));
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->value, 1);
        {
            const dvfx::RealtimeStorageSlot<Block>::Use use(slot);
            ASSERT_TRUE(use);
            EXPECT_EQ(use->value, 2);
        }
        EXPECT_EQ(slot.get()->value, 2);

        auto second = slot.exchange(nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(second->value, 2);
        EXPECT_TRUE(slot.isEmpty());

        slot.exchange(std::make_unique<Block>(3));
        EXPECT_EQ(liveBlocks.load(), 3); // first, second and the installed one
    }
    // The slot freed the object it still held; the two handed back went with their owners.
    EXPECT_EQ(liveBlocks.load(), 0);
}

} // namespace
