#include "dvfx/dsp/Oversampler.h"

namespace dvfx
{

using namespace halfband;

//==============================================================================
Oversampler2x::Oversampler2x()
{
    upA10.setCoefficients(kA10);
    downA10.setCoefficients(kA10);
    upC60.setCoefficients(kC60.data());
    downC60.setCoefficients(kC60.data());
}

Oversampler2x* Oversampler2x::create() { return new Oversampler2x(); }
void Oversampler2x::destroy(Oversampler2x* p) noexcept { delete p; }

void Oversampler2x::reset() noexcept
{
    upA10.reset();
    downA10.reset();
    upC60.reset();
    downC60.reset();
}

void Oversampler2x::upsampleMinPhase(const double* src, double* dst, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        upA10.interpolate(src[i], dst[2 * i], dst[2 * i + 1]);
}

void Oversampler2x::downsampleMinPhase(const double* src, double* dst, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        dst[i] = downA10.decimate(src[2 * i], src[2 * i + 1]);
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
    for (int i = 0; i < n; ++i)
    {
        double h0, h1;
        upA10.interpolate(src[i], h0, h1);
        double* out = dst + 4 * i;
        upA4.interpolate(h0, out[0], out[1]);
        upA4.interpolate(h1, out[2], out[3]);
    }
}

void Oversampler4x::downsampleMinPhase(const double* src, double* dst, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const double* in = src + 4 * i;
        const double h0 = downA4.decimate(in[0], in[1]);
        const double h1 = downA4.decimate(in[2], in[3]);
        dst[i] = downA10.decimate(h0, h1);
    }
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
    upC7second.setCoefficients(kC7.data());
    downA10.setCoefficients(kA10);
    downA4.setCoefficients(kA4);
    downA4b.setCoefficients(kA4b);
    downC60.setCoefficients(kC60.data());
    downC8.setCoefficients(kC8.data());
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
    for (int i = 0; i < n; ++i)
    {
        double h[2], q[4];
        upA10.interpolate(src[i], h[0], h[1]);
        upA4.interpolate(h[0], q[0], q[1]);
        upA4.interpolate(h[1], q[2], q[3]);
        double* out = dst + 8 * i;
        for (int k = 0; k < 4; ++k)
            upA4b.interpolate(q[k], out[2 * k], out[2 * k + 1]);
    }
}

void Oversampler8x::downsampleMinPhase(const double* src, double* dst, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const double* in = src + 8 * i;
        double q[4];
        for (int k = 0; k < 4; ++k)
            q[k] = downA4b.decimate(in[2 * k], in[2 * k + 1]);
        const double h0 = downA4.decimate(q[0], q[1]);
        const double h1 = downA4.decimate(q[2], q[3]);
        dst[i] = downA10.decimate(h0, h1);
    }
}

void Oversampler8x::upsampleLinPhase(const double* src, double* dst, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        float h[2], q[4], e[8];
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
        dst[i] = (double) downC60.decimate(h0, h1);
    }
}

} // namespace dvfx
