#pragma once

#include "dvfx/dsp/AnalogPrototype.h"
#include "dvfx/dsp/CascadeFilter.h"

namespace dvfx
{

/** Real roots of x³ + a·x² + b·x + c. Returns 1 for one real root (roots[0]) and the complex
    pair roots[1] ± j·roots[2]; 2 for a real root and a double root (roots[1] = roots[2]); 3 for
    three real roots. */
int solveCubic (double (&roots)[3], double a, double b, double c) noexcept;

/** Cube root of a positive number by range scaling and five Newton steps. */
double cubeRoot (double x) noexcept;

/** Three-knob tone controls: N = 0 "vintage 1", 1 "vintage 2", 2 "vintage bass" model passive
    tone networks, 3 "modern" is a three-band shelving equaliser. The controls are `bass`,
    `mid`, `treble` (0..1) and the output level `gain` (dB). */
template <int N>
class ToneStackFilter : public CascadeFilter<8, 2>
{
public:
    static_assert (N >= 0 && N <= 3);

    ToneStackFilter() { analog.clear(); }

    Filter* clone() const override       { return new ToneStackFilter(); }
    const char* getName() const override;
    std::int32_t getFlags() const override { return N == 3 ? 0x5000014 : 0x1000014; }

    void updateCoefficients() override;

    void getMagnitudes (std::vector<float>& list) override
    {
        analog.getMagnitudesDb (list, sampleRate > 0.0 ? sampleRate : 44100.0);
    }

    /** The model's analogue prototype for clamped controls, in cycles per sample. */
    void designAnalog (AnalogPrototype<4>& prototype, double bassValue, double midValue, double trebleValue,
                       double invSampleRate) noexcept;

    /** The output level offset of the model, dB. */
    static double outputOffsetDb() noexcept { return N == 0 ? 4.4 : N == 1 ? 3.82 : N == 2 ? 9.0 : 0.0; }

    const double taper = 0.3010299956639812;           // half rotation gives 0.1
    const double bassModelTaper = 0.5757166424934449;  // half rotation gives 0.3
    double a0 = 1.0, a1 = 0.0, a2 = 0.0, a3 = 0.0, b1 = 0.0, b2 = 0.0, b3 = 0.0;
    AnalogPrototype<4> analog;

private:
    void prototypeFromCoefficients (AnalogPrototype<4>& prototype, double invSampleRate) noexcept;
};

extern template class ToneStackFilter<0>;
extern template class ToneStackFilter<1>;
extern template class ToneStackFilter<2>;
extern template class ToneStackFilter<3>;

} // namespace dvfx
