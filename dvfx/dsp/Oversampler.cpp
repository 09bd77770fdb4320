/*
 * Raises and lowers the sample rate by 2, 4 or 8 through chains of halfband stages, each of which
 * doubles or halves it. The minimum-phase path runs allpass stages in double precision, the
 * linear-phase path FIR stages in single precision, and up and down have stages of their own, so
 * no history is shared between them. Going up, the signal meets the longest filter first; going
 * down, last. On the minimum-phase path a Path object runs the stages over a block and ends it
 * with store(); the Pair functions handle two channels together, through the wide kernels where
 * available.
 */
#include "dvfx/dsp/Oversampler.h"

#include "dvfx/shapers/WideKernels.h"

namespace dvfx
{

using namespace halfband;

namespace
{

using A10 = AllpassStage<kA10Size>::Running;
using A4 = AllpassStage<kA4Size>::Running;

// One channel's minimum-phase path through the stages of a factor, held in registers for a block.
// up(x, out) writes the factor outputs of one base-rate input; down(in) reads factor inputs.
struct Path2
{
    A10 a10;

    DVFX_ALWAYS_INLINE void up(double x, double* out) noexcept { a10.interpolate(x, out[0], out[1]); }
    DVFX_ALWAYS_INLINE double down(const double* in) noexcept { return a10.decimate(in[0], in[1]); }
    void store() const noexcept { a10.store(); }
};

struct Path4
{
    A10 a10;
    A4 a4;

    DVFX_ALWAYS_INLINE void up(double x, double* out) noexcept
    {
        // The short stage a4 works at twice the base rate and is called twice per input. Both
        // calls share its state, so h0, the earlier sample, must go first. A few coefficients are
        // enough here, as the signal fills at most half of the band after the first stage.
        double h0, h1;
        a10.interpolate(x, h0, h1);
        a4.interpolate(h0, out[0], out[1]);
        a4.interpolate(h1, out[2], out[3]);
    }
    DVFX_ALWAYS_INLINE double down(const double* in) noexcept
    {
        const double h0 = a4.decimate(in[0], in[1]);
        const double h1 = a4.decimate(in[2], in[3]);
        return a10.decimate(h0, h1);
    }
    void store() const noexcept
    {
        a10.store();
        a4.store();
    }
};

struct Path8
{
    A10 a10;
    A4 a4, a4b;

    DVFX_ALWAYS_INLINE void up(double x, double* out) noexcept
    {
        // One input grows to two samples in h, four in q and eight in out. The last stage turns
        // q[k] into out[2k] and out[2k + 1], so q[3] gives out[6] and out[7].
        double h[2], q[4];
        a10.interpolate(x, h[0], h[1]);
        a4.interpolate(h[0], q[0], q[1]);
        a4.interpolate(h[1], q[2], q[3]);
        for (int k = 0; k < 4; ++k)
            a4b.interpolate(q[k], out[2 * k], out[2 * k + 1]);
    }
    DVFX_ALWAYS_INLINE double down(const double* in) noexcept
    {
        double q[4];
        for (int k = 0; k < 4; ++k)
            q[k] = a4b.decimate(in[2 * k], in[2 * k + 1]);
        const double h0 = a4.decimate(q[0], q[1]);
        const double h1 = a4.decimate(q[2], q[3]);
        return a10.decimate(h0, h1);
    }
    void store() const noexcept
    {
        a10.store();
        a4.store();
        a4b.store();
    }
};

template <int factor, class Path>
void upsample(Path path, const double* src, double* dst, int n) noexcept
{
    // dst needs factor * n places and must not overlap src: with factor 2 the first input already
    // writes dst[0] and dst[1], which would replace src[1] before it is read.
    for (int i = 0; i < n; ++i)
        path.up(src[i], dst + factor * i);
    // The loop worked on the path passed by value; without this call the stages would begin the
    // next block from old state, with a break in the signal.
    path.store();
}

template <int factor, class Path>
void downsample(Path path, const double* src, double* dst, int n) noexcept
{
    // Output i uses inputs factor * i to factor * i + factor - 1, so src must hold factor * n
    // samples; factor 8 and i = 2 read 16..23.
    for (int i = 0; i < n; ++i)
        dst[i] = path.down(src + factor * i);
    path.store();
}

// Two channels in one loop: each channel gets exactly the operations of its own pass, and the two
// independent recursions overlap in the processor.
template <int factor, class Path>
void upsamplePair(Path left, Path right, const double* const* src, double* const* dst, int n) noexcept
{
    // left and right must stem from different objects, because the second store would otherwise
    // overwrite the state of the first.
    for (int i = 0; i < n; ++i)
    {
        left.up(src[0][i], dst[0] + factor * i);
        right.up(src[1][i], dst[1] + factor * i);
    }
    left.store();
    right.store();
}

template <int factor, class Path>
void downsamplePair(Path left, Path right, const double* const* src, double* const* dst, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        dst[0][i] = left.down(src[0] + factor * i);
        dst[1][i] = right.down(src[1] + factor * i);
    }
    left.store();
    right.store();
}

// A stage of both channels of a pair, as the four-lane form reads it.
template <int M>
wideKernels::AllpassStagePair stagePair(AllpassStage<M>& left, AllpassStage<M>& right) noexcept
{
    return { { left.coefficients, right.coefficients }, { left.states, right.states } };
}

} // namespace

//==============================================================================
Oversampler2x::Oversampler2x()
{
    // Both directions use the same tables but separate stages. The FIR tables are handed over as
    // bare pointers without a length, so table and stage have to be matched by hand.
    upA10.setCoefficients(kA10);
    downA10.setCoefficients(kA10);
    upC60.setCoefficients(kC60.data());
    downC60.setCoefficients(kC60.data());
}

// Ownership goes to the caller, who gives the object back through destroy so that new and delete
// stay paired; destroying null does nothing.
Oversampler2x* Oversampler2x::create() { return new Oversampler2x(); }
void Oversampler2x::destroy(Oversampler2x* p) noexcept { delete p; }

void Oversampler2x::reset() noexcept
{
    // A stage left out here would carry the tail of the old signal into the next one, so a new
    // stage has to be added to this list too.
    upA10.reset();
    downA10.reset();
    upC60.reset();
    downC60.reset();
}

void Oversampler2x::upsampleMinPhase(const double* src, double* dst, int n) noexcept
{
    upsample<2>(Path2 { A10(upA10) }, src, dst, n);
}

void Oversampler2x::downsampleMinPhase(const double* src, double* dst, int n) noexcept
{
    downsample<2>(Path2 { A10(downA10) }, src, dst, n);
}

void Oversampler2x::upsampleMinPhasePair(Oversampler2x& left, Oversampler2x& right, const double* const* src, double* const* dst, int n) noexcept
{
    // Both branches work on the same stage objects. After the wide call no store follows, unlike
    // in the scalar form, where the Path copies are written back.
    if (wideKernels::available())
    {
        const wideKernels::AllpassStagePair stages[] = { stagePair(left.upA10, right.upA10) };
        wideKernels::allpassUpsamplePair(stages, factor, src, dst, n);
        return;
    }
    upsamplePair<2>(Path2 { A10(left.upA10) }, Path2 { A10(right.upA10) }, src, dst, n);
}

void Oversampler2x::downsampleMinPhasePair(Oversampler2x& left, Oversampler2x& right, const double* const* src, double* const* dst, int n) noexcept
{
    if (wideKernels::available())
    {
        const wideKernels::AllpassStagePair stages[] = { stagePair(left.downA10, right.downA10) };
        wideKernels::allpassDownsamplePair(stages, factor, src, dst, n);
        return;
    }
    downsamplePair<2>(Path2 { A10(left.downA10) }, Path2 { A10(right.downA10) }, src, dst, n);
}

void Oversampler2x::upsampleLinPhase(const double* src, double* dst, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        float a, b;
        upC60.interpolate((float) src[i], a, b);
        dst[2 * i] = (double) a;
        dst[2 * i + 1] = (double) b;
    }
}

void Oversampler2x::downsampleLinPhase(const double* src, double* dst, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        dst[i] = (double) downC60.decimate((float) src[2 * i], (float) src[2 * i + 1]);
}

//==============================================================================
Oversampler4x::Oversampler4x()
{
    upA10.setCoefficients(kA10);
    upA4.setCoefficients(kA4);
    upC60.setCoefficients(kC60.data());
    // With 4N - 1 taps the centre of a filter lies 2N - 1 taps in: 13 for kC7 and 15 for kC8.
    // Together that is 28 samples at the 4x rate, or 7 at the base rate, so a table of another
    // length would change the delay of the round trip.
    upC7.setCoefficients(kC7.data());
    downA10.setCoefficients(kA10);
    downA4.setCoefficients(kA4);
    downC60.setCoefficients(kC60.data());
    downC8.setCoefficients(kC8.data());
}

Oversampler4x* Oversampler4x::create() { return new Oversampler4x(); }
void Oversampler4x::destroy(Oversampler4x* p) noexcept { delete p; }

void Oversampler4x::reset() noexcept
{
    upA10.reset();
    upA4.reset();
    upC60.reset();
    upC7.reset();
    downA10.reset();
    downA4.reset();
    downC60.reset();
    downC8.reset();
}

void Oversampler4x::upsampleMinPhase(const double* src, double* dst, int n) noexcept
{
    upsample<4>(Path4 { A10(upA10), A4(upA4) }, src, dst, n);
}

void Oversampler4x::downsampleMinPhase(const double* src, double* dst, int n) noexcept
{
    downsample<4>(Path4 { A10(downA10), A4(downA4) }, src, dst, n);
}

void Oversampler4x::upsampleMinPhasePair(Oversampler4x& left, Oversampler4x& right, const double* const* src, double* const* dst, int n) noexcept
{
    if (wideKernels::available())
    {
        const wideKernels::AllpassStagePair stages[] = { stagePair(left.upA10, right.upA10), stagePair(left.upA4, right.upA4) };
        wideKernels::allpassUpsamplePair(stages, factor, src, dst, n);
        return;
    }
    upsamplePair<4>(Path4 { A10(left.upA10), A4(left.upA4) }, Path4 { A10(right.upA10), A4(right.upA4) }, src, dst, n);
}

void Oversampler4x::downsampleMinPhasePair(Oversampler4x& left, Oversampler4x& right, const double* const* src, double* const* dst, int n) noexcept
{
    if (wideKernels::available())
    {
        // The list keeps the base-rate stage first here too, although the signal meets it last on
        // the way down.
        const wideKernels::AllpassStagePair stages[] = { stagePair(left.downA10, right.downA10), stagePair(left.downA4, right.downA4) };
        wideKernels::allpassDownsamplePair(stages, factor, src, dst, n);
        return;
    }
    downsamplePair<4>(Path4 { A10(left.downA10), A4(left.downA4) }, Path4 { A10(right.downA10), A4(right.downA4) }, src, dst, n);
}

void Oversampler4x::upsampleLinPhase(const double* src, double* dst, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        float h0, h1, q0, q1, q2, q3;
        upC60.interpolate((float) src[i], h0, h1);
        upC7.interpolate(h0, q0, q1);
        upC7.interpolate(h1, q2, q3);
        double* out = dst + 4 * i;
        out[0] = q0;
        out[1] = q1;
        out[2] = q2;
        out[3] = q3;
    }
}

void Oversampler4x::downsampleLinPhase(const double* src, double* dst, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const double* in = src + 4 * i;
        const float h0 = downC8.decimate((float) in[0], (float) in[1]);
        const float h1 = downC8.decimate((float) in[2], (float) in[3]);
        dst[i] = (double) downC60.decimate(h0, h1);
    }
}

//==============================================================================
Oversampler8x::Oversampler8x()
{
    upA10.setCoefficients(kA10);
    upA4.setCoefficients(kA4);
    upA4b.setCoefficients(kA4b);
    upC60.setCoefficients(kC60.data());
    upC7.setCoefficients(kC7.data());
    // Same coefficients as upC7, but this stage takes in samples at four times the base rate and
    // upC7 at twice, so each needs a history of its own.
    upC7second.setCoefficients(kC7.data());
    downA10.setCoefficients(kA10);
    downA4.setCoefficients(kA4);
    downA4b.setCoefficients(kA4b);
    downC60.setCoefficients(kC60.data());
    downC8.setCoefficients(kC8.data());
    // kC6 stands for 23 taps with the centre 11 in; with the 13 of the second kC7 that makes 24
    // samples at the 8x rate, 3 at the base rate.
    downC6.setCoefficients(kC6.data());
}

Oversampler8x* Oversampler8x::create() { return new Oversampler8x(); }
void Oversampler8x::destroy(Oversampler8x* p) noexcept { delete p; }

void Oversampler8x::reset() noexcept
{
    upA10.reset();
    upA4.reset();
    upA4b.reset();
    upC60.reset();
    upC7.reset();
    upC7second.reset();
    downA10.reset();
    downA4.reset();
    downA4b.reset();
    downC60.reset();
    downC8.reset();
    downC6.reset();
}

void Oversampler8x::upsampleMinPhase(const double* src, double* dst, int n) noexcept
{
    // a4 and a4b have one type, so swapping the last two would compile and run with the wrong
    // coefficients.
    upsample<8>(Path8 { A10(upA10), A4(upA4), A4(upA4b) }, src, dst, n);
}

void Oversampler8x::downsampleMinPhase(const double* src, double* dst, int n) noexcept
{
    downsample<8>(Path8 { A10(downA10), A4(downA4), A4(downA4b) }, src, dst, n);
}

void Oversampler8x::upsampleMinPhasePair(Oversampler8x& left, Oversampler8x& right, const double* const* src, double* const* dst, int n) noexcept
{
    if (wideKernels::available())
    {
        const wideKernels::AllpassStagePair stages[] = { stagePair(left.upA10, right.upA10), stagePair(left.upA4, right.upA4),
                                                         stagePair(left.upA4b, right.upA4b) };
        wideKernels::allpassUpsamplePair(stages, factor, src, dst, n);
        return;
    }
    upsamplePair<8>(Path8 { A10(left.upA10), A4(left.upA4), A4(left.upA4b) }, Path8 { A10(right.upA10), A4(right.upA4), A4(right.upA4b) },
                    src, dst, n);
}

void Oversampler8x::downsampleMinPhasePair(Oversampler8x& left, Oversampler8x& right, const double* const* src, double* const* dst, int n) noexcept
{
    if (wideKernels::available())
    {
        const wideKernels::AllpassStagePair stages[] = { stagePair(left.downA10, right.downA10), stagePair(left.downA4, right.downA4),
                                                         stagePair(left.downA4b, right.downA4b) };
        wideKernels::allpassDownsamplePair(stages, factor, src, dst, n);
        return;
    }
    downsamplePair<8>(Path8 { A10(left.downA10), A4(left.downA4), A4(left.downA4b) },
                      Path8 { A10(right.downA10), A4(right.downA4), A4(right.downA4b) }, src, dst, n);
}

void Oversampler8x::upsampleLinPhase(const double* src, double* dst, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        float h[2], q[4], e[8];
        // upC60 runs once per input, upC7 twice and upC7second four times, so the longest filter
        // sits where it is called least.
        upC60.interpolate((float) src[i], h[0], h[1]);
        upC7.interpolate(h[0], q[0], q[1]);
        upC7.interpolate(h[1], q[2], q[3]);
        for (int k = 0; k < 4; ++k)
            upC7second.interpolate(q[k], e[2 * k], e[2 * k + 1]);
        double* out = dst + 8 * i;
        for (int k = 0; k < 8; ++k)
            out[k] = (double) e[k];
    }
}

void Oversampler8x::downsampleLinPhase(const double* src, double* dst, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const double* in = src + 8 * i;
        float q[4];
        for (int k = 0; k < 4; ++k)
            q[k] = downC6.decimate((float) in[2 * k], (float) in[2 * k + 1]);
        const float h0 = downC8.decimate(q[0], q[1]);
        const float h1 = downC8.decimate(q[2], q[3]);
        // The longest filter comes last, at the lowest rate, where it removes what lies just above
        // the base-rate band before the final halving.
        dst[i] = (double) downC60.decimate(h0, h1);
    }
}

} // namespace dvfx
