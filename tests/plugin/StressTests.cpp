// The built plug-in under stress as hosts drive it: every sample rate and block size, random
// automation of every parameter, state round trips, state restores and parameter changes from the
// message thread while another thread renders, and value/text round trips. Written over whatever
// parameters the plug-in publishes, so it covers each parameter as soon as it is bound.
//
// FENWARP_STRESS_SECONDS sets the audio length of the automation run per quality (default 2 s, a
// CI-sized run; a release check uses 10); FENWARP_STRESS_SEED sets the seed of its random values
// (default 4711), so that a failing run can be repeated and other runs tried.

#include "plugin/PluginTestSupport.h"
#include "support/ValueTextResolution.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

namespace
{

using Params = std::vector<juce::AudioProcessorParameter*>;

// The plug-in's own parameters: without those the VST3 wrapper adds to carry MIDI controllers.
Params ownParameters(const fwhost::PluginHost& host)
{
    Params result;
    for (auto* p : host.getInstance()->getParameters())
        if (! p->getName(256).startsWith("MIDI CC "))
            result.push_back(p);
    return result;
}

// Parameters that carry state: an unbound slot of the table ("reserve<index>") stores nothing.
Params boundParameters(const fwhost::PluginHost& host)
{
    Params result;
    for (auto* p : ownParameters(host))
        if (! p->getName(256).startsWith("reserve"))
            result.push_back(p);
    return result;
}

void setParameter(juce::AudioProcessorParameter* p, float value)
{
    p->beginChangeGesture();
    p->setValueNotifyingHost(value);
    p->endChangeGesture();
}

void randomise(const Params& params, std::mt19937& rng)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (auto* p : params)
        setParameter(p, unit(rng));
}

// Random values that a stepped parameter holds as they are (its steps), so that the host's view
// of every value can be compared after a restore.
void randomiseOnSteps(const Params& params, std::mt19937& rng)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (auto* p : params)
    {
        float v = unit(rng);
        const int steps = p->getNumSteps();
        if (steps >= 2 && steps <= 100000)
            v = std::round(v * (float) (steps - 1)) / (float) (steps - 1);
        setParameter(p, v);
    }
}

// Stereo test input: white noise at -12 dBFS plus sines of 50 Hz, 997 Hz and 0.41 of Nyquist, the
// channels differing in phase and level so that stereo paths see different signals.
juce::AudioBuffer<float> makeNoiseAndSines(double sampleRate, int samples, unsigned seed)
{
    juce::AudioBuffer<float> out(2, samples);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> noise(-0.25f, 0.25f);
    const double twoPi = juce::MathConstants<double>::twoPi;
    const double high = 0.41 * sampleRate * 0.5;
    for (int i = 0; i < samples; ++i)
    {
        const double t = i / sampleRate;
        for (int ch = 0; ch < 2; ++ch)
        {
            const double phase = ch * 0.7;
            const double s = 0.3 * std::sin(twoPi * 50.0 * t + phase) + 0.2 * std::sin(twoPi * 997.0 * t + phase)
                             + 0.1 * std::sin(twoPi * high * t + phase);
            out.setSample(ch, i, (float) s * (ch == 0 ? 1.0f : 0.8f) + noise(rng));
        }
    }
    return out;
}

struct OutputCheck
{
    int nonFinite = 0;
    int denormals = 0;
    float peak = 0.0f;

    void add(const juce::AudioBuffer<float>& audio)
    {
        const auto s = fwhost::measure(audio);
        nonFinite += s.nonFinite;
        denormals += s.denormals;
        peak = juce::jmax(peak, s.peak);
    }
};

// The output limits every run must keep.
void expectSane(const OutputCheck& c, const std::string& where)
{
    EXPECT_EQ(c.nonFinite, 0) << where;
    EXPECT_EQ(c.denormals, 0) << where;
    EXPECT_LE(c.peak, 1000.0f) << where;
}

std::unique_ptr<fwhost::PluginHost> load(double sampleRate, int blockSize, bool nonRealtime = false)
{
    fwhost::PluginHost::Options options;
    options.sampleRate = sampleRate;
    options.blockSize = blockSize;
    options.nonRealtime = nonRealtime;
    return fwtest::loadBuiltPlugin(options);
}

juce::MemoryBlock saveState(fwhost::PluginHost& host)
{
    juce::MemoryBlock block;
    host.getInstance()->getStateInformation(block);
    return block;
}

void restoreState(fwhost::PluginHost& host, const juce::MemoryBlock& block)
{
    host.getInstance()->setStateInformation(block.getData(), (int) block.getSize());
}

// The parameter that chooses the processing quality (oversampling): "Quality".
juce::AudioProcessorParameter* findQualityParameter(const Params& params)
{
    for (auto* p : params)
        if (p->getName(256) == "Quality")
            return p;
    return nullptr;
}

// The quality index ("renderquality" of "params") in the plug-in's own state, read from the
// state the host keeps for it (the component state inside the VST3 wrapper's XML); -1 when absent.
int storedQuality(fwhost::PluginHost& host)
{
    juce::MemoryBlock block;
    host.getInstance()->getStateInformation(block);
    const auto wrapper = juce::AudioProcessor::getXmlFromBinary(block.getData(), (int) block.getSize());
    if (wrapper == nullptr)
        return -1;
    const auto* component = wrapper->getChildByName("IComponent");
    juce::MemoryBlock state;
    if (component == nullptr || ! state.fromBase64Encoding(component->getAllSubText()))
        return -1;
    const auto xml = juce::parseXML(state.toString());
    const auto* params = xml != nullptr ? xml->getChildByName("params") : nullptr;
    return params != nullptr ? params->getIntAttribute("renderquality", -1) : -1;
}

// The normalised values of a stepped parameter's steps; a single value when it is not stepped.
std::vector<float> stepValues(const juce::AudioProcessorParameter* p)
{
    const int steps = p != nullptr ? p->getNumSteps() : 0;
    if (steps < 2 || steps > 16)
        return { 0.0f };
    std::vector<float> values;
    for (int i = 0; i < steps; ++i)
        values.push_back((float) i / (float) (steps - 1));
    return values;
}

double stressSeconds()
{
    if (const char* text = std::getenv("FENWARP_STRESS_SECONDS"))
    {
        const double s = std::atof(text);
        if (s > 0.0 && s < 600.0)
            return s;
    }
    return 2.0;
}

unsigned stressSeed()
{
    if (const char* text = std::getenv("FENWARP_STRESS_SEED"))
    {
        char* end = nullptr;
        const unsigned long seed = std::strtoul(text, &end, 10);
        if (end != text && *end == '\0')
            return (unsigned) seed;
    }
    return 4711;
}

TEST(PluginStress, EveryRateAndBlockSizeGivesSaneOutput)
{
    const double rates[] = { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
    const int blocks[] = { 1, 17, 64, 256, 1024, 4096 };
    std::mt19937 rng(20261215);

    for (const double rate : rates)
        for (const int block : blocks)
        {
            const std::string where = "rate " + std::to_string((int) rate) + ", block " + std::to_string(block);
            auto host = load(rate, block);
            ASSERT_NE(host, nullptr) << where;

            // A tenth of a second, at least four blocks; first at the defaults, then with every
            // parameter at a random value.
            const int samples = juce::jmax(4 * block, (int) (0.1 * rate));
            for (int pass = 0; pass < 2; ++pass)
            {
                if (pass == 1)
                {
                    randomise(ownParameters(*host), rng);
                    fwhost::PluginHost::pumpMessages(20);
                }
                auto audio = makeNoiseAndSines(rate, samples, (unsigned) rng());
                host->process(audio);
                OutputCheck check;
                check.add(audio);
                expectSane(check, where + (pass == 0 ? ", defaults" : ", random settings"));
            }
        }
}

TEST(PluginStress, RandomAutomationOfEveryParameterEvery32Samples)
{
    const double rate = 48000.0;
    const int chunk = 32;
    // Offline rendering hands every host change to the plug-in's data before each block, so the
    // changes reach the processing without a message loop.
    auto host = load(rate, chunk, true);
    ASSERT_NE(host, nullptr);
    const auto params = ownParameters(*host);
    auto* quality = findQualityParameter(params);
    ASSERT_NE(quality, nullptr);
    ASSERT_EQ(stepValues(quality).size(), 4u) << "the four qualities";

    const unsigned seed = stressSeed();
    SCOPED_TRACE("FENWARP_STRESS_SEED=" + std::to_string(seed));
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const int chunks = (int) (stressSeconds() * rate) / chunk;
    const auto input = makeNoiseAndSines(rate, chunk * 1024, 99);

    for (const float q : stepValues(quality))
    {
        setParameter(quality, q);
        const auto qualityText = quality->getText(q, 64);
        OutputCheck check;
        juce::AudioBuffer<float> block(2, chunk);
        juce::MidiBuffer midi;
        for (int c = 0; c < chunks; ++c)
        {
            for (auto* p : params)
                if (p != quality)
                    p->setValueNotifyingHost(unit(rng));
            const int offset = (c % 1024) * chunk;
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom(ch, 0, input, ch, offset, chunk);
            midi.clear();
            host->processBlock(block, midi);
            check.add(block);
        }
        // The whole run went at the quality chosen: nothing else moved it.
        EXPECT_EQ(quality->getCurrentValueAsText(), qualityText);
        expectSane(check, "quality " + qualityText.toStdString());
        // The plug-in itself ran at that quality: its state holds the chosen index.
        EXPECT_EQ(storedQuality(*host), (int) std::lround(q * 3.0f)) << qualityText;
    }
}

// Offline, the plug-in writes host changes into its data on the rendering thread before each
// block, while its message thread keeps running the timer pass. A band type that switches between
// a tone stack and the other filter types rebinds and renames the band's parameters there, and the
// new names are announced to the host from the message thread. Every band steps through every type,
// one step per 32-sample block; the run must neither corrupt memory nor lose the last setting.
TEST(PluginStress, OfflineFilterTypeSwitchesEveryBlockWhileTheMessageThreadRuns)
{
    const int chunk = 32;
    auto host = load(48000.0, chunk, true);
    ASSERT_NE(host, nullptr);
    const auto params = ownParameters(*host);
    std::vector<juce::AudioProcessorParameter*> types;
    for (const char* name : { "Filter A Type", "Filter B Type", "Filter C Type" })
    {
        const int index = host->findParameter(name);
        ASSERT_GE(index, 0) << name;
        types.push_back(host->getInstance()->getParameters()[index]);
    }
    const auto steps = stepValues(types[0]);
    ASSERT_GE(steps.size(), 2u) << "filter types";

    const auto input = makeNoiseAndSines(48000.0, chunk * 256, 5);
    juce::AudioBuffer<float> block(2, chunk);
    juce::MidiBuffer midi;
    OutputCheck check;
    constexpr int blocks = 6000;
    for (int c = 0; c < blocks; ++c)
    {
        for (size_t band = 0; band < types.size(); ++band)
            types[band]->setValueNotifyingHost(steps[((size_t) c + 2 * band) % steps.size()]);
        const int offset = (c % 256) * chunk;
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom(ch, 0, input, ch, offset, chunk);
        midi.clear();
        host->processBlock(block, midi);
        check.add(block);
    }
    expectSane(check, "filter type switches");

    // The last types set are the ones the plug-in keeps.
    fwhost::PluginHost::pumpMessages(250);
    for (size_t band = 0; band < types.size(); ++band)
        EXPECT_EQ(types[band]->getValue(), steps[((size_t) blocks - 1 + 2 * band) % steps.size()])
            << types[band]->getName(256);
}

bool hasNothingToActOn(const juce::String& name)
{
    for (int k = 3; k <= 8; ++k)
        if (name == "Wavefold X" + juce::String(k) || name == "Wavefold Y" + juce::String(k))
            return true;
    return false;
}

// The value a stepped parameter takes for a host value between its steps: the step its text
// shows (the host keeps the value it sent: nothing is reported back).
float stepShownFor(const juce::AudioProcessorParameter* p, float value)
{
    return p->getValueForText(p->getText(value, 1024));
}

// The parameters that have nothing to act on (the wavefold breakpoint positions past the existing
// points) keep the value they hold, whatever the host sets (and tell the host nothing): a restored
// instance shows that value, not the host's setting.
TEST(PluginStress, SavedStateRestoresIntoAFreshInstanceUnchanged)
{
    std::mt19937 rng(314159);
    for (int round = 0; round < 4; ++round)
    {
        auto first = load(48000.0, 512);
        ASSERT_NE(first, nullptr);
        const auto params = boundParameters(*first);
        randomiseOnSteps(params, rng);
        fwhost::PluginHost::pumpMessages(250); // the timer pass takes the changes into the data
        const auto saved = saveState(*first);
        ASSERT_GT(saved.getSize(), 0u);

        auto second = load(48000.0, 512);
        ASSERT_NE(second, nullptr);
        restoreState(*second, saved);
        fwhost::PluginHost::pumpMessages(250);
        EXPECT_EQ(saveState(*second), saved) << "round " << round;

        const auto restored = boundParameters(*second);
        ASSERT_EQ(restored.size(), params.size());
        for (size_t i = 0; i < params.size(); ++i)
        {
            if (hasNothingToActOn(params[i]->getName(256)))
            {
                EXPECT_EQ(restored[i]->getValue(), restored[i]->getDefaultValue()) << params[i]->getName(256);
                continue;
            }
            // A range may snap where the host's grid does not (even pole counts): the plug-in keeps
            // the step the host's value shows.
            const float set = params[i]->getValue();
            const float kept = std::abs(restored[i]->getValue() - set) > 1e-6f ? stepShownFor(params[i], set) : set;
            EXPECT_NEAR(restored[i]->getValue(), kept, 1e-6f) << "round " << round << ": " << params[i]->getName(256);
            EXPECT_EQ(restored[i]->getCurrentValueAsText(), params[i]->getCurrentValueAsText())
                << "round " << round << ": " << params[i]->getName(256);
        }
    }
}

// Renders blocks of noise and sines on its own thread until told to stop (or `maxBlocks` are
// done), keeping the output checks; the audio thread of a host.
class AudioThread
{
public:
    AudioThread(fwhost::PluginHost& h, int blockSize, int maxBlocks)
        : host(h), input(makeNoiseAndSines(h.getOptions().sampleRate, blockSize * 64, 7)), block(2, blockSize),
          thread([this, blockSize, maxBlocks] { run(blockSize, maxBlocks); })
    {
    }

    ~AudioThread() { stop(); }

    void stop()
    {
        stopRequested = true;
        if (thread.joinable())
            thread.join();
    }

    bool isDone() const { return done.load(); }
    int blocksRendered() const { return rendered.load(); }
    const OutputCheck& result() const { return check; } // after stop()

private:
    void run(int blockSize, int maxBlocks)
    {
        juce::MidiBuffer midi;
        for (int b = 0; b < maxBlocks && ! stopRequested; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom(ch, 0, input, ch, (b % 64) * blockSize, blockSize);
            midi.clear();
            host.processBlock(block, midi);
            check.add(block);
            rendered = b + 1;
        }
        done = true;
    }

    fwhost::PluginHost& host;
    juce::AudioBuffer<float> input, block;
    OutputCheck check;
    std::atomic<bool> stopRequested { false }, done { false };
    std::atomic<int> rendered { 0 };
    std::thread thread;
};

TEST(PluginStress, RestoringStateWhileAudioRunsOnAnotherThread)
{
    auto host = load(48000.0, 256);
    ASSERT_NE(host, nullptr);
    std::mt19937 rng(2718);
    const auto params = boundParameters(*host);

    std::vector<juce::MemoryBlock> states;
    for (int i = 0; i < 3; ++i)
    {
        randomise(params, rng);
        fwhost::PluginHost::pumpMessages(150);
        states.push_back(saveState(*host));
    }

    AudioThread audio(*host, 256, 1 << 30);
    for (int i = 0; i < 60; ++i)
    {
        restoreState(*host, states[(size_t) i % states.size()]);
        fwhost::PluginHost::pumpMessages(5);
    }
    const auto& last = states[59 % states.size()];
    fwhost::PluginHost::pumpMessages(100);
    audio.stop();
    EXPECT_GT(audio.blocksRendered(), 0);
    expectSane(audio.result(), "restores during processing");

    // The last restore is what the plug-in holds once the audio has stopped.
    fwhost::PluginHost::pumpMessages(250);
    EXPECT_EQ(saveState(*host), last);
}

// The wavefold breakpoint positions past the points of the curve (two, as no parameter adds
// points): with no point to act on, they keep their value.
TEST(PluginStress, ParametersSetFromTheMessageThreadWhileAnotherThreadProcesses)
{
    auto host = load(48000.0, 256);
    ASSERT_NE(host, nullptr);
    const auto params = ownParameters(*host);
    std::mt19937 rng(1618);

    AudioThread audio(*host, 256, 500);
    // As an editor would: changes from the message thread, whose loop runs in between.
    while (! audio.isDone())
    {
        randomise(params, rng);
        fwhost::PluginHost::pumpMessages(2);
    }
    audio.stop();
    EXPECT_EQ(audio.blocksRendered(), 500);
    expectSane(audio.result(), "parameter changes during processing");

    // Once the hand-over has settled, a last setting is taken over completely: the host's view holds
    // what it set (nothing is reported back, also at the timer pass), and the plug-in keeps what
    // was set, or, when it is stepped, the step its text shows, or, when it has nothing to act on,
    // the value it held.
    fwhost::PluginHost::pumpMessages(250);
    std::vector<juce::String> names;
    for (auto* p : params)
        names.push_back(p->getName(256));
    std::vector<float> wanted;
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (auto* p : params)
    {
        wanted.push_back(unit(rng));
        setParameter(p, wanted.back());
    }
    fwhost::PluginHost::pumpMessages(250);

    std::vector<float> held;
    for (size_t i = 0; i < params.size(); ++i)
    {
        held.push_back(params[i]->getValue());
        // A filter band that switched to or from a tone stack renamed its frequency, width and
        // slope parameters: the values set there belonged to the parameters before the switch.
        if (params[i]->getName(256) != names[i])
            continue;
        EXPECT_NEAR(held[i], wanted[i], 1e-6f) << names[i] << ": the host's view moved";
    }
    fwhost::PluginHost::pumpMessages(150);
    for (size_t i = 0; i < params.size(); ++i)
        EXPECT_EQ(params[i]->getValue(), held[i]) << params[i]->getName(256) << " moved after the timer pass";

    // What the plug-in keeps shows in a fresh instance restored from the state: the value set, the
    // step it shows (the same text), or, with nothing to act on, the value held before.
    auto fresh = load(48000.0, 256);
    ASSERT_NE(fresh, nullptr);
    restoreState(*fresh, saveState(*host));
    fwhost::PluginHost::pumpMessages(150);
    const auto restored = ownParameters(*fresh);
    ASSERT_EQ(restored.size(), params.size());
    for (size_t i = 0; i < params.size(); ++i)
    {
        if (params[i]->getName(256) != names[i])
            continue;
        const float v = held[i];
        if (hasNothingToActOn(names[i]))
        {
            EXPECT_EQ(restored[i]->getValue(), restored[i]->getDefaultValue()) << names[i] << " set to " << v;
        }
        else if (std::abs(restored[i]->getValue() - v) > 1e-6f)
        {
            EXPECT_NEAR(restored[i]->getValue(), stepShownFor(params[i], v), 1e-6f) << names[i] << " set to " << v;
            EXPECT_EQ(restored[i]->getText(restored[i]->getValue(), 1024), params[i]->getText(v, 1024))
                << names[i] << " set to " << v;
        }
    }
}

// What a user types is what they get. For every parameter at random values: the value the host
// holds (for a stepped parameter the step the plug-in takes) shows a text that reads back within the
// text's resolution (a stepped parameter shows, and reads back as, its step); the value read back
// does so again, and settles: its own text reads back to it ("99.8" at 99.75 reads back as 99.8,
// which shows "100": a value rounded up to a power of ten settles one round later).
TEST(PluginStress, ValueTextRoundTripsOfEveryParameter)
{
    auto host = load(48000.0, 512);
    ASSERT_NE(host, nullptr);
    std::mt19937 rng(8086);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const auto params = ownParameters(*host);

    constexpr int rounds = 27; // the limits, the defaults and random values
    for (int round = 0; round < rounds; ++round)
    {
        for (auto* p : params)
            setParameter(p, round == 0 ? 0.0f : round == 1 ? 1.0f : round == 2 ? p->getDefaultValue() : unit(rng));
        fwhost::PluginHost::pumpMessages(120); // the timer pass takes them over

        for (auto* p : params)
        {
            const float v = p->getValue();
            const auto text = p->getText(v, 1024);
            const float back = p->getValueForText(text);
            ASSERT_TRUE(std::isfinite(back)) << p->getName(256) << ": \"" << text << "\"";
            EXPECT_GE(back, 0.0f) << p->getName(256) << ": \"" << text << "\"";
            EXPECT_LE(back, 1.0f) << p->getName(256) << ": \"" << text << "\"";
            const int steps = p->getNumSteps();
            const bool stepped = steps >= 2 && steps <= 1000;
            // The host may hold a value between the plug-in's steps (nothing is reported back): its
            // text shows the step the plug-in takes, and every value between it and the step reads
            // the same (whole-number ranges the host sees as continuous snap the same way).
            const bool sameStep = p->getText(back, 1024) == text && p->getText(0.5f * (v + back), 1024) == text;
            if (stepped)
            {
                EXPECT_TRUE(sameStep) << p->getName(256) << ": \"" << text << "\" at " << v << " reads back as " << back;
            }
            else
            {
                const bool wholeNumber = text.trim().containsOnly("-0123456789");
                EXPECT_TRUE(fwtest::readsBackWithinItsResolution(*p, v, text, back, 1024) || (wholeNumber && sameStep))
                    << p->getName(256) << ": \"" << text << "\" at " << v << " reads back as " << back;
            }
            const auto backText = p->getText(back, 1024);
            const float again = p->getValueForText(backText);
            EXPECT_TRUE(fwtest::readsBackWithinItsResolution(*p, back, backText, again, 1024))
                << p->getName(256) << ": \"" << backText << "\" at " << back << " reads back as " << again;
            EXPECT_NEAR(p->getValueForText(p->getText(again, 1024)), again, 1e-6f) << p->getName(256) << " at " << v;
            EXPECT_EQ(p->getText(p->getValueForText(p->getText(again, 1024)), 1024), p->getText(again, 1024))
                << p->getName(256) << " at " << v;
        }
    }
}

} // namespace
