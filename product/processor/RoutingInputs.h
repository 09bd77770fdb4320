#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

namespace dvfx
{

// Everything one routing rebuild reads. What only the tree holds is taken from it on the thread that
// changes the tree; what host parameters change (shaper type, quality, phase switches, band
// positions) is filled in by the rebuild from where it is kept. The rebuild may run on the audio
// thread; it reads only such a copy, never the tree.
struct RoutingInputs
{
    static constexpr int numBands = 3;
    static constexpr int numCables = 16;

    struct Cable
    {
        bool enabled = false;
        int source = 0;
        int target = 0;
        double amp = 0.0;
    };

    int shaperType = 0;
    int numOutputChannels = 0;
    int renderQuality = 0;
    bool deltaMode = false;
    bool linearPhase = false;
    // Position of band b; -1 when the band has no tree (captured: 0 for a band that has one).
    std::array<int, numBands> bandPosition { -1, -1, -1 };
    std::array<bool, 2> sidechain {};
    std::array<bool, 2> sidechainListen {};
    bool scopeInput = false;
    bool scopeOutput = false;
    std::array<bool, 2> scopeFollower {};
    bool analyzerInput = false;
    bool analyzerOutput = false;
    std::array<bool, 2> analyzerFollower {};
    bool inputPhaseInverted = false;
    bool outputPhaseInverted = false;
    // The first sixteen rules of the list, and how many there are.
    int numRules = 0;
    std::array<Cable, numCables> cables {};
};

// Hands the latest copy of a value from writers to one reader without blocking the reader:
// three slots, the writer fills its own and swaps it with the middle one, the reader swaps the
// middle one in only when it is newer. Writers serialise among themselves with a spin lock (they
// run on the message thread, or on the rendering thread in offline rendering); the reader never
// waits and never allocates.
template <typename T>
class LatestValue
{
public:
    void publish(const T& value) noexcept
    {
        const juce::SpinLock::ScopedLockType lock(writerLock);
        slots[(size_t) back] = value;
        back = middle.exchange(back | freshBit, std::memory_order_acq_rel) & indexMask;
    }

    // The newest published value (the previous one again when nothing new was published).
    const T& read() noexcept
    {
        if ((middle.load(std::memory_order_acquire) & freshBit) != 0)
            front = middle.exchange(front, std::memory_order_acq_rel) & indexMask;
        return slots[(size_t) front];
    }

private:
    static constexpr int freshBit = 4;
    static constexpr int indexMask = 3;

    std::array<T, 3> slots {};
    std::atomic<int> middle { 0 };
    int back = 1;
    int front = 2;
    juce::SpinLock writerLock;
};

} // namespace dvfx
