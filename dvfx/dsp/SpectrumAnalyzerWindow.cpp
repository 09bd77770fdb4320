/*
 * Samples the window at x = i / n and caches it, so the cosines run only when the length changes.
 * At n = 4, sample 0 is about 0 and sample 2 reaches the peak of 1.
 */
#include "dvfx/dsp/SpectrumAnalyzerWindow.h"

#include <algorithm>
#include <cmath>

namespace dvfx
{

void fillWindow (float* destination, int n, WindowKind kind) noexcept
{
    const double twoPi = 6.283185307179586476925286766559;
    switch (kind)
    {
        case WindowKind::nuttall:
            for (int i = 0; i < n; ++i)
            {
                const double x = (double) i / (double) n;
                destination[i] = (float) (0.355768 - 0.487396 * std::cos (twoPi * x) + 0.144232 * std::cos (2.0 * twoPi * x)
                                          - 0.012604 * std::cos (3.0 * twoPi * x));
            }
            break;
    }
}

WindowTable::WindowTable (WindowKind k, int n) : kind (k)
{
    setSize (n);
}

void WindowTable::setSize (int n)
{
    // A length below 1 becomes 1; since the stored length starts at 0, construction always fills
    // the table.
    n = std::max (n, 1);
    if (n != length)
    {
        table.resize (n);
        length = n;
        fillWindow (table.data, length, kind);
    }
}

} // namespace dvfx
