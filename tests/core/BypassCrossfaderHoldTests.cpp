// The cross-fader's dry hold: another thread may claim the wet path only while the audio thread
// holds the output on the dry path, and while it is claimed the wet path never runs (the audio
// thread outputs the dry path instead of waiting). Built into the ThreadSanitizer run, where a
// claim that overlaps a wet-path call is reported as a race on the state both of them write.

#include "dvfx/core/BypassCrossfader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{

constexpr double rate = 10000.0;
constexpr int blockSize = 32;
constexpr float dryValue = 1.0f;
constexpr float wetValue = 10.0f;

// A cross-fader with a fade of 100 samples, no latency, a constant input of 1 and a wet path that
// writes 10, so that every output sample shows the wet gain it got: out = 1 + 9 * gain.
class CrossfaderHoldTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fader.fadeSeconds = 0.01f;
        fader.reset(rate, blockSize, false);
        fader.setLatency(0);
    }

    void block()
    {
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < blockSize; ++k)
                buffer.setSample(c, k, dryValue);
        fader.process(
            buffer, midi,
            [this](juce::AudioBuffer<float>& b, juce::MidiBuffer&) {
                ++wetCalls;
                for (int c = 0; c < b.getNumChannels(); ++c)
                    for (int k = 0; k < b.getNumSamples(); ++k)
                        b.setSample(c, k, wetValue);
            },
            [this] { ++fadesFinished; }, dvfx::BypassCrossfader::DryRouting::identity(2));
    }

    void blocks(int count)
    {
        for (int i = 0; i < count; ++i)
            block();
    }

    bool outputIsDry() const
    {
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < blockSize; ++k)
                if (buffer.getSample(c, k) != dryValue)
                    return false;
        return true;
    }

    // The wet gain sample k of the last block got.
    double gainAt(int k) const { return (buffer.getSample(0, k) - dryValue) / (wetValue - dryValue); }

    // Fades to the dry path and runs on there for a few blocks.
    void holdDry()
    {
        fader.bypassTarget = true;
        blocks(8);
        ASSERT_TRUE(fader.hasReachedDry());
    }

    dvfx::BypassCrossfader fader;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;
    int wetCalls = 0;
    int fadesFinished = 0;
};

TEST_F(CrossfaderHoldTest, AClaimSucceedsOnlyOnceTheOutputIsHeldOnTheDryPath)
{
    blocks(2);
    EXPECT_FALSE(fader.isHoldingDry());
    EXPECT_FALSE(fader.tryClaimDryHold()) << "fully wet";

    fader.bypassTarget = true;
    block();
    EXPECT_FALSE(fader.tryClaimDryHold()) << "fading out";
    blocks(2);
    EXPECT_FALSE(fader.tryClaimDryHold()) << "fading out";

    // The fade of 100 samples ends in the fourth block: its end acknowledges the hold, before the
    // callback of the ended fade (which may claim it).
    block();
    EXPECT_EQ(fadesFinished, 1);
    EXPECT_TRUE(fader.isHoldingDry());
    ASSERT_TRUE(fader.tryClaimDryHold());
    EXPECT_TRUE(fader.isDryHoldClaimed());
    EXPECT_FALSE(fader.tryClaimDryHold()) << "a second claim";
    fader.releaseDryHold();
    EXPECT_FALSE(fader.isDryHoldClaimed());
    EXPECT_TRUE(fader.isHoldingDry());

    // Blocks on the dry path keep the hold acknowledged; a new preparation drops it.
    blocks(3);
    EXPECT_TRUE(fader.tryClaimDryHold());
    fader.reset(rate, blockSize, true);
    EXPECT_FALSE(fader.isHoldingDry());
    EXPECT_FALSE(fader.tryClaimDryHold()) << "no block has acknowledged it since";
    block();
    EXPECT_TRUE(fader.tryClaimDryHold());
    fader.releaseDryHold();
}

TEST_F(CrossfaderHoldTest, AFadeBackInThatMeetsAClaimStartsOnlyAfterTheRelease)
{
    holdDry();
    const int wetBefore = wetCalls;
    ASSERT_TRUE(fader.tryClaimDryHold());

    // The fade back in was decided, but the hold is claimed: dry output, the wet path untouched,
    // the fade not begun.
    fader.bypassTarget = false;
    for (int i = 0; i < 3; ++i)
    {
        block();
        EXPECT_TRUE(outputIsDry()) << i;
        EXPECT_EQ(wetCalls, wetBefore) << i;
        EXPECT_EQ(fader.getWetGain(), 0.0);
        EXPECT_EQ(fader.getRampRemaining(), 0.0);
        EXPECT_TRUE(fader.hasReachedDry());
    }

    fader.releaseDryHold();
    block();
    EXPECT_EQ(wetCalls, wetBefore + 1);
    EXPECT_FALSE(fader.isHoldingDry());
    EXPECT_FALSE(fader.tryClaimDryHold()) << "the audio thread took the wet path back";
    // A fresh fade of full length from silence of the wet path.
    for (const int k : { 0, 1, 10, 31 })
        EXPECT_NEAR(gainAt(k), k / 100.0, 1e-6) << k;
    blocks(3);
    EXPECT_EQ(fader.getWetGain(), 1.0);
    EXPECT_FALSE(fader.tryClaimDryHold());
}

TEST_F(CrossfaderHoldTest, TheHostBypassHoldsTheDryPathLikeTheForcedOne)
{
    // The cross-fader does not tell the reasons apart: the processor decides whether it claims.
    fader.reset(rate, blockSize, true);
    block();
    EXPECT_TRUE(outputIsDry());
    EXPECT_EQ(wetCalls, 0);
    EXPECT_TRUE(fader.tryClaimDryHold());
    fader.releaseDryHold();
}

// The audio thread cycles between the wet and the dry path with short fades while another
// thread claims the hold whenever it can. The state both write (a plain counter, as the nodes a
// switch changes) is written by the wet path and by the claim holder: ThreadSanitizer reports
// any overlap, and the flag check catches it in other builds.
TEST_F(CrossfaderHoldTest, AClaimNeverOverlapsTheWetPathOnAnotherThread)
{
    int sharedState = 0;
    std::atomic<bool> inWetPath { false };
    std::atomic<bool> overlap { false };
    std::atomic<bool> done { false };
    std::atomic<int> claims { 0 };

    std::thread audio([&] {
        juce::AudioBuffer<float> b(2, blockSize);
        juce::MidiBuffer m;
        // At least 6000 blocks, and on until the other thread has claimed the hold a few hundred
        // times (a block without work is far quicker than a claim on another thread).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (int i = 0; i < 6000 || (claims.load() < 300 && std::chrono::steady_clock::now() < deadline); ++i)
        {
            // 8 blocks towards dry (4 of them fading), then 6 towards wet.
            fader.bypassTarget = i % 14 < 8;
            b.clear();
            fader.process(
                b, m,
                [&](juce::AudioBuffer<float>&, juce::MidiBuffer&) {
                    inWetPath.store(true);
                    ++sharedState;
                    inWetPath.store(false);
                },
                [] {}, dvfx::BypassCrossfader::DryRouting::identity(b.getNumChannels()));
        }
        done.store(true);
    });

    while (! done.load())
    {
        if (! fader.tryClaimDryHold())
        {
            std::this_thread::yield();
            continue;
        }
        for (int k = 0; k < 50; ++k)
        {
            if (inWetPath.load())
                overlap.store(true);
            ++sharedState;
        }
        claims.fetch_add(1);
        fader.releaseDryHold();
        std::this_thread::yield();
    }
    audio.join();

    EXPECT_FALSE(overlap.load());
    EXPECT_GE(claims.load(), 300);
    EXPECT_GT(sharedState, claims.load() * 50);
}

} // namespace
