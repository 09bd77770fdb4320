/*
 * Runs each block through a one-section high pass in place and blends the untouched input back in
 * by a dry share, mix, where 0 is fully filtered and 1 fully dry. A requested cutoff waits in an
 * atomic until processBlock or prepareToPlay picks it up, redesigns the section and, if on/off
 * changed, starts a fade. processSpan then filters and advances that fade, so mix, fadeRemaining
 * and the cascade state carry over from span to span.
 */
#include "dvfx/dsp/DCKiller.h"

#include "dvfx/dsp/AnalogPrototype.h"

#include <algorithm>
#include <cmath>

namespace dvfx
{

DCKillerProc::DCKillerProc(AudioProcessorGraphTS* g) : NodeProc(g, 2, 2), dryBuffer(2, 0)
{
    idleWhileUnconnected = true;
}

DCKillerProc::~DCKillerProc() = default;

void DCKillerProc::setCutoff(double hz) noexcept
{
    requestedCutoff.store(hz, std::memory_order_release);
}

void DCKillerProc::applyPendingCutoff() noexcept
{
    // Only the latest request survives: several calls between two blocks lead to one redesign.
    const double hz = requestedCutoff.load(std::memory_order_acquire);
    if (hz != cutoff)
        applyCutoff(hz);
}

void DCKillerProc::applyCutoff(double hz) noexcept
{
    cutoff = hz;
    updateFilter();

    const double target = hz != 0.0 ? 0.0 : 1.0;
    // Going from 5 to 10 Hz keeps the target at 0, so only the coefficients move. A switch during
    // a fade starts from the current mix and again takes the full fadeLength.
    if (target != mixTarget)
    {
        mixTarget = target;
        mixStep = (target - mix) / fadeLength;
        fadeRemaining = fadeLength;
    }
}

void DCKillerProc::updateFilter() noexcept
{
    // While off, the last design stays loaded so that the fade-out still hears the filter.
    if (cutoff == 0.0)
        return;

    AnalogPrototype<1> prototype;
    prototype.clear();
    auto& s = prototype.pair(0);
    s.p1 = -1.0;
    s.p2 = PoleZeroSection::absent;
    s.z1 = PoleZeroSection::absent;
    s.z2 = PoleZeroSection::absent;
    s.gain = 1.0;
    prototype.poleCount = 1;
    prototype.lowpassToHighpass();
    // The prototype has its corner at 1, so the ratio places it relative to the sample rate: 5 Hz
    // at 48000 gives about 0.000104.
    prototype.scaleFrequency(cutoff / sampleRate);

    SectionList<1> list;
    list.sections[0] = designMatchedBiquad(prototype.pair(0));
    list.count = 1;
    cascade.setSections(list);
}

void DCKillerProc::prepareToPlay(double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    cascade.setRampLength((int) (sampleRate * 0.02));

    // A cutoff requested since the last block takes effect now; the snap below skips its fade.
    applyPendingCutoff();
    // Needed even when the cutoff is unchanged, since the design depends on the sample rate.
    updateFilter();
    cascade.reset();
    fadeLength = std::max(1.0, (double) (int) (sampleRate * 0.2 + 0.5));
    dryBuffer.setSize(2, std::max(1, maximumBlockSize), false, false, true);
    mix = mixTarget;
    fadeRemaining = 0.0;
    primeState = true;
}

void DCKillerProc::processBlock(juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    if (graph != nullptr && getNumConnectedInputs() == 0)
        return;

    applyPendingCutoff();

    const int numChannels = std::min(buffer.getNumChannels(), 2);
    const int n = buffer.getNumSamples();
    // The dry buffer holds one prepared block: an unprepared node passes the signal.
    const int chunk = dryBuffer.getNumSamples();
    if (numChannels <= 0 || n <= 0 || chunk <= 0)
        return;

    if (primeState)
    {
        // A constant input starts at zero output instead of with a step.
        primeState = false;
        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto& st = cascade.state(ch, 0);
            st.x1 = st.x2 = buffer.getSample(ch, 0);
            st.y1 = st.y2 = 0.0;
        }
    }

    // A block longer than prepared is taken in pieces of the prepared size.
    double* channels[2] = {};
    for (int start = 0; start < n; start += chunk)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            channels[ch] = buffer.getWritePointer(ch) + start;
        processSpan(channels, numChannels, std::min(chunk, n - start));
    }
}

void DCKillerProc::processSpan(double* const* channels, int numChannels, int n) noexcept
{
    if (fadeRemaining > 0.0 || mix != 0.0)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            std::copy_n(channels[ch], n, dryBuffer.getWritePointer(ch));
    }

    // The filter also runs while fully dry, so its state follows the input and is current when a
    // fade back in begins.
    cascade.process(channels, n, numChannels);

    if (fadeRemaining > 0.0)
    {
        const int e = std::min((int) fadeRemaining, n);
        fadeRemaining = std::max(0.0, fadeRemaining - e);
        const double m0 = mix;
        // Counted back from the target, so the last step lands exactly on 0 or 1, which the
        // equality tests on mix rely on. With fadeLength 9600, switching off and 480 samples done,
        // 1 - 9120/9600 = 0.05.
        const double m1 = mixTarget - fadeRemaining * mixStep;
        mix = m1;

        for (int ch = 0; ch < numChannels; ++ch)
        {
            double* out = channels[ch];
            const double* dry = dryBuffer.getReadPointer(ch);
            for (int j = 0; j < e; ++j)
            {
                const double m = m0 + (m1 - m0) * (double) j / (double) e;
                const double w = m * m * m * (m * (m * 6.0 - 15.0) + 10.0);
                out[j] += w * (dry[j] - out[j]);
            }
            // The fade to dry ended inside this span, so the samples after it must be dry too;
            // after a fade to filtered they already are right.
            if (m1 == 1.0 && e < n)
                std::copy(dry + e, dry + n, out + e);
        }
    }
    else if (mix == 1.0)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            std::copy_n(dryBuffer.getReadPointer(ch), n, channels[ch]);
    }
}

} // namespace dvfx
