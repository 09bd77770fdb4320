#pragma once

#include "dvfx/dsp/AlignedBuffer.h"

namespace dvfx
{

enum class WindowKind
{
    nuttall
};

// Writes the periodic window of the given kind: sample i of n at x = i / n. The Nuttall window is
// 0.355768 - 0.487396 cos(2 pi x) + 0.144232 cos(4 pi x) - 0.012604 cos(6 pi x), computed in double
// and stored as float.
void fillWindow (float* destination, int n, WindowKind kind) noexcept;

// A window of one kind in 64-byte-aligned storage; setSize reallocates only when the length grows
// and regenerates the whole table.
class WindowTable
{
public:
    explicit WindowTable (WindowKind kind = WindowKind::nuttall, int length = 512);

    void setSize (int length);

    const float* data() const noexcept { return table.data; }
    int getSize() const noexcept { return length; }
    WindowKind getKind() const noexcept { return kind; }

private:
    AlignedBuffer<float> table { 64 };
    WindowKind kind;
    int length = 0;
};

// Copies n interleaved (real, imaginary) pairs into separate real and imaginary arrays.
inline void splitComplex (const float* packed, float* re, float* im, int n) noexcept
{
    for (int k = 0; k < n; ++k)
    {
        re[k] = packed[2 * k];
        im[k] = packed[2 * k + 1];
    }
}

} // namespace dvfx
