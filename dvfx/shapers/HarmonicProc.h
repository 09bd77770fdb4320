#pragma once

#include "dvfx/core/NodeProc.h"
#include "dvfx/shapers/HarmonicShaper.h"
#include "dvfx/shapers/OversamplingChain.h"

#include <array>
#include <atomic>

namespace dvfx
{
/** The harmonic engine: a transfer curve sum c_k T_k(x) of the Chebyshev polynomials T1..T8, so
    that a full-scale sine comes out with harmonics 1..8 at the levels (dB, -80 = off) and phases the
    user sets, with a clip stage before and after the shaper. Inputs 0 and 1 carry audio, inputs 2
    to 9 the modulation of the eight levels. */
class HarmonicProc : public NodeProc
{
public:
    static constexpr int numHarmonics = 8;
    static constexpr int numParameters = 16; // levels 0..7, phase switches 8..15
    static constexpr bool chainRunsPreClip = true;
    static constexpr double levelMinDb = -80.0, levelMaxDb = 20.0;

    explicit HarmonicProc (AudioProcessorGraphTS* graph);
    ~HarmonicProc() override;

    const juce::String getName() const override { return "Harmonic"; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    using NodeProc::processBlock;

    /** 0..7: level of harmonic index + 1 in dB (clamped to -80..20); 8..15: phase switch of harmonic
        index - 7 (0 normal, otherwise inverted), heard after the next prepare on a graph node. */
    void setParameter (int index, double value) override;
    using NodeProc::setParameter;

    /** Hands every level slot's value to the level conversion. */
    void reapplyParameters() noexcept;

    // Chain callbacks.
    void applyParameter (int index, double value) noexcept;
    void processShaperSpan (const OversampledSpan& span) noexcept;

    /** Signed linear weight of a level in dB (0 at or below -80 dB). */
    static double levelToWeight (double dB, bool inverted) noexcept;

    bool getActivePhase (int harmonicIndex) const noexcept { return activePhase[(size_t) harmonicIndex]; }

    OversamplingChain<HarmonicProc, numHarmonics> chain;
    HarmonicDistorter<2> distorter;

private:
    std::array<std::atomic<bool>, numHarmonics> requestedPhase {};
    std::array<bool, numHarmonics> activePhase {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HarmonicProc)
};
} // namespace dvfx
