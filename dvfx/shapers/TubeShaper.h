#pragma once

#include "dvfx/shapers/AdaaFunctions.h"
#include "dvfx/shapers/WaveShapeProcessor.h"

#include <cmath>

namespace dvfx
{
/** The tube curve y(x) = (f(g x + b) - f(b)) / g on f(u) = u / (1 - exp(-u)): positive input passes
    with a slope approaching 1, negative input saturates at the floor -f(b)/g. Distortion D (percent)
    sets the drive g = 10^(D/20 - 2) (-40 to +60 dB), floor F (percent) the bias b = g 10^(1 - F/25).
    The gain g, the offset b and the output offset c = -f(b) ramp over 1000 base-rate samples. */
template <int N>
class TubeShaper : public WaveShapeProcessor<N, nonlinearFunctions::TubeBaseFnc, waveShapeGainOffset>
{
    using Base = WaveShapeProcessor<N, nonlinearFunctions::TubeBaseFnc, waveShapeGainOffset>;

public:
    struct Coefficients
    {
        double gain, offset, outputOffset;
    };

    /** g, b and c for a distortion and a floor in percent. */
    static Coefficients coefficientsFor (double distortionPercent, double floorPercent) noexcept
    {
        const double g = std::pow (10.0, distortionPercent * 0.05 - 2.0);
        const double s = std::pow (10.0, 1.0 - floorPercent * 0.04);
        const double b = s * g;
        return { g, b, -nonlinearFunctions::TubeBaseFnc::value (b) };
    }

    /** The curve at rest, for drawing. */
    static double curve (double x, double distortionPercent, double floorPercent) noexcept
    {
        const auto k = coefficientsFor (distortionPercent, floorPercent);
        return (nonlinearFunctions::TubeBaseFnc::value (k.gain * x + k.offset) + k.outputOffset) / k.gain;
    }

    bool setDistortion (double percent) noexcept { return this->storePending (distortion, percent); }
    bool setFloor (double percent) noexcept { return this->storePending (floor, percent); }

    /** Derives the pending g, b and c from distortion and floor and starts their ramps. A pending
        value that changes here marks the shaper dirty again, so the next kernel call restarts the
        ramps once from where they are. */
    void recomputeCoefficients() noexcept override
    {
        const auto k = coefficientsFor (distortion, floor);
        this->storePending (this->pendingGain, k.gain);
        this->storePending (this->pendingOffset, k.offset);
        this->storePending (this->pendingOutputOffset, k.outputOffset);
        Base::recomputeCoefficients();
    }

    /** Ramps snapped to their targets and the history of an input that has been 0 for ever, so
        that the first output sample has no transient. */
    void snapToRest() noexcept
    {
        using F = nonlinearFunctions::TubeBaseFnc;
        this->snapRamps();
        const double b = this->offset.current;
        for (auto& h : this->history)
        {
            h.x1 = h.x2 = b;
            h.f1AtX1 = F::antiderivative1 (b);
            h.f2AtX1 = F::antiderivative2 (b);
            h.d1 = F::antiderivative1 (b);
        }
    }

    double distortion = 10.0; ///< percent, 0 to 100
    double floor = 20.0;      ///< percent, 0 to 100
};
} // namespace dvfx
