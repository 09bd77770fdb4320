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

SpectrumAnalyzerFFTCache::SpectrumAnalyzerFFTCache (int smallest, int largest)
{
    const int first = nearestAnalyzerSize (smallest);
    const int last = std::max (first, nearestAnalyzerSize (largest));
    for (int n = first; n <= last; n *= 2)
        ffts[(size_t) sizeIndex (n)] = std::make_unique<RealFFT> (n, RealFFT::Directions::forwardOnly);
    largestSize = last;
}

SpectrumAnalyzerFFTCache::~SpectrumAnalyzerFFTCache() = default;

RealFFT* SpectrumAnalyzerFFTCache::find (int n) noexcept
{
    if (n != nearestAnalyzerSize (n))
        return nullptr;
    return ffts[(size_t) sizeIndex (n)].get();
}

//==============================================================================
// Everything an engine analyses and publishes with, for the sizes of its FFT cache: the buffers
// are reserved for the largest of them, so that a change among those sizes allocates nothing.
struct SpectrumAnalyzerChannel::Memory
{
    explicit Memory (std::shared_ptr<SpectrumAnalyzerFFTCache> cache) : ffts (std::move (cache))
    {
        const int capacity = ffts->getLargestSize();
        const int bins = capacity / 2 + 1;
        ring.reserve (capacity);
        fftInput.reserve (capacity);
        window.reserve (capacity);
        spectrum.reserve (bins);
        re.reserve (bins);
        im.reserve (bins);
        published.reserve (bins);
    }

    std::shared_ptr<SpectrumAnalyzerFFTCache> ffts;
    RealFFT* fft = nullptr;
    int fftSize = 0;
    int hopCounter = 0;
    int writePosition = 0;

    AlignedBuffer<float> ring { 64 };
    AlignedBuffer<float> spectrum { 64 };   // held power per bin, audio thread only
    AlignedBuffer<float> fftInput { 64 };
    AlignedBuffer<float> re { 64 };
    AlignedBuffer<float> im { 64 };
    AlignedBuffer<float> window { 64 };     // current size, scaled to mean 1

    // Hand-over to readCurve.
    bool publishPending = false;
    bool pendingEnergy = false;
    double pendingTimestamp = 0.0;

    AlignedBuffer<float> published { 64 };  // guarded by the channel's lock
    int publishedBins = 0;                   // guarded by the channel's lock
    double publishedSampleRate = 44100.0;    // guarded by the channel's lock
    double publishedTimestamp = 0.0;         // guarded by the channel's lock
};

int SpectrumAnalyzerChannel::nearestSize (int n) noexcept
{
    return nearestAnalyzerSize (n);
}

SpectrumAnalyzerChannel::SpectrumAnalyzerChannel (std::shared_ptr<SpectrumAnalyzerFFTCache> sharedFFTs)
{
    fullWindow(); // built here, on the constructing thread, not on the audio thread

    auto full = std::make_unique<Memory> (sharedFFTs != nullptr ? std::move (sharedFFTs) : std::make_shared<SpectrumAnalyzerFFTCache>());
    applySize (*full, minFFTSize);
    clear (*full);
    memory.exchange (std::move (full));

    sampleRate = 0.0; // force setRate to take its values
    setRate (44100.0, 20.0);
}

SpectrumAnalyzerChannel::SpectrumAnalyzerChannel (WithoutMemory)
{
    fullWindow();
}

SpectrumAnalyzerChannel::~SpectrumAnalyzerChannel() = default;

void SpectrumAnalyzerChannel::install (std::unique_ptr<Memory> fresh)
{
    std::unique_ptr<Memory> old;
    {
        // readCurve reads the memory under the lock: it never sees it go.
        const juce::ScopedLock sl (lock);
        old = memory.exchange (std::move (fresh));
        newSpectrum.store (false, std::memory_order_release);
    }
}

void SpectrumAnalyzerChannel::provideMemory (std::shared_ptr<SpectrumAnalyzerFFTCache> ffts, int n)
{
    if (ffts == nullptr)
        return;

    auto fresh = std::make_unique<Memory> (std::move (ffts));
    n = nearestAnalyzerSize (n);
    if (fresh->ffts->find (n) == nullptr)
        n = fresh->ffts->getLargestSize();
    applySize (*fresh, n);
    clear (*fresh);
    // The audio thread publishes the empty spectrum with its own rate at its next block.
    fresh->publishPending = true;
    install (std::move (fresh));
}

void SpectrumAnalyzerChannel::releaseMemory()
{
    install (nullptr);
}

bool SpectrumAnalyzerChannel::hasMemory() const noexcept
{
    return ! memory.isEmpty();
}

int SpectrumAnalyzerChannel::getMemoryCapacity() const noexcept
{
    const auto* m = memory.get();
    return m != nullptr ? m->ffts->getLargestSize() : 0;
}

int SpectrumAnalyzerChannel::getFFTSize() const noexcept
{
    const auto* m = memory.get();
    return m != nullptr ? m->fftSize : requestedSize;
}

int SpectrumAnalyzerChannel::getHopCounter() const noexcept
{
    const auto* m = memory.get();
    return m != nullptr ? m->hopCounter : 0;
}

int SpectrumAnalyzerChannel::getWritePosition() const noexcept
{
    const auto* m = memory.get();
    return m != nullptr ? m->writePosition : 0;
}

const float* SpectrumAnalyzerChannel::getHeldSpectrum() const noexcept
{
    const auto* m = memory.get();
    return m != nullptr ? m->spectrum.data : nullptr;
}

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

    const RealtimeStorageSlot<Memory>::Use use (memory);
    if (use)
        restart (*use);
}

void SpectrumAnalyzerChannel::setFFTSize (int requested)
{
    const int n = nearestAnalyzerSize (requested);
    requestedSize = n;

    const RealtimeStorageSlot<Memory>::Use use (memory);
    if (! use || use->fftSize == n || use->ffts->find (n) == nullptr)
        return;

    applySize (*use, n);
    restart (*use);
}

void SpectrumAnalyzerChannel::applySize (Memory& m, int n) noexcept
{
    m.fftSize = n;
    m.fft = m.ffts->find (n);

    // The memory's capacity covers every size its cache holds: none of these reallocates.
    m.ring.resize (n);
    m.fftInput.resize (n);
    m.window.resize (n);

    // The periodic window of length n, scaled to mean 1 so that a full-scale sine on a bin reads
    // 0 dB.
    const int stride = maxFFTSize / n;
    const float* full = fullWindow().data();
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        m.window.data[i] = full[i * stride];
        sum += (double) m.window.data[i];
    }
    const auto toMeanOne = (float) ((double) n / sum);
    for (int i = 0; i < n; ++i)
        m.window.data[i] *= toMeanOne;

    const int bins = n / 2 + 1;
    m.re.resize (bins);
    m.im.resize (bins);
    m.spectrum.resize (bins);
}

void SpectrumAnalyzerChannel::clear (Memory& m) noexcept
{
    m.hopCounter = 0;
    m.writePosition = 0;
    m.ring.fill (0.0f);
    m.spectrum.fill (emptyPower);
}

void SpectrumAnalyzerChannel::restart (Memory& m) noexcept
{
    clear (m);
    requestPublish (m, false, m.pendingTimestamp);
}

void SpectrumAnalyzerChannel::update (const float* samples, int count, double blockTime)
{
    const RealtimeStorageSlot<Memory>::Use use (memory);
    if (! use)
        return;
    auto& m = *use;

    if (m.publishPending)
        tryPublish (m);

    if (count <= 0 || samples == nullptr)
        return;

    int consumed = 0;
    while (consumed < count)
    {
        const int k = std::min ({ count - consumed, m.fftSize - m.writePosition, hop - m.hopCounter });
        std::memcpy (m.ring.data + m.writePosition, samples + consumed, sizeof (float) * (size_t) k);
        m.writePosition += k;
        if (m.writePosition >= m.fftSize)
            m.writePosition = 0;
        m.hopCounter += k;
        consumed += k;

        if (m.hopCounter >= hop)
        {
            analyse (m, (double) consumed / sampleRate + blockTime);
            m.hopCounter = 0;
        }
    }
}

void SpectrumAnalyzerChannel::analyse (Memory& m, double timestamp) noexcept
{
    const int n = m.fftSize;
    const int bins = n / 2 + 1;

    // Oldest sample first: from the write position to the end, then from the start.
    const int tail = n - m.writePosition;
    std::memcpy (m.fftInput.data, m.ring.data + m.writePosition, sizeof (float) * (size_t) tail);
    std::memcpy (m.fftInput.data + tail, m.ring.data, sizeof (float) * (size_t) m.writePosition);
    for (int i = 0; i < n; ++i)
        m.fftInput.data[i] *= m.window.data[i];

    m.fft->forward (m.fftInput.data);
    splitComplex (m.fft->getPacked(), m.re.data, m.im.data, bins);

    // The decay of one hop as an amplitude factor; its square scales the held power.
    const auto d = (float) fastDbToGain (-((double) hop * (double) decay / sampleRate));
    const float d2 = d * d;
    const float norm = (2.0f / (float) n) * (2.0f / (float) n);

    float* s = m.spectrum.data;
    float largest = 0.0f;
    for (int k = 0; k < bins; ++k)
    {
        const float power = (m.re.data[k] * m.re.data[k] + m.im.data[k] * m.im.data[k]) * norm;
        // std::max keeps the held value when the new power is NaN.
        const float held = std::max (d2 * s[k] + decayFloor, power);
        s[k] = held;
        largest = std::max (largest, held);
    }

    requestPublish (m, largest >= energyThreshold, timestamp);
}

void SpectrumAnalyzerChannel::requestPublish (Memory& m, bool withEnergy, double timestamp) noexcept
{
    m.publishPending = true;
    m.pendingEnergy = m.pendingEnergy || withEnergy;
    m.pendingTimestamp = timestamp;
    tryPublish (m);
}

void SpectrumAnalyzerChannel::tryPublish (Memory& m) noexcept
{
    const juce::ScopedTryLock tryLock (lock);
    if (! tryLock.isLocked())
        return; // the reader (or a memory change) holds it; the next block publishes

    const int bins = m.fftSize / 2 + 1;
    m.published.resize (bins); // within the reserved capacity
    std::memcpy (m.published.data, m.spectrum.data, sizeof (float) * (size_t) bins);
    m.publishedBins = bins;
    m.publishedSampleRate = sampleRate;
    m.publishedTimestamp = m.pendingTimestamp;
    m.publishPending = false;

    if (m.pendingEnergy)
        newSpectrum.store (true, std::memory_order_release);
    m.pendingEnergy = false;
}

void SpectrumAnalyzerChannel::readCurve (double lowHz, double highHz, float* out, int numPoints, double* timestamp)
{
    const juce::ScopedLock sl (lock);
    const auto* mem = memory.get();

    if (timestamp != nullptr)
        *timestamp = mem != nullptr ? mem->publishedTimestamp : 0.0;
    if (out == nullptr || numPoints <= 0)
        return;

    constexpr float floorDb = -200.0f;
    if (! (std::isfinite (lowHz) && lowHz > 0.0 && std::isfinite (highHz) && highHz > 0.0) || mem == nullptr || mem->publishedBins < 2)
    {
        std::fill (out, out + numPoints, floorDb);
        return;
    }

    const int bins = mem->publishedBins;
    const int n = 2 * (bins - 1);
    const float* power = mem->published.data;
    const double binsPerHz = (double) n / mem->publishedSampleRate;
    const double binWidth = mem->publishedSampleRate / (double) n;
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
