#pragma once

#include "dvfx/core/NodeProc.h"
#include "dvfx/dsp/ClipShapes.h"
#include "dvfx/shapers/OversamplingChain.h"

#include <atomic>

namespace dvfx
{

// The saturation engine: the oversampled shaper chain with one of five saturation shapes ("tape",
// "classic", "dist", "hyper", "clip") as its shaper, driven by five smoothed and modulatable
// parameters: drive, floor +, floor -, knee + and knee - (all in dB). Inputs 0 and 1 carry audio,
// inputs 2 to 6 the modulation signals of the five parameters.
class SaturationProc : public NodeProc
{
public:
    enum Type { tape = 0, classic = 1, dist = 2, hyper = 3, clip = 4 };
    enum Parameter { drive = 0, floorPos = 1, floorNeg = 2, kneePos = 3, kneeNeg = 4 };

    static constexpr int numParameters = 5;
    static constexpr bool chainRunsPreClip = false;
    static constexpr bool chainRunsPostClip = false;

    explicit SaturationProc(AudioProcessorGraphTS* graph);
    ~SaturationProc() override;

    const juce::String getName() const override { return "Saturation"; }
    void prepareToPlay(double sampleRate, int maximumBlockSize) override;
    void processBlock(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    using NodeProc::processBlock;

    // Smoothing target of parameter index (0 to 4), in dB; other indices are ignored.
    void setParameter(int index, double value) override;
    using NodeProc::setParameter;

    // Structural settings written by the controller. The type takes effect at the next prepare on a
    // node in a graph, at once on an editor's private node.
    void setType(int type) noexcept;
    void setKneeLink(bool linked) noexcept { kneeLink.store(linked, std::memory_order_relaxed); }
    void setFloorLink(bool linked) noexcept { floorLink.store(linked, std::memory_order_relaxed); }
    int getActiveType() const noexcept { return activeType; }

    // Converts one raw parameter value (dB) and writes it into a shape as its pending value.
    template <class Shape>
    void setSoftKneeParameter(Shape& shape, int index, double value) noexcept { setShapeParameter(shape, index, value); }
    template <class Shape>
    void setClipLogLogParameter(Shape& shape, int index, double value) noexcept { setShapeParameter(shape, index, value); }

    // Chain callbacks.
    void applyParameter(int index, double value) noexcept;
    void processShaperSpan(const OversampledSpan& span) noexcept;

    // Linear gains the parameter setters hand to the shapes.
    static double driveGain(double dB) noexcept;
    static double floorGain(double dB) noexcept;
    static double kneeGain(double dB) noexcept;

    OversamplingChain<SaturationProc, numParameters> chain;
    SoftSaturatorKnee<2, nonlinearFunctions::TapeSatFnc, 2> tapeShape;
    SoftSaturatorKnee<2, nonlinearFunctions::TanhFnc, 2> classicShape;
    SoftSaturatorKnee<2, nonlinearFunctions::DistortionFnc, 2> distShape;
    SoftSaturatorKnee<2, nonlinearFunctions::HyperboloidFnc, 2> hyperShape;
    ClipLogLog<2, 2> clipShape;

private:
    template <class Fn>
    bool withActiveShape(Fn&& fn);

    template <class Shape>
    void setShapeParameter(Shape& shape, int index, double value) noexcept;

    std::atomic<bool> kneeLink { true };
    std::atomic<bool> floorLink { true };
    std::atomic<int> requestedType { classic };
    int activeType = classic;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SaturationProc)
};

} // namespace dvfx
