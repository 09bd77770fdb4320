#include "dvfx/dsp/SpectrumAnalyzerChannel.h"

#include "dvfx/dsp/FastMath.h"
#include "dvfx/platform/RealFFT.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dvfx
{

namespace
{
constexpr float emptyPower = 1e-16f;     // -160 dB: the held spectrum after a restart
constexpr float decayFloor = 1e-18f;     // added per analysis so the held power never reaches 0
constexpr float energyThreshold = 1e-15f; // below this everywhere, an analysis is not announced
constexpr int maxHop = 1 << 24;

int sizeIndex (int n) noexcept
{
    int index = 0;
    for (int s = SpectrumAnalyzerChannel::minFFTSize; s < n; s *= 2)
        ++index;
    return index;
}

int nearestAnalyzerSize (int n) noexcept
{
    const int s = RealFFT::validSize (n);
    return std::clamp (s, SpectrumAnalyzerChannel::minFFTSize, SpectrumAnalyzerChannel::maxFFTSize);
}
// The Nuttall window at the largest size, shared by every engine (read-only once built): the
// periodic window of a smaller size n is every (max / n)-th value of it (the same x = i / n).
const WindowTable& fullWindow()
{
    static const WindowTable table (WindowKind::nuttall, SpectrumAnalyzerChannel::maxFFTSize);
    return table;
}
} // namespace

SpectrumAnalyzerFFTCache::SpectrumAnalyzerFFTCache()
{
    for (int i = 0, n = SpectrumAnalyzerChannel::minFFTSize; i < (int) ffts.size(); ++i, n *= 2)
        ffts[(size_t) i] = std::make_unique<RealFFT> (n, RealFFT::Directions::forwardOnly);
}

SpectrumAnalyzerFFTCache::~SpectrumAnalyzerFFTCache() = default;

RealFFT& SpectrumAnalyzerFFTCache::get (int n) noexcept
{
    return *ffts[(size_t) std::clamp (sizeIndex (n), 0, (int) ffts.size() - 1)];
}

SpectrumAnalyzerChannel::SpectrumAnalyzerChannel (std::shared_ptr<SpectrumAnalyzerFFTCache> sharedFFTs)
    : ffts (sharedFFTs != nullptr ? std::move (sharedFFTs) : std::make_shared<SpectrumAnalyzerFFTCache>())
{
    ring.reserve (maxFFTSize);
    fftInput.reserve (maxFFTSize);
    window.reserve (maxFFTSize);
    spectrum.reserve (maxBins);
    re.reserve (maxBins);
    im.reserve (maxBins);
    published.reserve (maxBins);

    fullWindow(); // built here, on the constructing thread, not on the audio thread

    setFFTSize (4096);
    sampleRate = 0.0; // force setRate to take its values
    setRate (44100.0, 20.0);
}

SpectrumAnalyzerChannel::~SpectrumAnalyzerChannel() = default;

void SpectrumAnalyzerChannel::setRate (double newRate, double newUpdates)
{
    if (! (std::isfinite (newRate) && newRate > 0.0 && std::isfinite (newUpdates) && newUpdates > 0.0))
        return;
    if (newRate == sampleRate && newUpdates == updatesPerSecond)
        return;

    sampleRate = newRate;
    updatesPerSecond = newUpdates;
    // At least one sample per hop, or update could never finish a block.
    hop = (int) std::clamp (std::trunc (sampleRate / updatesPerSecond), 1.0, (double) maxHop);
    restart();
}

void SpectrumAnalyzerChannel::setFFTSize (int requested)
{
    const int n = nearestAnalyzerSize (requested);
    if (n == fftSize)
        return;

    fftSize = n;
    fft = &ffts->get (n);

    // Capacity for the largest size was reserved at construction: none of these reallocates.
    ring.resize (n);
    fftInput.resize (n);
    window.resize (n);

    // The periodic window of length n, scaled to mean 1 so that a full-scale sine on a bin reads
    // 0 dB.
    const int stride = maxFFTSize / n;
    const float* full = fullWindow().data();
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        window.data[i] = full[i * stride];
        sum += (double) window.data[i];
    }
    const auto toMeanOne = (float) ((double) n / sum);
    for (int i = 0; i < n; ++i)
        window.data[i] *= toMeanOne;

    const int bins = n / 2 + 1;
    re.resize (bins);
    im.resize (bins);
    spectrum.resize (bins);
    restart();
}

void SpectrumAnalyzerChannel::restart()
{
    hopCounter = 0;
    writePosition = 0;
    ring.fill (0.0f);
    spectrum.fill (emptyPower);
    requestPublish (false, pendingTimestamp);
}

void SpectrumAnalyzerChannel::update (const float* samples, int count, double blockTime)
{
    if (publishPending)
        tryPublish();

    if (count <= 0 || samples == nullptr)
        return;

    int consumed = 0;
    while (consumed < count)
    {
        const int k = std::min ({ count - consumed, fftSize - writePosition, hop - hopCounter });
        std::memcpy (ring.data + writePosition, samples + consumed, sizeof (float) * (size_t) k);
        writePosition += k;
        if (writePosition >= fftSize)
            writePosition = 0;
        hopCounter += k;
        consumed += k;

        if (hopCounter >= hop)
        {
            analyse ((double) consumed / sampleRate + blockTime);
            hopCounter = 0;
        }
    }
}

void SpectrumAnalyzerChannel::analyse (double timestamp)
{
    const int n = fftSize;
    const int bins = n / 2 + 1;

    // Oldest sample first: from the write position to the end, then from the start.
    const int tail = n - writePosition;
    std::memcpy (fftInput.data, ring.data + writePosition, sizeof (float) * (size_t) tail);
    std::memcpy (fftInput.data + tail, ring.data, sizeof (float) * (size_t) writePosition);
    for (int i = 0; i < n; ++i)
        fftInput.data[i] *= window.data[i];

    fft->forward (fftInput.data);
    splitComplex (fft->getPacked(), re.data, im.data, bins);

    // The decay of one hop as an amplitude factor; its square scales the held power.
    const auto d = (float) fastDbToGain (-((double) hop * (double) decay / sampleRate));
    const float d2 = d * d;
    const float norm = (2.0f / (float) n) * (2.0f / (float) n);

    float* s = spectrum.data;
    float largest = 0.0f;
    for (int k = 0; k < bins; ++k)
    {
        const float power = (re.data[k] * re.data[k] + im.data[k] * im.data[k]) * norm;
        // std::max keeps the held value when the new power is NaN.
        const float held = std::max (d2 * s[k] + decayFloor, power);
        s[k] = held;
        largest = std::max (largest, held);
    }

    requestPublish (largest >= energyThreshold, timestamp);
}

void SpectrumAnalyzerChannel::requestPublish (bool withEnergy, double timestamp)
{
    publishPending = true;
    pendingEnergy = pendingEnergy || withEnergy;
    pendingTimestamp = timestamp;
    tryPublish();
}

void SpectrumAnalyzerChannel::tryPublish()
{
    const juce::ScopedTryLock tryLock (lock);
    if (! tryLock.isLocked())
        return; // the reader holds it; the next block publishes

    const int bins = fftSize / 2 + 1;
    published.resize (bins); // within the reserved capacity
    std::memcpy (published.data, spectrum.data, sizeof (float) * (size_t) bins);
    publishedBins = bins;
    publishedSampleRate = sampleRate;
    publishedTimestamp = pendingTimestamp;
    publishPending = false;

    if (pendingEnergy)
        newSpectrum.store (true, std::memory_order_release);
    pendingEnergy = false;
}

void SpectrumAnalyzerChannel::readCurve (double lowHz, double highHz, float* out, int numPoints, double* timestamp)
{
    const juce::ScopedLock sl (lock);

    if (timestamp != nullptr)
        *timestamp = publishedTimestamp;
    if (out == nullptr || numPoints <= 0)
        return;

    constexpr float floorDb = -200.0f;
    if (! (std::isfinite (lowHz) && lowHz > 0.0 && std::isfinite (highHz) && highHz > 0.0) || publishedBins < 2)
    {
        std::fill (out, out + numPoints, floorDb);
        return;
    }

    const int bins = publishedBins;
    const int n = 2 * (bins - 1);
    const float* power = published.data;
    const double binsPerHz = (double) n / publishedSampleRate;
    const double binWidth = publishedSampleRate / (double) n;
    const float floorPower = (float) fastDbToGain (-200.0) * (float) fastDbToGain (-200.0);
    const auto toDb = [floorPower] (float p) { return p > floorPower ? 10.0f * std::log10 (p) : floorDb; };

    // Ratio between neighbouring points. One point or equal limits: every point at lowHz.
    const double r = numPoints > 1 ? std::pow (highHz / lowHz, 1.0 / (double) (numPoints - 1)) : 1.0;

    // Points closer than three bins to their neighbour are interpolated from the bins, the others
    // average the bins they cover. Without a rising spacing (r <= 1) there is no such split.
    int split = numPoints;
    if (r > 1.0 && std::isfinite (r))
    {
        const double s = std::round (std::log (3.0 * binWidth / ((r - 1.0) * lowHz)) / std::log (r));
        split = std::isfinite (s) ? (int) std::clamp (s, 0.0, (double) numPoints) : (s > 0 ? numPoints : 0);
    }

    // Interpolated points: uniform cubic B-spline through the decibel values of bins j-1 .. j+2.
    // The four values slide along with j so that each bin is converted once.
    float y[4] = {};
    int cachedJ = 0;
    bool haveCache = false;
    const auto binDb = [&] (int j) { return toDb (power[std::clamp (j, 0, bins - 1)]); };

    for (int i = 0; i < split; ++i)
    {
        const double f = lowHz * std::pow (r, (double) i);
        const float u = std::clamp ((float) (f * binsPerHz), -2.0f, (float) bins + 2.0f);
        const float jf = std::floor (u);
        const int j = (int) jf;
        const float t = u - jf;

        if (haveCache && j == cachedJ + 1)
        {
            y[0] = y[1];
            y[1] = y[2];
            y[2] = y[3];
            y[3] = binDb (j + 2);
        }
        else if (! haveCache || j != cachedJ)
        {
            for (int m = 0; m < 4; ++m)
                y[m] = binDb (j - 1 + m);
        }
        cachedJ = j;
        haveCache = true;

        const float t2 = t * t;
        const float t3 = t2 * t;
        const float a = 1.0f - t;
        out[i] = (a * a * a * y[0] + (3.0f * t3 - 6.0f * t2 + 4.0f) * y[1] + (-3.0f * t3 + 3.0f * t2 + 3.0f * t + 1.0f) * y[2]
                  + t3 * y[3])
                 / 6.0f;
    }

    // Averaged points: bins from round(f / sqrt r * c) up to, not including, round(f * sqrt r * c).
    const double halfStep = std::sqrt (r);
    const auto boundary = [&] (double freq) {
        const double b = std::round (freq * binsPerHz);
        return (int) std::clamp (b, 0.0, (double) (bins - 1));
    };
    for (int i = split; i < numPoints; ++i)
    {
        const double fi = lowHz * std::pow (r, (double) i);
        const int lo = boundary (fi / halfStep);
        const int hi = boundary (fi * halfStep);
        double sum = 0.0;
        for (int k = lo; k < hi; ++k)
            sum += (double) power[k];
        const float mean = hi > lo ? (float) (sum / (double) (hi - lo)) : 0.0f;
        out[i] = toDb (mean);
    }
}

} // namespace dvfx
