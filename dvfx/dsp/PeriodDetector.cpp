#include "dvfx/dsp/PeriodDetector.h"

#include "dvfx/platform/RealFFT.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dvfx
{

namespace
{
// Differences below this fraction of the two overlapping energies are float round-off of the
// FFT autocorrelation, not signal: they count as 0, so that a constant frame has no dips.
constexpr float roundOffFraction = 1e-6f;
} // namespace

//==============================================================================
AutocorrelationFFT::AutocorrelationFFT() = default;
AutocorrelationFFT::~AutocorrelationFFT() = default;

void AutocorrelationFFT::setSize (int requested)
{
    const int n = std::max (8, requested + (requested & 1));
    if (n == frameLength)
        return;

    a.resize (2 * n);
    e1.resize (n / 2);
    e2.resize (n / 2);
    fft = std::make_unique<RealFFT> (2 * n);
    spectrum.resize (2 * fft->getNumBins());
    frameLength = n;
}

void AutocorrelationFFT::autocorrelate (const float* x) noexcept
{
    const int n = frameLength;
    std::memcpy (a.data, x, sizeof (float) * (size_t) n);
    std::fill (a.data + n, a.data + 2 * n, 0.0f);

    fft->forward (a.data, spectrum.data);
    const int bins = fft->getNumBins();
    for (int k = 0; k < bins; ++k)
    {
        const float re = spectrum.data[2 * k];
        const float im = spectrum.data[2 * k + 1];
        spectrum.data[2 * k] = re * re + im * im;
        spectrum.data[2 * k + 1] = 0.0f;
    }
    fft->inverse (spectrum.data, a.data);

    const float scale = fft->getScale();
    for (int i = 0; i < 2 * n; ++i)
        a.data[i] *= scale;
}

float AutocorrelationFFT::analyse (const float* x) noexcept
{
    if (frameLength == 0 || x == nullptr)
        return 0.0f;

    const int n = frameLength;
    const int half = n / 2;

    // r(tau) = sum over t < n - tau of x[t] x[t + tau].
    autocorrelate (x);

    // Energies of the overlapping head and tail for each lag.
    float total = 0.0f;
    for (int t = 0; t < n; ++t)
        total += x[t] * x[t];
    {
        float head = total;
        float tail = total;
        for (int tau = 0; tau < half; ++tau)
        {
            e1.data[tau] = head;
            e2.data[tau] = tail;
            head -= x[n - 1 - tau] * x[n - 1 - tau];
            tail -= x[tau] * x[tau];
        }
    }

    // Difference, weighted for the shrinking overlap, and its cumulative-mean normalisation.
    // While every difference so far is 0 (silence, a constant) the normalised value is 1.
    float runningSum = 0.0f;
    e1.data[0] = 1.0f;
    for (int tau = 1; tau < half; ++tau)
    {
        const float u = (float) tau / (float) half;
        const float weight = 1.0f + u * (0.5528f + u * (-0.0152f + u * 0.4624f));
        const float energies = e1.data[tau] + e2.data[tau];
        float d = energies - 2.0f * a.data[tau];
        if (! (d > roundOffFraction * energies)) // also catches NaN
            d = std::isnan (d) ? d : 0.0f;
        d *= weight;
        a.data[tau] = d;
        runningSum += d;
        e1.data[tau] = runningSum > 0.0f ? d * (float) tau / runningSum : 1.0f;
    }

    // The best dip; a clear one (below 0.1) ends the search a fifth beyond it, so the first
    // strong period wins over its multiples.
    const float* c = e1.data;
    float best = 1.0f;
    int index = 1;
    bool found = false;
    int limit = half - 1;
    for (int tau = 1; tau < limit;)
    {
        if (c[tau] < c[tau - 1] && c[tau] <= c[tau + 1])
        {
            const float slope = c[tau + 1] - c[tau - 1];
            const float curvature = (c[tau + 1] + c[tau - 1]) * 0.5f - c[tau];
            const float v = c[tau] - 0.0625f * slope * slope / curvature;
            if (v < best)
            {
                best = v;
                index = tau;
                found = true;
                if (v < 0.1f)
                    limit = std::min (limit, tau + tau / 5 + 1);
            }
            tau += 2;
        }
        else
            tau += 1;
    }

    if (! found)
        return 0.0f;

    // Parabola through the unnormalised difference around the dip.
    const float y0 = a.data[index - 1];
    const float y1 = a.data[index];
    const float y2 = a.data[index + 1];
    const float w = (y2 - y0) * 0.25f;
    const float q = (y0 + y2) * 0.5f - y1;
    const float offset = std::abs (w) < std::abs (q) ? -w / q : 0.0f;
    return 1.0f / ((float) index + offset);
}

//==============================================================================
WavelengthDetector::WavelengthDetector()
{
    frame.reserve (32768);
    allocateBuffers();
    autocorrelation.setSize (frameLength);
    frame.resize (frameLength);
    ring.clear();
}

WavelengthDetector::~WavelengthDetector() = default;

void WavelengthDetector::allocateBuffers()
{
    if (n == frameLength)
        return;

    n = frameLength;
    ring.setSize (1, n, false, true, false);
    hopCounter = 0;
    writePosition = 0;
    ring.clear(); // only touches the samples when the buffer is not already clear
}

void WavelengthDetector::setRate (double newRate, double newAnalyses)
{
    if (! (std::isfinite (newRate) && newRate > 0.0 && std::isfinite (newAnalyses) && newAnalyses > 0.0))
        return;

    sampleRate = newRate;
    analysesPerSecond = newAnalyses;
    // At least one sample per hop, or pushSamples could never finish a block.
    hop = (int) std::clamp (std::trunc (sampleRate / analysesPerSecond), 1.0, (double) (1 << 24));
    hopCounter = 0;
    writePosition = 0;
    ring.clear();
}

void WavelengthDetector::pushSamples (const float* x, int count) noexcept
{
    if (count <= 0 || x == nullptr || n == 0)
        return;

    float* r = ring.getWritePointer (0); // drops the buffer's clear flag
    int consumed = 0;
    while (consumed < count)
    {
        const int k = std::min ({ count - consumed, n - writePosition, hop - hopCounter });
        std::memcpy (r + writePosition, x + consumed, sizeof (float) * (size_t) k);
        writePosition += k;
        if (writePosition >= n)
            writePosition = 0;
        hopCounter += k;
        consumed += k;

        if (hopCounter >= hop)
        {
            // Oldest sample first.
            const int tail = n - writePosition;
            std::memcpy (frame.data, r + writePosition, sizeof (float) * (size_t) tail);
            std::memcpy (frame.data + tail, r, sizeof (float) * (size_t) writePosition);

            const float f = autocorrelation.analyse (frame.data);
            period.store (f > 0.0f ? 1.0 / ((double) f * sampleRate) : noPeriod, std::memory_order_relaxed);
            hopCounter = 0;
        }
    }
}

} // namespace dvfx
